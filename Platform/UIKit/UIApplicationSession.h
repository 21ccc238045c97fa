#pragma once

#include <memory>
#include <vector>

#include "Platform/UIKit/Canvas.h"
#include "Platform/UIKit/NSObject.h"
#include "Platform/UIKit/UIEvent.h"
#include "Platform/UIKit/UIScreenBackend.h"

class NSRunLoop;

// One run of the application on one screen, shared by UIApplicationMain and the headless driver:
// the launch (main interface file, awakeFromNib, applicationDidFinishLaunching), the redraw after
// each pass of the run loop, the events of the screen and the end (applicationWillTerminate once,
// then the application's objects let go).
class UIApplicationSession {
  public:
    UIApplicationSession(UIScreenBackend& screen, NSRunLoop& loop);
    ~UIApplicationSession();
    UIApplicationSession(const UIApplicationSession&) = delete;
    UIApplicationSession& operator=(const UIApplicationSession&) = delete;

    // Raises UINibLoadError when an interface file names something unknown.
    void launch();
    void deliver(const UIEvent& event);
    // Composites the key window after a pass of the run loop; presents the canvas only when it
    // differs from the last one shown (or when `force`), so an unchanged screen is not redrawn.
    void redraw(bool force = false);
    // Sends applicationWillTerminate (once) and lets the application's objects go.
    void terminate();

    bool isTerminated() const { return terminated_; }
    // The application asked to end (Ctrl-Q, "q", a signal): the status it gave.
    bool terminationRequested() const { return terminationRequested_; }
    int requestedStatus() const { return requestedStatus_; }

    const Canvas& canvas() const { return canvas_; }
    UIScreenBackend& screen() const { return screen_; }
    static UIApplicationSession* current();

    // The smallest screen the application is laid out for. Below it the screen shows only a
    // request for a larger terminal; the views keep their last usable size, so the application
    // comes back exactly as it was once the room is there again.
    static constexpr int kMinimumWidth = 40;
    static constexpr int kMinimumHeight = 12;
    static bool isUsableSize(int width, int height) {
        return width >= kMinimumWidth && height >= kMinimumHeight;
    }
    bool isScreenTooSmall() const { return !isUsableSize(screenWidth_, screenHeight_); }

  private:
    void requestTermination(int status);
    void drawTooSmall();

    UIScreenBackend& screen_;
    NSRunLoop& loop_;
    Canvas canvas_;
    int screenWidth_ = 0;
    int screenHeight_ = 0;
    Canvas presented_;
    bool presentedOnce_ = false;
    int observer_ = 0;
    bool launched_ = false;
    bool terminated_ = false;
    bool terminationRequested_ = false;
    int requestedStatus_ = 0;
};
