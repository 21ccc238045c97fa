#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Foundation/NSURL.h"
#include "Platform/UIKit/UIResponder.h"

class UIApplication;
class UIWindow;

// The application's notifications; what is not answered does what the platform does.
class UIApplicationDelegate {
  public:
    virtual ~UIApplicationDelegate() = default;
    virtual void applicationDidFinishLaunching(UIApplication& /*application*/) {}
    // Asked when a key asks the application to end: false keeps it running, for work that is not
    // saved yet (the application says why on the message line). The same key pressed again at
    // once then ends it without asking.
    virtual bool applicationShouldTerminate(UIApplication& /*application*/) { return true; }
    virtual void applicationWillTerminate(UIApplication& /*application*/) {}
    virtual void applicationDidReceiveMemoryWarning(UIApplication& /*application*/) {}
};

// The running application. One exists from the start of UIApplicationMain (or the headless
// driver's launch) to its end.
class UIApplication : public UIResponder {
  public:
    static UIApplication& sharedApplication();

    UIApplicationDelegate* delegate() const { return delegate_; }
    // Not owned: the main interface file's objects are kept by the application until it ends.
    void setDelegate(UIApplicationDelegate* delegate) { delegate_ = delegate; }

    UIWindow* keyWindow() const;
    // Hands the URL to the system browser; false when it could not be handed over. When the
    // browser cannot be started, or says it could not open the URL, the message line says
    // "Could not open " and the address.
    bool openURL(const NSURL& url);
    static constexpr double kCouldNotOpenSeconds = 15.0;

    // Shows a short message on the key window's bottom line (see UIWindow::showMessage); with
    // no window to show it, it goes to the log.
    void showMessage(std::string text);
    // A message that stays on the bottom line until it is set again (empty: none), through keys
    // and other messages, which show after it: for a state the user must not lose sight of, such
    // as changes that could not be saved.
    void setStandingMessage(std::string text);
    const std::string& standingMessage() const { return standingMessage_; }

    // Ends the run loop; applicationWillTerminate follows.
    void terminate(int status = 0);
    // The application's last words, for applicationWillTerminate: `text` goes to standard error
    // once the screen is given back, and the program ends with `status` whatever ended it.
    struct TerminationReport {
        std::string text;
        int status = 1;
    };
    void setTerminationReport(TerminationReport report) { terminationReport_ = std::move(report); }
    const std::optional<TerminationReport>& terminationReport() const { return terminationReport_; }
    // Tells the delegate, then every view controller (whose hidden views are released).
    void didReceiveMemoryWarning();

    // Keeps an object alive until the application ends (the interface file's top-level objects,
    // and objects that keep themselves alive).
    void keepAlive(std::shared_ptr<NSObject> object);

    // The keys that end the application from anywhere: Ctrl-C and Ctrl-Q; "q" too while no text
    // field is on screen. Each asks the delegate first (applicationShouldTerminate); when it says
    // no, the message line says that the same key again ends the application all the same.
    bool keyPressed(const std::string& key) override;

    // The application as "File's Owner" and "Application" of an interface file: a handle that
    // does not own the application.
    std::shared_ptr<NSObject> sharedHandle();

  private:
    friend class UIApplicationSession;
    void terminateByKey(const std::string& key);

    UIApplicationDelegate* delegate_ = nullptr;
    std::string standingMessage_;
    std::optional<TerminationReport> terminationReport_;
    // The quit key whose end the delegate refused: pressed again next, it ends the application.
    std::string quitKeyRefused_;
    std::vector<std::shared_ptr<NSObject>> keptAlive_;
    std::function<void(int)> terminateHandler_;
};

// Loads the main interface file named by the application's settings (the interface resource
// "Info", key "NSMainNibFile"; "MainWindow" when there is none), sends awakeFromNib to what it
// created, then applicationDidFinishLaunching; runs the main run loop on the screen of the
// platform launcher (see UIScreenBackend.h) until the application ends; sends
// applicationWillTerminate, writes the termination report to standard error once the screen is
// given back, and returns the exit status. No principal or delegate class name is
// supported but null: the delegate comes from the main interface file.
int UIApplicationMain(int argc, char* argv[], const char* principalClassName,
                      const char* delegateClassName);
