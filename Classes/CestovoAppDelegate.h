#pragma once

#include <functional>
#include <memory>
#include <string_view>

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

    bool setOutlet(std::string_view name, const std::shared_ptr<NSObject>& value) override;

    void applicationDidFinishLaunching(UIApplication& application) override;
    // Every change is stored when it is made: nothing is left to save here.
    void applicationWillTerminate(UIApplication& application) override;

  private:
    std::shared_ptr<UIWindow> window_;
    std::shared_ptr<UINavigationController> navigationController_;
};
