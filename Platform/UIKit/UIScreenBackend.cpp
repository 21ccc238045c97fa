#include "Platform/UIKit/UIScreenBackend.h"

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
    return launcherSlot() ? &*launcherSlot() : nullptr;
}

namespace {

std::vector<UICommandLineAction>& commandLineActions() {
    static std::vector<UICommandLineAction> actions;
    return actions;
}

}  // namespace

void UIAddCommandLineAction(UICommandLineAction action) {
    commandLineActions().push_back(std::move(action));
}

const std::vector<UICommandLineAction>& UICommandLineActions() {
    return commandLineActions();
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
        auto deliver = deliver_;
        deliver(event);
    }
}
