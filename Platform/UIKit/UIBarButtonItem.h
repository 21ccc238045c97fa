#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Platform/UIKit/NSObject.h"

// A button of a navigation bar or a toolbar: a title, an action (the target and selector bound
// into one callable) and the keys that tap it while its bar is visible.
class UIBarButtonItem : public NSObject {
  public:
    UIBarButtonItem() = default;
    UIBarButtonItem(std::string title, std::function<void()> action);

    const std::string& title() const { return title_; }
    void setTitle(std::string title) { title_ = std::move(title); }
    const std::function<void()>& action() const { return action_; }
    void setAction(std::function<void()> action) { action_ = std::move(action); }
    const std::vector<std::string>& keyEquivalents() const { return keyEquivalents_; }
    void setKeyEquivalents(std::vector<std::string> keys) { keyEquivalents_ = std::move(keys); }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }

    // What a tap does: calls the action, when there is one and the item is enabled.
    void tap();

  private:
    std::string title_;
    std::function<void()> action_;
    std::vector<std::string> keyEquivalents_;
    bool enabled_ = true;
};
