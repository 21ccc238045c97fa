#include "Platform/UIKit/UIApplication.h"

#include <signal.h>

#include <cstdio>
#include <cstring>
#include <utility>

#include "Platform/Foundation/NSLog.h"
#include "Platform/Foundation/NSRunLoop.h"
#include "Platform/Foundation/NSUserDefaults.h"
#include "Platform/UIKit/UIApplicationSession.h"
#include "Platform/UIKit/UIHeadlessScreen.h"
#include "Platform/UIKit/UIKeyCommand.h"
#include "Platform/UIKit/UIKitInternal.h"
#include "Platform/UIKit/UINib.h"
#include "Platform/UIKit/UINibConnections.h"
#include "Platform/UIKit/UIViewController.h"
#include "Platform/UIKit/UIWindow.h"

UIApplication& UIApplication::sharedApplication() {
    static UIApplication application;
    return application;
}

std::shared_ptr<NSObject> UIApplication::sharedHandle() {
    return std::shared_ptr<NSObject>(std::shared_ptr<NSObject>{}, this);
}

UIWindow* UIApplication::keyWindow() const {
    return UIWindow::keyWindow();
}

bool UIApplication::openURL(const NSURL& url) {
    // The caller may ignore the result; the user still learns that nothing opened, and sees the
    // address to copy. Long enough to copy it; any key takes it away.
    const std::string& address = url.absoluteString();
    return NSOpenURLInSystemBrowser(url, [address] {
        if (UIWindow* window = UIWindow::keyWindow()) {
            window->showMessage("Could not open " + address, kCouldNotOpenSeconds);
        }
    });
}

void UIApplication::showMessage(std::string text) {
    if (UIWindow* window = keyWindow()) {
        window->showMessage(std::move(text));
    } else if (!text.empty()) {
        NSLog("%s", text.c_str());
    }
}

void UIApplication::setStandingMessage(std::string text) {
    if (text != standingMessage_) {
        standingMessage_ = std::move(text);
        UIView::setScreenNeedsDisplay();
    }
}

void UIApplication::terminate(int status) {
    if (terminateHandler_) {
        auto handler = terminateHandler_;
        handler(status);
    } else {
        NSRunLoop::mainRunLoop().stop(status);
    }
}

void UIApplication::didReceiveMemoryWarning() {
    if (delegate_ != nullptr) {
        delegate_->applicationDidReceiveMemoryWarning(*this);
    }
    // A controller may let others go while it handles the warning: ask only those still alive.
    std::vector<UIViewController*> controllers = UIViewControllersAlive();
    for (UIViewController* controller : controllers) {
        std::vector<UIViewController*> alive = UIViewControllersAlive();
        if (std::find(alive.begin(), alive.end(), controller) == alive.end()) {
            continue;
        }
        std::shared_ptr<NSObject> keep = controller->sharedSelf();
        controller->didReceiveMemoryWarning();
    }
    UIView::setScreenNeedsDisplay();
}

void UIApplication::keepAlive(std::shared_ptr<NSObject> object) {
    if (object) {
        keptAlive_.push_back(std::move(object));
    }
}

// The main interface file gives the application its delegate ("Application" is the file's name
// for it), which lives as long as the application does.
namespace {
const bool kNibOutlets = UIRegisterNibOutlets<UIApplication>({
    {"delegate",
     [](UIApplication& application, const UINibOutletValue& to) {
         application.setDelegate(to.as<UIApplicationDelegate>("UIApplicationDelegate").get());
         application.keepAlive(to.object());
     }},
});
}  // namespace

bool UIApplication::keyPressed(const std::string& key) {
    if (UIKeyTable::handles(UIKeyCommandName::quit, key)) {
        terminateByKey(key);
        return true;
    }
    if (UIKeyTable::handles(UIKeyCommandName::listQuit, key)) {
        UIWindow* window = keyWindow();
        if (window == nullptr || window->visibleTextFields().empty()) {
            terminateByKey(key);
            return true;
        }
    }
    return false;
}

