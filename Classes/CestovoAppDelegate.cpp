#include "Classes/CestovoAppDelegate.h"

#include "Classes/ListPrintout.h"
#include "Classes/Start.h"
#include "ListData/ListStore.h"
#include "Platform/Foundation/NSLog.h"
#include "Platform/Foundation/NSUserDefaults.h"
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

bool CestovoAppDelegate::applicationShouldTerminate(UIApplication& /*application*/) {
    // Quitting tries the save again: with room on the disk by now, it quits as usual.
    return !NSUserDefaults::standardUserDefaults().hasUnsavedChanges() || Start::saveStore();
}

void CestovoAppDelegate::applicationWillTerminate(UIApplication& application) {
    NSUserDefaults& defaults = NSUserDefaults::standardUserDefaults();
    if (!defaults.hasUnsavedChanges() || defaults.synchronize()) {
        return;
    }
    // The last try failed too: the list must not vanish with the process. It goes where the user
    // reads it once the screen is gone, as `cestovo --print` writes it.
    const std::string reason = defaults.failureReason().empty() ? "the store could not be written"
                                                                : defaults.failureReason();
    NSLog("Ended with the list not saved: %s", reason.c_str());
    const std::vector<Product> products =
        productsFromText(defaults.objectForKey(Start::kProductsKey).value_or(""));
    application.setTerminationReport({.text = "Cestovo ended with the list not saved: " + reason +
                                              "\nThe list as it was, which " + defaults.path() +
                                              " does not hold:\n" +
                                              listPrintout(products, ListPrintoutFormat::text),
                                      .status = 1});
}
