#pragma once

#include <memory>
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

  private:
    friend class UINavigationController;
    std::string nibName_;
    std::shared_ptr<UIView> view_;
    UINavigationItem navigationItem_;
    UINavigationController* navigationController_ = nullptr;
};
