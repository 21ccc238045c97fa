/*
 * Keeps the process-wide launcher and command-line actions in function-local statics, and reports
 * the width of the terminal behind standard output. It also implements the headless screen, which
 * records what it is shown and hands events to the delivery function it was started with.
 */
#include "Platform/UIKit/UIScreenBackend.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include "Platform/UIKit/UIHeadlessScreen.h"

namespace {

std::optional<UIPlatformLauncher>& launcherSlot() {
    static std::optional<UIPlatformLauncher> launcher;
    return launcher;
}

}  // namespace

void UISetPlatformLauncher(UIPlatformLauncher launcher) {
    launcherSlot() = std::move(launcher);
}

const UIPlatformLauncher* UIGetPlatformLauncher() {
    // Null until UISetPlatformLauncher has been called; a later call replaces the launcher.
    return launcherSlot() ? &*launcherSlot() : nullptr;
}

namespace {

std::vector<UICommandLineAction>& commandLineActions() {
    static std::vector<UICommandLineAction> actions;
    return actions;
}

}  // namespace

void UIAddCommandLineAction(UICommandLineAction action) {
    // Actions keep the order in which they were added.
    commandLineActions().push_back(std::move(action));
}

const std::vector<UICommandLineAction>& UICommandLineActions() {
    return commandLineActions();
}

int UIStandardOutputColumns() {
    if (isatty(STDOUT_FILENO) == 0) {
        return 0;
    }
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
        return size.ws_col;
    }
    // A terminal that does not say its size: the width that terminals start with.
    return 80;
}

UIHeadlessScreen::UIHeadlessScreen(int width, int height)
    : width_(width > 0 ? width : 1), height_(height > 1 ? height : 2) {}

void UIHeadlessScreen::start(NSRunLoop&, std::function<void(const UIEvent&)> deliver) {
    deliver_ = std::move(deliver);
}

void UIHeadlessScreen::present(const Canvas& canvas) {
    presented_ = canvas;
    ++presentCount_;
}

bool UIHeadlessScreen::setClipboard(std::string_view text) {
    // With takesClipboard_ false, the screen acts as one with no clipboard, so callers fall back
    // or report failure.
    if (!takesClipboard_) {
        return false;
    }
    clipboard_ = std::string(text);
    return true;
}

void UIHeadlessScreen::setSize(int width, int height) {
    width_ = width > 0 ? width : 1;
    height_ = height > 1 ? height : 2;
}

void UIHeadlessScreen::deliver(const UIEvent& event) {
    if (deliver_) {
        // A copy is called, so the handler may replace deliver_ through start without destroying
        // the function that is running.
        auto deliver = deliver_;
        deliver(event);
    }
}
