/*
 * Keeps first-responder state by delegating it to the responder's window, which stores the first
 * responder: a view asks its own window, and any other responder asks the key window.
 */
#include "Platform/UIKit/UIResponder.h"

#include "Platform/UIKit/UIView.h"
#include "Platform/UIKit/UIWindow.h"

namespace {

// The window a responder belongs to: a view's own window; anything else (a controller) answers
// through the key window.
UIWindow* windowOf(const UIResponder* responder) {
    if (auto* view = dynamic_cast<const UIView*>(responder)) {
        return view->window();
    }
    return UIWindow::keyWindow();
}

}  // namespace

UIResponder::~UIResponder() {
    // Lets the window drop any reference it keeps to a responder that is being destroyed.
    UIWindow::responderWillBeDestroyed(this);
}

bool UIResponder::becomeFirstResponder() {
    if (!canBecomeFirstResponder()) {
        return false;
    }
    UIWindow* window = windowOf(this);
    if (window == nullptr) {
        return false;
    }
    if (window->firstResponder() == this) {
        return true;
    }
    window->setFirstResponder(this);
    // True only when the window holds this responder after the call.
    return window->firstResponder() == this;
}

bool UIResponder::resignFirstResponder() {
    UIWindow* window = windowOf(this);
    if (window != nullptr && window->firstResponder() == this) {
        window->setFirstResponder(nullptr);
    }
    // Returns true even when this responder was not first responder or had no window.
    return true;
}

bool UIResponder::isFirstResponder() const {
    UIWindow* window = windowOf(this);
    return window != nullptr && window->firstResponder() == this;
}

bool UIResponder::keyPressed(const std::string&) {
    return false;
}

bool UIResponder::pasteText(const std::string&) {
    return false;
}
