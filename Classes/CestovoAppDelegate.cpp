#include "Classes/CestovoAppDelegate.h"

#include "Platform/UIKit/UINibConnections.h"

UI_REGISTER_CLASS(CestovoAppDelegate);

// What the main interface file connects.
const bool CestovoAppDelegate::nibOutlets_ = UIRegisterNibOutlets<CestovoAppDelegate>({
    {"window", &CestovoAppDelegate::window_},
    {"navigationController", &CestovoAppDelegate::navigationController_},
});

CestovoAppDelegate::~CestovoAppDelegate() {
    navigationController_.reset();
    window_.reset();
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
