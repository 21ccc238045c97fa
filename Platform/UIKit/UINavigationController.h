#pragma once

#include <memory>
#include <vector>

#include "Platform/UIKit/UIViewController.h"

class NSTimer;
class UINavigationBar;

// A stack of view controllers under a one-line bar: the left button (or a back button when there
// is no left item and a controller below), the title in the middle, the right button. Pushes and
// pops slide over 0.3 seconds on the run loop's clock; touches are ignored meanwhile.
class UINavigationController : public UIViewController {
  public:
    UINavigationController();
    explicit UINavigationController(std::shared_ptr<UIViewController> rootViewController);
    ~UINavigationController() override;

    // For the interface loader: the root of an empty stack. False, and nothing changes, for
    // itself, a navigation controller it is shown in, or a controller another one shows.
    bool setRootViewController(std::shared_ptr<UIViewController> rootViewController);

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

    // The bar (null until the view loads) and its back button, shown when the top controller has
    // no left item and a controller lies below it: "‹ " and the title of the one below; its key is
    // Escape and it pops.
    UINavigationBar* navigationBar() const { return bar_.get(); }
    std::shared_ptr<UIBarButtonItem> backButtonItem() const;
    // A key equivalent of an item of the bar: taps it. True when one matched.
    bool performBarKey(const std::string& key);
    // Ends a running transition at once, as if its time had passed.
    void finishTransition();

    static constexpr double kTransitionDuration = 0.3;

  private:
    CGRect contentFrame() const;
    void showTopView(const std::shared_ptr<UIViewController>& leaving, bool animated, bool forward);

    std::vector<std::shared_ptr<UIViewController>> viewControllers_;
    std::shared_ptr<UINavigationBar> bar_;
    std::shared_ptr<UIBarButtonItem> backItem_;
    // The controller whose view slides away during a transition, and the popped controllers,
    // which are let go when it ends.
    std::shared_ptr<UIViewController> leaving_;
    std::vector<std::shared_ptr<UIViewController>> popped_;
    std::weak_ptr<NSTimer> transitionTimer_;
    bool inTransition_ = false;
};
