#include "Platform/UIKit/UIApplicationSession.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <optional>
#include <string>

#include "Platform/Foundation/NSLog.h"
#include "Platform/Foundation/NSRunLoop.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIKeyCommand.h"
#include "Platform/UIKit/UIKitInternal.h"
#include "Platform/UIKit/UINib.h"
#include "Platform/UIKit/UISymbol.h"
#include "Platform/UIKit/UIText.h"
#include "Platform/UIKit/UIViewController.h"
#include "Platform/UIKit/UIWindow.h"

namespace {

UIApplicationSession* currentSession = nullptr;

// The application's settings: the interface resource "Info", a JSON object of texts. Raises
// UINibLoadError when it is there but not such an object.
nlohmann::json applicationSettings() {
    const std::string* info = UIInterfaceFile("Info");
    if (info == nullptr) {
        return nlohmann::json::object();
    }
    nlohmann::json settings = nlohmann::json::parse(*info, nullptr, false);
    if (settings.is_discarded() || !settings.is_object()) {
        throw UINibLoadError("Interface file \"Info\": not a JSON object");
    }
    return settings;
}

// The text under `key` of the settings; nothing when the key is absent, an error when it is not
// a non-empty text.
std::optional<std::string> applicationSetting(const nlohmann::json& settings,
                                              const std::string& key) {
    auto it = settings.find(key);
    if (it == settings.end()) {
        return std::nullopt;
    }
    if (!it->is_string() || it->get<std::string>().empty()) {
        throw UINibLoadError("Interface file \"Info\": key \"" + key + "\" is not a " +
                             (key == "NSMainNibFile" ? "file name" : "non-empty text"));
    }
    return it->get<std::string>();
}

}  // namespace

std::string UIMainInterfaceFileName() {
    return applicationSetting(applicationSettings(), "NSMainNibFile").value_or("MainWindow");
}

std::string UIApplicationName() {
    try {
        if (auto name = applicationSetting(applicationSettings(), "CFBundleName")) {
            return *name;
        }
    } catch (const UINibLoadError&) {
        // The start reports a broken Info file; until then the program's own name serves.
    }
    return program_invocation_short_name;
}

UIApplicationSession::UIApplicationSession(UIScreenBackend& screen, NSRunLoop& loop)
    : screen_(screen), loop_(loop) {}

UIApplicationSession::~UIApplicationSession() {
    terminate();
}

UIApplicationSession* UIApplicationSession::current() {
    return currentSession;
}

void UIApplicationSession::launch() {
    currentSession = this;
    // The log speaks with the application's name from now on, however the session was started.
    NSLogSetApplicationName(UIApplicationName());
    UIApplication& app = UIApplication::sharedApplication();
    app.delegate_ = nullptr;
    app.keptAlive_.clear();
    app.terminateHandler_ = [this](int status) { requestTermination(status); };
    app.standingMessage_.clear();
    app.terminationReport_.reset();
    app.quitKeyRefused_.clear();

    UISetASCIIOnly(screen_.showsOnlyASCII());
    screenWidth_ = screen_.width();
    screenHeight_ = screen_.height();
    // A screen too small at the start is laid out as the smallest usable one, ready for the
    // moment it grows.
    CGRect windowFrame = CGRectMake(0, 0, std::max(screenWidth_, kMinimumWidth),
                                    std::max(screenHeight_, kMinimumHeight) - 1);
    UISetMainScreenWindowFrame(windowFrame);

    std::vector<std::shared_ptr<NSObject>> objects =
        UILoadInterfaceFile(UIMainInterfaceFileName(), app.sharedHandle());
    for (const auto& object : objects) {
        app.keepAlive(object);
    }
    // The file is drawn for some screen; its windows fill this one. A controller's view frame
    // given in the file is taken to lie in the window and follows it.
    std::optional<CGSize> designSize;
    for (const auto& object : objects) {
        if (auto* window = dynamic_cast<UIWindow*>(object.get())) {
            if (!designSize) {
                designSize = window->frame().size;
            }
            window->setFrame(windowFrame);
        }
    }
    if (designSize) {
        for (const auto& object : objects) {
            auto* controller = dynamic_cast<UIViewController*>(object.get());
            if (controller != nullptr && controller->viewFrame() && !controller->isViewLoaded()) {
                controller->setViewFrame(UIAutoresizedFrame(
                    *controller->viewFrame(), controller->viewAutoresizingMask().value_or(0),
                    *designSize, windowFrame.size));
            }
        }
    }
    launched_ = true;
    if (UIApplicationDelegate* delegate = app.delegate()) {
        delegate->applicationDidFinishLaunching(app);
    }
    observer_ = loop_.addBeforeWaitingObserver([this] { redraw(); });
    redraw(true);
}

