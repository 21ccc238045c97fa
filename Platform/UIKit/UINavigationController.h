#pragma once

#include <memory>
#include <vector>

#include "Platform/UIKit/UIViewController.h"

// A stack of view controllers under a one-line bar: the left button (or a back button when there
// is no left item and a controller below), the title in the middle, the right button. Pushes and
// pops slide over 0.3 seconds on the run loop's clock; touches are ignored meanwhile.
class UINavigationController : public UIViewController {
  public:
    UINavigationController();
    explicit UINavigationController(std::shared_ptr<UIViewController> rootViewController);

    // For the interface loader: the root of an empty stack.
    void setRootViewController(std::shared_ptr<UIViewController> rootViewController);

    const std::vector<std::shared_ptr<UIViewController>>& viewControllers() const {
        return viewControllers_;
    }
    std::shared_ptr<UIViewController> topViewController() const;
    std::shared_ptr<UIViewController> visibleViewController() const { return topViewController(); }

    // The pushed controller's view is loaded before this returns.
    void pushViewControllerAnimated(std::shared_ptr<UIViewController> controller, bool animated);
    std::shared_ptr<UIViewController> popViewControllerAnimated(bool animated);
    void popToRootViewControllerAnimated(bool animated);
    bool isInTransition() const;

    void loadView() override;
    void didReceiveMemoryWarning() override;
    void collectKeyHints(std::vector<UIKeyHint>& hints) const override;

  private:
    std::vector<std::shared_ptr<UIViewController>> viewControllers_;
};
