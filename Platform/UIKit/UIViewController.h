#pragma once

#include <memory>
#include <optional>
#include <string>

#include "Platform/UIKit/UINavigationItem.h"
#include "Platform/UIKit/UIResponder.h"
#include "Platform/UIKit/UIView.h"

class UINavigationController;

// Owns one screen's view. The view is made on first use: loadView (from the controller's
// interface file when it has one, with the controller as the file's owner), then viewDidLoad.
class UIViewController : public UIResponder {
  public:
    // initWithNibName:bundle: — the name of the interface file that holds the view; empty for
    // none (then loadView makes a plain view).
    explicit UIViewController(std::string nibName = "");
    ~UIViewController() override;

    const std::string& nibName() const { return nibName_; }
    // For the interface loader and controllers that choose their file late: takes effect at the
    // next load of the view.
    void setNibName(std::string nibName) { nibName_ = std::move(nibName); }

    // Loads the view when it is not loaded yet.
    std::shared_ptr<UIView> view();
    void setView(std::shared_ptr<UIView> view);
    bool isViewLoaded() const { return view_ != nullptr; }

    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewDidUnload() {}
    virtual void viewWillAppear(bool /*animated*/) {}
    virtual void viewDidAppear(bool /*animated*/) {}
    virtual void viewWillDisappear(bool /*animated*/) {}
    virtual void viewDidDisappear(bool /*animated*/) {}
    // The default releases the view when it is loaded and not in a window, after which
    // viewDidUnload runs; the view loads again (with viewDidLoad) when next needed.
    virtual void didReceiveMemoryWarning();

    const std::string& title() const;
    void setTitle(std::string title);
    UINavigationItem& navigationItem() { return navigationItem_; }
    const UINavigationItem& navigationItem() const { return navigationItem_; }
    UINavigationController* navigationController() const { return navigationController_; }

    // Keys this screen offers beyond its views' (the bottom line and the help show them).
    virtual void collectKeyHints(std::vector<UIKeyHint>& /*hints*/) const {}

    UIResponder* nextResponder() const override;

    // The frame and autoresizing mask that the view gets when it loads (an interface file can
    // give them to a controller whose view it does not hold); applied at once when it is loaded.
    void setViewFrame(CGRect frame);
    void setViewAutoresizingMask(uint32_t mask);
    const std::optional<CGRect>& viewFrame() const { return viewFrame_; }
    const std::optional<uint32_t>& viewAutoresizingMask() const { return viewAutoresizingMask_; }

  private:
    friend class UINavigationController;
    std::string nibName_;
    std::optional<CGRect> viewFrame_;
    std::optional<uint32_t> viewAutoresizingMask_;
    bool loadingView_ = false;
    std::shared_ptr<UIView> view_;
    UINavigationItem navigationItem_;
    UINavigationController* navigationController_ = nullptr;
};
