#include "Platform/UIKit/UIViewController.h"

#include <algorithm>

#include "Platform/UIKit/UIKitInternal.h"
#include "Platform/UIKit/UINib.h"
#include "Platform/UIKit/UINibConnections.h"
#include "Platform/UIKit/UINibProperties.h"
#include "Platform/UIKit/UIWindow.h"

namespace {

// Never destroyed, like the other registries that objects leave in their destructors.
std::vector<UIViewController*>& controllers() {
    static auto* all = new std::vector<UIViewController*>;
    return *all;
}

}  // namespace

std::vector<UIViewController*> UIViewControllersAlive() {
    return controllers();
}

UIViewController::UIViewController(std::string nibName) : nibName_(std::move(nibName)) {
    controllers().push_back(this);
}

UIViewController::~UIViewController() {
    std::erase(controllers(), this);
    if (view_ && view_->viewController() == this) {
        view_->setViewController(nullptr);
    }
}

std::shared_ptr<UIView> UIViewController::view() {
    if (!view_ && !loadingView_) {
        loadingView_ = true;
        try {
            loadView();
        } catch (...) {
            loadingView_ = false;
            throw;
        }
        loadingView_ = false;
        if (!view_) {
            // A loadView that made nothing: a plain view, so that the screen still shows.
            UIViewController::loadView();
        }
        if (viewFrame_) {
            view_->setFrame(*viewFrame_);
        }
        if (viewAutoresizingMask_) {
            view_->setAutoresizingMask(*viewAutoresizingMask_);
        }
        viewDidLoad();
    }
    return view_;
}

void UIViewController::setView(std::shared_ptr<UIView> view) {
    if (view_ == view) {
        return;
    }
    if (view_ && view_->viewController() == this) {
        view_->setViewController(nullptr);
    }
    view_ = std::move(view);
    if (view_) {
        view_->setViewController(this);
    }
}

void UIViewController::loadView() {
    if (!nibName_.empty() && !view_) {
        // The controller is the file's owner; one not held by a shared_ptr is lent, not shared.
        std::shared_ptr<NSObject> owner = sharedSelf();
        if (!owner) {
            owner = std::shared_ptr<NSObject>(std::shared_ptr<NSObject>{}, this);
        }
        UILoadInterfaceFile(nibName_, owner);
        if (!view_) {
            throw UINibLoadError("Interface file \"" + nibName_ +
                                 "\": the \"view\" outlet of File's Owner is not connected");
        }
        return;
    }
    if (!view_) {
        auto plain = std::make_shared<UIView>(UIMainScreenWindowFrame());
        plain->setAutoresizingMask(UIViewAutoresizingFlexibleWidth |
                                   UIViewAutoresizingFlexibleHeight);
        setView(std::move(plain));
    }
}

void UIViewController::didReceiveMemoryWarning() {
    if (!view_ || view_->window() != nullptr) {
        return;
    }
    // A view that is not on screen goes; the next use loads it again, with viewDidLoad.
    std::shared_ptr<UIView> old = std::move(view_);
    view_.reset();
    old->removeFromSuperview();
    if (old->viewController() == this) {
        old->setViewController(nullptr);
    }
    old.reset();
    viewDidUnload();
}

const std::string& UIViewController::title() const {
    return navigationItem_.title();
}

void UIViewController::setTitle(std::string title) {
    navigationItem_.setTitle(std::move(title));
    UIView::setScreenNeedsDisplay();
}

UIResponder* UIViewController::nextResponder() const {
    return view_ ? view_->superview() : nullptr;
}

void UIViewController::setViewFrame(CGRect frame) {
    viewFrame_ = frame;
    if (view_) {
        view_->setFrame(frame);
    }
}

void UIViewController::setViewAutoresizingMask(uint32_t mask) {
    viewAutoresizingMask_ = mask;
    if (view_) {
        view_->setAutoresizingMask(mask);
    }
}

// What interface files may set on a controller: its view's frame and mask are kept until the view
// loads (in the main file they are taken to lie in the window).
namespace {
const bool kNibProperties = UIRegisterNibProperties<UIViewController>({
    {"frame", [](UIViewController& c, const UINibValue& v) { c.setViewFrame(v.rect()); }},
    {"autoresizingMask",
     [](UIViewController& c, const UINibValue& v) {
         c.setViewAutoresizingMask(v.autoresizingMask());
     }},
    {"title", [](UIViewController& c, const UINibValue& v) { c.setTitle(v.text()); }},
    {"nibName", [](UIViewController& c, const UINibValue& v) { c.setNibName(v.text()); }},
});
const bool kNibOutlets = UIRegisterNibOutlets<UIViewController>({
    {"view",
     [](UIViewController& c, const UINibOutletValue& to) { c.setView(to.as<UIView>("UIView")); }},
});
}  // namespace
