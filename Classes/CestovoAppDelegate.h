#pragma once

#include <memory>

#include "Platform/UIKit/UIKit.h"

// The application's delegate, created and connected by the main interface file: it holds the
// window and the navigation controller and shows the list screen when launching has finished.
class CestovoAppDelegate : public NSObject, public UIApplicationDelegate {
  public:
    CestovoAppDelegate() = default;
    ~CestovoAppDelegate() override;

    const std::shared_ptr<UIWindow>& window() const { return window_; }
    void setWindow(std::shared_ptr<UIWindow> window) { window_ = std::move(window); }
    const std::shared_ptr<UINavigationController>& navigationController() const {
        return navigationController_;
    }
    void setNavigationController(std::shared_ptr<UINavigationController> navigationController) {
        navigationController_ = std::move(navigationController);
    }

    void applicationDidFinishLaunching(UIApplication& application) override;
    // Every change is stored when it is made. One that could not be is tried again here: quitting
    // is refused once while it still fails (applicationShouldTerminate); at the end, the list
    // that could not be saved is written to standard error with the reason, and the program
    // ends with status 1.
    bool applicationShouldTerminate(UIApplication& application) override;
    void applicationWillTerminate(UIApplication& application) override;

  private:
    // The outlets of the main interface file, declared in CestovoAppDelegate.cpp.
    static const bool nibOutlets_;

    std::shared_ptr<UIWindow> window_;
    std::shared_ptr<UINavigationController> navigationController_;
};
