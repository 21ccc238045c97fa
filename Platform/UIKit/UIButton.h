#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Platform/UIKit/UIKeyCommand.h"
#include "Platform/UIKit/UIView.h"

// A control with a title that calls its action when tapped (touch down and up inside it), or
// when one of its keys is pressed while it is on screen and visible.
class UIButton : public UIView {
  public:
    UIButton();
    explicit UIButton(CGRect frame);

    const std::string& title() const { return title_; }
    void setTitle(std::string title);
    // addTarget:action:forControlEvents: with the touch-up-inside event: the target and selector
    // bound into one callable when the interface file is loaded.
    void addTargetAction(std::function<void()> action);
    const std::vector<std::string>& keyEquivalents() const { return keyEquivalents_; }
    void setKeyEquivalents(std::vector<std::string> keys);
    // The button's keys, and the worth of its hint, from a command of the key table.
    void setKeyCommand(const UIKeyCommand& command);
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }

    // What a tap does: every action, in the order added.
    void sendActions();

    bool touchDown(CGPoint point) override;
    void touchUp(CGPoint point) override;
    bool keyPressed(const std::string& key) override;
    void drawRect(const UIDrawContext& context) override;
    void collectKeyHints(std::vector<UIKeyHint>& hints) const override;

  private:
    std::string title_;
    std::vector<std::function<void()>> actions_;
    std::vector<std::string> keyEquivalents_;
    UIKeyHintRank hintRank_ = UIKeyHintRank::essential;
    bool enabled_ = true;
    bool pressed_ = false;
};
