#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/UIKit/Canvas.h"
#include "Platform/UIKit/UIEvent.h"

class NSRunLoop;

// A place where the application is shown: the terminal in the real program, a headless grid in
// tests. UIKit composites its window into a canvas of the screen's size (the window's area plus
// the bottom line of keys) and hands it over after each pass of the run loop that changed it.
class UIScreenBackend {
  public:
    virtual ~UIScreenBackend() = default;
    // Registers the screen's input with the run loop; every event goes to `deliver`.
    virtual void start(NSRunLoop& loop, std::function<void(const UIEvent&)> deliver) = 0;
    virtual int width() const = 0;
    virtual int height() const = 0;
    virtual void present(const Canvas& canvas) = 0;
    // The screen can show nothing but ASCII: the toolkit draws its marks as ASCII stand-ins.
    virtual bool showsOnlyASCII() const { return false; }
    // Gives the screen back as it was found. Safe to call more than once.
    virtual void stop() = 0;
    // Hands text to the clipboard of whatever shows the screen (a terminal's OSC 52), when it
    // has one; false when it has none.
    virtual bool setClipboard(std::string_view /*text*/) { return false; }
};

// How UIApplicationMain meets the program's screen. The launcher's own options and checks run
// before anything else (`prepare` returns an exit status to end at once), then the store is
// locked, then `makeScreen` makes the screen. Without a launcher, UIApplicationMain runs headless.
struct UIPlatformLauncher {
    std::function<std::optional<int>(int argc, char** argv)> prepare;
    std::function<std::unique_ptr<UIScreenBackend>()> makeScreen;
};

void UISetPlatformLauncher(UIPlatformLauncher launcher);
const UIPlatformLauncher* UIGetPlatformLauncher();

// A command-line option that the application offers beside its screens ("--print"): the launcher
// runs it instead of the application, before the store is locked, and ends with its status.
// `run` gets the option's value ("" when it was given without "=VALUE").
struct UICommandLineAction {
    std::string option;  // without the dashes: "print"
    std::string usage;   // how --help shows it: "--print[=text|markdown]"
    std::string does;    // --help's sentence
    std::function<int(std::string_view value, std::ostream& out, std::ostream& err)> run;
};
void UIAddCommandLineAction(UICommandLineAction action);
const std::vector<UICommandLineAction>& UICommandLineActions();

// The width in cells of the terminal that standard output writes to, for a command-line action
// that fits its text to it; 0 when standard output is no terminal (a pipe, a file).
int UIStandardOutputColumns();
