#pragma once

#include <vector>

#include "Platform/UIKit/Canvas.h"
#include "Platform/UIKit/UIEvent.h"
#include "Platform/UIKit/UIView.h"

// The one window: it fills the screen but for the bottom line, which shows the keys that work on
// the current screen (F1 or "?" shows them all). It routes touches to the view under them and keys
// to the first responder, then along the responder chain, then to the key equivalents of what is
// on screen.
class UIWindow : public UIView {
  public:
    UIWindow();
    explicit UIWindow(CGRect frame);
    ~UIWindow() override;

    void makeKeyAndVisible();
    bool isKeyWindow() const;
    static UIWindow* keyWindow();

    UIResponder* firstResponder() const { return firstResponder_; }
    // Used by UIResponder: the new first responder (or none); the old one is told first.
    void setFirstResponder(UIResponder* responder);

    // One event of the screen: touches, keys, pastes and resizes (a resize sets the window's
    // frame to the new size less the bottom line and lays the views out again).
    void sendEvent(const UIEvent& event);
    // Touches are ignored while this is true (navigation transitions).
    void setIgnoresTouches(bool ignore) { ignoresTouches_ = ignore; }

    // Composites the window and the bottom line into a canvas as large as the screen.
    void render(Canvas& canvas);
    std::vector<UIKeyHint> keyHints() const;
    bool isShowingHelp() const { return showingHelp_; }

    UIResponder* nextResponder() const override;

  private:
    UIResponder* firstResponder_ = nullptr;
    bool ignoresTouches_ = false;
    bool showingHelp_ = false;
};
