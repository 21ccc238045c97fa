#include "Classes/CestovoAppDelegate.h"

#include "Classes/Outlet.h"

UI_REGISTER_CLASS(CestovoAppDelegate);

CestovoAppDelegate::~CestovoAppDelegate() {
    navigationController_.reset();
    window_.reset();
}

bool CestovoAppDelegate::setOutlet(std::string_view name, const std::shared_ptr<NSObject>& value) {
    if (name == "window") {
        return connectOutlet(window_, value);
    }
    if (name == "navigationController") {
        return connectOutlet(navigationController_, value);
    }
    return NSObject::setOutlet(name, value);
}

void CestovoAppDelegate::applicationDidFinishLaunching(UIApplication& /*application*/) {
    // Both are connected by the main interface file; a file without them shows nothing rather
    // than crashing.
    if (!navigationController_ || !window_) {
        return;
    }
    std::shared_ptr<UIView> view = navigationController_->view();
    window_->addSubview(view);
    window_->makeKeyAndVisible();
}

void CestovoAppDelegate::applicationWillTerminate(UIApplication& /*application*/) {}