void UIApplication::terminateByKey(const std::string& key) {
    // The second press in a row: the user has read why and ends all the same. What becomes of
    // the unsaved work is the delegate's to say in applicationWillTerminate.
    if (std::exchange(quitKeyRefused_, std::string()) == key || delegate_ == nullptr ||
        delegate_->applicationShouldTerminate(*this)) {
        terminate(0);
        return;
    }
    quitKeyRefused_ = key;
    // Until the next key: the way out must still be there when the user comes back to it.
    if (UIWindow* window = keyWindow()) {
        window->showMessage(key + " again quits without saving", UIWindow::kUntilNextKey);
    }
}

// ---------------------------------------------------------------------------------------------

int UIApplicationMain(int argc, char* argv[], const char* principalClassName,
                      const char* delegateClassName) {
    const std::string name = UIApplicationName();
    NSLogSetApplicationName(name);
    const char* program = name.c_str();
    if (argc > 0 && argv != nullptr && argv[0] != nullptr && argv[0][0] != '\0') {
        const char* slash = std::strrchr(argv[0], '/');
        program = slash != nullptr ? slash + 1 : argv[0];
    }
    if (principalClassName != nullptr || delegateClassName != nullptr) {
        std::fprintf(stderr,
                     "%s: UIApplicationMain takes no class names: the application delegate comes "
                     "from the main interface file\n",
                     program);
        return 1;
    }
    const UIPlatformLauncher* launcher = UIGetPlatformLauncher();
    if (launcher != nullptr && launcher->prepare) {
        if (std::optional<int> status = launcher->prepare(argc, argv)) {
            return *status;
        }
    }
    // One application per store: a second one says so and ends, having touched nothing. So does
    // one that cannot take the lock at all, since it could not keep another off the store.
    std::string lockReason;
    switch (NSUserDefaults::lockStore(&lockReason)) {
        case NSUserDefaults::LockResult::Locked:
            break;
        case NSUserDefaults::LockResult::AlreadyRunning:
            std::fprintf(stderr, "%s is %s\n", name.c_str(), lockReason.c_str());
            std::fflush(stderr);
            return 1;
        case NSUserDefaults::LockResult::Failed:
            std::fprintf(stderr, "%s: %s; the list was not opened and is left as it was\n", program,
                         lockReason.c_str());
            std::fflush(stderr);
            return 1;
    }
    std::unique_ptr<UIScreenBackend> screen;
    if (launcher != nullptr && launcher->makeScreen) {
        screen = launcher->makeScreen();
    }
    if (!screen) {
        screen = std::make_unique<UIHeadlessScreen>(80, 24);
    }
    NSRunLoop& loop = NSRunLoop::mainRunLoop();
    int status = 0;
    {
        UIApplicationSession session(*screen, loop);
        // The ways out that come from outside end the application as the keys do, so that the
        // delegate hears of it and the terminal is given back.
        for (int signo : {SIGINT, SIGTERM, SIGHUP}) {
            loop.addSignalHandler(
                signo, [](int s) { UIApplication::sharedApplication().terminate(128 + s); });
        }
        try {
            screen->start(loop, [&session](const UIEvent& event) { session.deliver(event); });
            session.launch();
            status = loop.run();
        } catch (const UINibLoadError& error) {
            session.terminate();
            screen->stop();
            std::fprintf(stderr, "%s: %s\n", program, error.what());
            NSLog("Could not start: %s", error.what());
            return 1;
        } catch (const std::exception& error) {
            // A programming error: give the terminal back before the program stops.
            screen->stop();
            std::fprintf(stderr, "%s: terminating: %s\n", program, error.what());
            NSLog("Terminating: %s", error.what());
            throw;
        }
        session.terminate();
    }
    screen->stop();
    // Timers still scheduled would hold the application's objects past its end.
    loop.useMonotonicClock();
    // Said only now, where the user can read it: the screen is gone.
    if (const auto& report = UIApplication::sharedApplication().terminationReport()) {
        std::fputs(report->text.c_str(), stderr);
        std::fflush(stderr);
        status = report->status;
    }
    return status;
}