void UIApplicationSession::deliver(const UIEvent& event) {
    if (terminated_) {
        return;
    }
    UIWindow* window = UIWindow::keyWindow();
    // A refused quit key ends the application only when it comes again next: anything else the
    // user does in between means they stay.
    UIApplication& app = UIApplication::sharedApplication();
    if (event.type != UIEvent::Type::resize &&
        !(event.type == UIEvent::Type::key && event.key == app.quitKeyRefused_)) {
        app.quitKeyRefused_.clear();
    }
    if (event.type == UIEvent::Type::resize) {
        screenWidth_ = event.width;
        screenHeight_ = event.height;
        if (isScreenTooSmall()) {
            UIView::setScreenNeedsDisplay();
            return;
        }
        UISetMainScreenWindowFrame(
            CGRectMake(0, 0, std::max(0, event.width), std::max(0, event.height - 1)));
    } else if (isScreenTooSmall()) {
        // Nothing of the application can be seen, so nothing of it can be touched; the keys that
        // end it still work.
        if (event.type == UIEvent::Type::key &&
            UIKeyTable::handles(UIKeyCommandName::quit, event.key)) {
            UIApplication::sharedApplication().keyPressed(event.key);
        }
        return;
    }
    if (window != nullptr) {
        std::shared_ptr<UIView> keep = window->sharedSelf<UIView>();
        window->sendEvent(event);
    } else if (event.type == UIEvent::Type::key) {
        UIApplication::sharedApplication().keyPressed(event.key);
    }
    UIView::setScreenNeedsDisplay();
}

void UIApplicationSession::redraw(bool force) {
    if (terminated_) {
        return;
    }
    // Compositing is cheap next to writing to a terminal, and a pass of the loop only happens
    // when something woke it: composite every pass, present only what changed.
    UIView::takeScreenNeedsDisplay();
    if (isScreenTooSmall()) {
        drawTooSmall();
    } else if (UIWindow* window = UIWindow::keyWindow()) {
        window->render(canvas_);
    } else {
        canvas_.resize(screen_.width(), screen_.height());
        canvas_.clear();
    }
    if (force || !presentedOnce_ || !(canvas_ == presented_)) {
        screen_.present(canvas_);
        presented_ = canvas_;
        presentedOnce_ = true;
    }
}

void UIApplicationSession::drawTooSmall() {
    canvas_.resize(screenWidth_, screenHeight_);
    canvas_.clear();
    const std::string lines[] = {
        "Make the terminal larger",
        std::string("(") + UIApplicationName() + " needs " + std::to_string(kMinimumWidth) +
            std::string(UISymbolText(UISymbol::times)) + std::to_string(kMinimumHeight) + ")"};
    int top = std::max(0, screenHeight_ / 2 - 1);
    for (int i = 0; i < 2 && top + i < screenHeight_; ++i) {
        int width = std::min(UITextWidth(lines[i]), screenWidth_);
        canvas_.drawText(std::max(0, (screenWidth_ - width) / 2), top + i, lines[i], CellStyle{},
                         screenWidth_);
    }
}

void UIApplicationSession::requestTermination(int status) {
    if (!terminationRequested_) {
        terminationRequested_ = true;
        requestedStatus_ = status;
    }
    loop_.stop(requestedStatus_);
}

void UIApplicationSession::terminate() {
    if (terminated_) {
        return;
    }
    terminated_ = true;
    UIApplication& app = UIApplication::sharedApplication();
    if (launched_) {
        if (UIApplicationDelegate* delegate = app.delegate()) {
            delegate->applicationWillTerminate(app);
        }
    }
    if (observer_ != 0) {
        loop_.removeObserver(observer_);
        observer_ = 0;
    }
    app.delegate_ = nullptr;
    app.terminateHandler_ = nullptr;
    app.standingMessage_.clear();
    app.quitKeyRefused_.clear();
    auto kept = std::move(app.keptAlive_);
    app.keptAlive_.clear();
    if (UIWindow* window = UIWindow::keyWindow()) {
        window->setFirstResponder(nullptr);
    }
    kept.clear();
    if (currentSession == this) {
        currentSession = nullptr;
        UISetASCIIOnly(false);
    }
}
