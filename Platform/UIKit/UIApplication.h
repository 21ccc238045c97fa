#pragma once

#include <functional>
#include <memory>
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
    // Hands the URL to the system browser; false when it could not be handed over.
    bool openURL(const NSURL& url);

    // Shows a short message on the key window's bottom line (see UIWindow::showMessage); with
    // no window to show it, it goes to the log.
    void showMessage(std::string text);

    // Ends the run loop; applicationWillTerminate follows.
    void terminate(int status = 0);
    // Tells the delegate, then every view controller (whose hidden views are released).
    void didReceiveMemoryWarning();

    // Keeps an object alive until the application ends (the interface file's top-level objects,
    // and objects that keep themselves alive).
    void keepAlive(std::shared_ptr<NSObject> object);

    // The keys that end the application from anywhere: Ctrl-C and Ctrl-Q; "q" too while no text
    // field is on screen.
    bool keyPressed(const std::string& key) override;

    // The application as "File's Owner" and "Application" of an interface file: a handle that
    // does not own the application.
    std::shared_ptr<NSObject> sharedHandle();

  private:
    friend class UIApplicationSession;
    UIApplicationDelegate* delegate_ = nullptr;
    std::vector<std::shared_ptr<NSObject>> keptAlive_;
    std::function<void(int)> terminateHandler_;
};

// Loads the main interface file named by the application's settings (the interface resource
// "Info", key "NSMainNibFile"; "MainWindow" when there is none), sends awakeFromNib to what it
// created, then applicationDidFinishLaunching; runs the main run loop on the screen of the
// platform launcher (see UIScreenBackend.h) until the application ends; sends
// applicationWillTerminate and returns the exit status. No principal or delegate class name is
// supported but null: the delegate comes from the main interface file.
int UIApplicationMain(int argc, char* argv[], const char* principalClassName,
                      const char* delegateClassName);
