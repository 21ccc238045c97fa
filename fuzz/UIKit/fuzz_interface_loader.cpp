// Any bytes given as an interface file load or are refused with a UINibLoadError, for every kind
// of owner that the platform and the application hand to the loader: the application itself (as
// for the main file), the list screen, the item form and a plain view controller. What loads is
// then shown, views and controllers' views, since a file that loads is a file that will be shown.

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Classes/Start.h"
#include "Form.h"
#include "Platform/Foundation/NSRunLoop.h"
#include "Platform/UIKit/Canvas.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIApplicationSession.h"
#include "Platform/UIKit/UIHeadlessScreen.h"
#include "Platform/UIKit/UINib.h"
#include "Platform/UIKit/UIView.h"
#include "Platform/UIKit/UIViewController.h"
#include "tests/Support/InterfaceShow.h"
#include "tests/Support/Support.h"

namespace {

const char* const kFileName = "FuzzedInterface";

// CESTOVO_FUZZ_VERBOSE=1 says what became of each load, for looking into one input.
bool verbose() {
    static const bool on = std::getenv("CESTOVO_FUZZ_VERBOSE") != nullptr;
    return on;
}

void loadWith(const char* ownerName, const std::shared_ptr<NSObject>& owner) {
    try {
        std::vector<std::shared_ptr<NSObject>> objects = UILoadInterfaceFile(kFileName, owner);
        showWhatLoaded(objects, [](const UINibLoadError& error) {
            if (verbose()) {
                std::fprintf(stderr, "  a controller's view: %s\n", error.what());
            }
        });
        if (verbose()) {
            std::fprintf(stderr, "%s: loaded %zu objects\n", ownerName, objects.size());
        }
    } catch (const UINibLoadError& error) {
        // Refused with a message naming the file and the key: what the loader promises.
        if (verbose()) {
            std::fprintf(stderr, "%s: %s\n", ownerName, error.what());
        }
    }
}

// The scratch folder goes when the run ends (not after a crash, when it may help to look).
// Memory-backed when it can be: the list screen's view writes the store's first-run value.
const support::TemporaryFolder& scratchFolder() {
    static const support::TemporaryFolder folder("fuzz-nib",
                                                 access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "");
    return folder;
}

}  // namespace

// The build lets undefined behaviour report and go on; here a report is a finding and stops the
// run, with the input saved.
extern "C" const char* __ubsan_default_options() {
    return "halt_on_error=1:print_stacktrace=1";
}

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    // Nothing that a loaded object does may reach the developer's own store, log or ad network.
    const std::string& folder = scratchFolder().path();
    setenv("XDG_DATA_HOME", folder.c_str(), 1);
    setenv("XDG_STATE_HOME", folder.c_str(), 1);
    setenv("CESTOVO_ADS", "off", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    UIRegisterInterfaceFile(kFileName, std::string(reinterpret_cast<const char*>(data), size));
    NSRunLoop::mainRunLoop().useVirtualClock();

    // A session that is never launched: its end lets go of what the file's objects asked the
    // application to keep (the delegate, the ad host), as the end of a run does.
    UIHeadlessScreen screen(80, 24);
    UIApplicationSession session(screen, NSRunLoop::mainRunLoop());
    const std::vector<std::pair<const char*, std::function<std::shared_ptr<NSObject>()>>> owners = {
        {"application", [] { return UIApplication::sharedApplication().sharedHandle(); }},
        {"Start", [] { return std::static_pointer_cast<NSObject>(std::make_shared<Start>()); }},
        {"Form", [] { return std::static_pointer_cast<NSObject>(std::make_shared<Form>()); }},
        {"UIViewController",
         [] { return std::static_pointer_cast<NSObject>(std::make_shared<UIViewController>()); }},
    };
    for (const auto& [ownerName, makeOwner] : owners) {
        loadWith(ownerName, makeOwner());
    }
    session.terminate();
    // Timers that woken objects scheduled (an ad request) go with the loop's clock.
    NSRunLoop::mainRunLoop().useVirtualClock();
    return 0;
}
