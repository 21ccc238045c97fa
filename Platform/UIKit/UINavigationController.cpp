/*
 * Keeps a stack of view controllers whose top one fills the area under a one-line bar, and draws
 * and handles that bar. A push, a pop or a new root first ends any running transition, then
 * changes viewControllers_ and calls showTopView. showTopView either swaps the views at once or
 * slides both for kTransitionDuration and lets a timer call finishTransition. Controllers taken
 * off the stack wait in popped_ until finishTransition clears their navigationController_
 * back-link. The bar holds no items of its own: it asks the top controller's navigation item each
 * time, and keeps only the item being pressed.
 */
#include "Platform/UIKit/UINavigationController.h"

#include <algorithm>

#include "Platform/Foundation/NSTimer.h"
#include "Platform/UIKit/UIKitInternal.h"
#include "Platform/UIKit/UINavigationBar.h"
#include "Platform/UIKit/UINibConnections.h"
#include "Platform/UIKit/UISymbol.h"
#include "Platform/UIKit/UIText.h"
#include "Platform/UIKit/UIWindow.h"

namespace {

constexpr uint32_t kFlexibleSize =
    UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight;

}  // namespace

// One back item serves every depth of the stack: Escape taps it, its action pops with animation,
// and backButtonItem rewrites its title each time it is asked for.
UINavigationController::UINavigationController()
    : UIViewController(""), backItem_(std::make_shared<UIBarButtonItem>()) {
    backItem_->setKeyEquivalents({"Escape"});
    backItem_->setAction([this] { popViewControllerAnimated(true); });
}

UINavigationController::UINavigationController(std::shared_ptr<UIViewController> rootViewController)
    : UINavigationController() {
    setRootViewController(std::move(rootViewController));
}

// Invalidating the timer stops its callback, which captures this, from running after destruction.
// A back-link is cleared only where it still points here.
UINavigationController::~UINavigationController() {
    if (auto timer = transitionTimer_.lock()) {
        timer->invalidate();
    }
    for (auto& controller : viewControllers_) {
        if (controller->navigationController_ == this) {
            controller->navigationController_ = nullptr;
        }
    }
    for (auto& controller : popped_) {
        if (controller->navigationController_ == this) {
            controller->navigationController_ = nullptr;
        }
    }
}

bool UINavigationController::setRootViewController(
    std::shared_ptr<UIViewController> rootViewController) {
    if (!rootViewController) {
        return false;
    }
    // Neither itself nor a navigation controller it is shown in: the stack would own itself.
    for (const UIViewController* c = this; c != nullptr; c = c->navigationController_) {
        if (c == rootViewController.get()) {
            return false;
        }
    }
    if (viewControllers_.empty()) {
        // The root's view waits until the navigation controller's own view loads.
        if (rootViewController->navigationController_ != nullptr &&
            rootViewController->navigationController_ != this) {
            return false;
        }
        rootViewController->navigationController_ = this;
        viewControllers_.push_back(std::move(rootViewController));
        if (isViewLoaded()) {
            // A first root has nothing leaving, so it is simply placed and gets its appear calls.
            showTopView(nullptr, false, true);
        }
        return true;
    }
    // A new root replaces the whole stack.
    finishTransition();
    std::shared_ptr<UIViewController> leaving = topViewController();
    for (size_t i = 0; i < viewControllers_.size(); ++i) {
        popped_.push_back(viewControllers_[i]);
    }
    viewControllers_.clear();
    rootViewController->navigationController_ = this;
    // The new root's view loads before the root joins the stack, as it does for a push.
    rootViewController->view();
    viewControllers_.push_back(std::move(rootViewController));
    if (isViewLoaded()) {
        showTopView(leaving, false, false);
    } else {
        for (auto& c : popped_) {
            c->navigationController_ = nullptr;
        }
        popped_.clear();
    }
    return true;
}

std::shared_ptr<UIViewController> UINavigationController::topViewController() const {
    return viewControllers_.empty() ? nullptr : viewControllers_.back();
}

bool UINavigationController::isInTransition() const {
    return inTransition_;
}

// The area under the bar row: an 80 by 23 view gives 0,1,80,22, and a height of 0 gives a content
// height of 0 rather than -1.
CGRect UINavigationController::contentFrame() const {
    CGRect b = view_ ? view_->bounds() : UIMainScreenWindowFrame();
    return CGRectMake(0, 1, b.size.width, std::max<CGFloat>(0, b.size.height - 1));
}

void UINavigationController::loadView() {
    // When no frame or mask was set beforehand, the container fills the main window frame and
    // resizes both ways.
    CGRect frame = viewFrame_ ? *viewFrame_ : UIMainScreenWindowFrame();
    auto container = std::make_shared<UIView>(frame);
    container->setAutoresizingMask(viewAutoresizingMask_ ? *viewAutoresizingMask_ : kFlexibleSize);
    setView(container);
    bar_ = std::make_shared<UINavigationBar>(*this);
    bar_->setFrame(CGRectMake(0, 0, frame.size.width, 1));
    bar_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    container->addSubview(bar_);
    // The bar was added first, so inserting the top view at index 0 puts it behind the bar.
    if (auto top = topViewController()) {
        std::shared_ptr<UIView> topView = top->view();
        topView->setFrame(contentFrame());
        topView->setAutoresizingMask(kFlexibleSize);
        container->insertSubviewAtIndex(topView, 0);
    }
}

void UINavigationController::pushViewControllerAnimated(
    std::shared_ptr<UIViewController> controller, bool animated) {
    // Nothing happens for a null controller, for this controller itself, or for one already on the
    // stack.
    if (!controller || controller.get() == this ||
        std::find(viewControllers_.begin(), viewControllers_.end(), controller) !=
            viewControllers_.end()) {
        return;  // nothing, or a controller that is on the stack already
    }
    // Ending a running transition first unlinks any controller it was taking off this stack before
    // the ownership check below reads the link.
    finishTransition();
    if (controller->navigationController_ != nullptr && controller->navigationController_ != this) {
        return;  // it belongs to another stack
    }
    std::erase(popped_, controller);
    controller->navigationController_ = this;
    controller->view();  // loaded before the push returns, so its outlets can be used at once
    std::shared_ptr<UIViewController> leaving = topViewController();
    viewControllers_.push_back(std::move(controller));
    if (isViewLoaded()) {
        showTopView(leaving, animated, true);
    }
    UIView::setScreenNeedsDisplay();
}

std::shared_ptr<UIViewController> UINavigationController::popViewControllerAnimated(bool animated) {
    // The root is never popped, and popping it returns nullptr.
    if (viewControllers_.size() <= 1) {
        return nullptr;
    }
    finishTransition();
    // The popped controller waits in popped_, still linked, until the slide ends in
    // finishTransition.
    std::shared_ptr<UIViewController> popped = viewControllers_.back();
    viewControllers_.pop_back();
    popped_.push_back(popped);
    if (isViewLoaded()) {
        showTopView(popped, animated, false);
    } else {
        popped->navigationController_ = nullptr;
        popped_.clear();
    }
    UIView::setScreenNeedsDisplay();
    return popped;
}

void UINavigationController::popToRootViewControllerAnimated(bool animated) {
    if (viewControllers_.size() <= 1) {
        return;
    }
    finishTransition();
    std::shared_ptr<UIViewController> leaving = viewControllers_.back();
    // Index 0, the root, stays; every controller above it waits in popped_.
    for (size_t i = 1; i < viewControllers_.size(); ++i) {
        popped_.push_back(viewControllers_[i]);
    }
    viewControllers_.resize(1);
    if (isViewLoaded()) {
        showTopView(leaving, animated, false);
    } else {
        for (auto& c : popped_) {
            c->navigationController_ = nullptr;
        }
        popped_.clear();
    }
    UIView::setScreenNeedsDisplay();
}

void UINavigationController::showTopView(const std::shared_ptr<UIViewController>& leaving,
                                         bool animated, bool forward) {
    std::shared_ptr<UIViewController> top = topViewController();
    std::shared_ptr<UIView> topView = top->view();  // loads again after a memory warning
    // The leaving view counts only while it is still a subview of this container; otherwise
    // nothing slides out.
    std::shared_ptr<UIView> leavingView =
        leaving && leaving->view_ && leaving->view_->superview() == view_.get() ? leaving->view_
                                                                                : nullptr;
    UIWindow* window = view_->window();
    // Keys stop going to a text field that is leaving the screen.
    if (window != nullptr && leavingView) {
        if (auto* responder = dynamic_cast<UIView*>(window->firstResponder())) {
            if (responder->isDescendantOfView(leavingView.get())) {
                window->setFirstResponder(nullptr);
            }
        }
    }
    CGRect content = contentFrame();
    topView->removeAllAnimations();
    topView->setAutoresizingMask(kFlexibleSize);
    if (leaving) {
        leaving->viewWillDisappear(animated);
    }
    top->viewWillAppear(animated);
    // While the bar is the last subview, belowBar is its index. With subviews [old, bar], belowBar
    // is 1, so a forward view goes in as [old, new, bar] and slides in over the old view but under
    // the bar. Going back, the new view goes in at 0 and is revealed beneath the leaving one.
    size_t belowBar = view_->subviews().empty() ? 0 : view_->subviews().size() - 1;
    // The swap happens at once when there is no animation, nothing to slide out, no window for the
    // timer and touches, or the same view on both sides. Setting inTransition_ just before
    // finishTransition makes it do its usual end work, so the appear and disappear calls come in
    // the same order on both paths.
    if (!animated || !leavingView || window == nullptr || leavingView == topView) {
        topView->setFrame(content);
        if (leavingView && leavingView != topView) {
            leavingView->removeFromSuperview();
        }
        if (topView->superview() != view_.get()) {
            view_->insertSubviewAtIndex(topView, 0);
        }
        leaving_ = leaving;
        inTransition_ = true;
        finishTransition();
        return;
    }
    CGFloat width = content.size.width;
    // Forward, with a width of 80, the new view starts at x 80 and the leaving one ends at x -80;
    // going back mirrors both.
    topView->setFrame(CGRectOffset(content, forward ? width : -width, 0));
    view_->insertSubviewAtIndex(topView, forward ? belowBar : 0);
    topView->animateFrame(content, kTransitionDuration);
    leavingView->animateFrame(CGRectOffset(content, forward ? -width : width, 0),
                              kTransitionDuration);
    leaving_ = leaving;
    inTransition_ = true;
    // Touches are ignored during the slide; finishTransition accepts them again.
    window->setIgnoresTouches(true);
    // Only a weak link to the timer is kept, so that a push or pop arriving mid-slide can
    // invalidate it when it ends the slide early.
    transitionTimer_ = NSTimer::scheduledTimerWithTimeInterval(
        kTransitionDuration, [this](NSTimer&) { finishTransition(); });
}

void UINavigationController::finishTransition() {
    // Each stack change calls this first, so it must do nothing when no transition is running.
    if (!inTransition_) {
        return;
    }
    // inTransition_ is cleared before any callback, so a push or pop made from the appear and
    // disappear calls below does not repeat this end work.
    inTransition_ = false;
    if (auto timer = transitionTimer_.lock()) {
        timer->invalidate();
    }
    transitionTimer_.reset();
    std::shared_ptr<UIViewController> leaving = std::move(leaving_);
    leaving_.reset();
    std::shared_ptr<UIViewController> top = topViewController();
    CGRect content = contentFrame();
    // The covered (or popped) view leaves the window; it comes back when shown again.
    if (leaving && leaving != top && leaving->view_) {
        std::shared_ptr<UIView> v = leaving->view_;
        v->removeAllAnimations();
        if (v->superview() == view_.get()) {
            v->removeFromSuperview();
        }
        // The frame is reset so that a covered view comes back at the content position when it is
        // shown again.
        v->setFrame(content);
    }
    if (top && top->view_) {
        top->view_->removeAllAnimations();
        top->view_->setFrame(content);
    }
    if (view_ && view_->window() != nullptr) {
        view_->window()->setIgnoresTouches(false);
    }
    if (leaving && leaving != top) {
        // Both calls always pass true, even after an immediate swap.
        leaving->viewDidDisappear(true);
    }
    if (top) {
        top->viewDidAppear(true);
    }
    auto popped = std::move(popped_);
    popped_.clear();
    // A popped controller loses its back-link only while the link still points here and it is not
    // on the stack again.
    for (auto& c : popped) {
        if (c->navigationController_ == this &&
            std::find(viewControllers_.begin(), viewControllers_.end(), c) ==
                viewControllers_.end()) {
            c->navigationController_ = nullptr;
        }
    }
    UIView::setScreenNeedsDisplay();
}

void UINavigationController::didReceiveMemoryWarning() {
    UIViewController::didReceiveMemoryWarning();
}

std::shared_ptr<UIBarButtonItem> UINavigationController::backButtonItem() const {
    // A back button appears only when a controller lies below the top one and the top one has no
    // left item. Below a controller titled "Inbox" it reads the back symbol plus " Inbox"; below
    // an untitled one it reads "Back".
    if (viewControllers_.size() < 2 ||
        viewControllers_.back()->navigationItem().leftBarButtonItem()) {
        return nullptr;
    }
    const std::string& below = viewControllers_[viewControllers_.size() - 2]->title();
    backItem_->setTitle(std::string(UISymbolText(UISymbol::back)) + " " +
                        (below.empty() ? std::string("Back") : below));
    return backItem_;
}

bool UINavigationController::performBarKey(const std::string& key) {
    if (!bar_) {
        return false;
    }
    // The left item is checked first, so it wins when both items claim the key. Disabled items
    // ignore keys.
    for (const auto& item : {bar_->shownLeftItem(), bar_->shownRightItem()}) {
        if (item && item->isEnabled() && UIKeyListContains(item->keyEquivalents(), key)) {
            item->tap();
            return true;
        }
    }
    return false;
}

void UINavigationController::collectKeyHints(std::vector<UIKeyHint>& hints) const {
    if (!bar_) {
        return;
    }
    for (const auto& item : {bar_->shownLeftItem(), bar_->shownRightItem()}) {
        // Only enabled items with keys give hints, with the default rank. The back item is
        // described as "back" rather than by its changing title.
        if (item && item->isEnabled() && !item->keyEquivalents().empty()) {
            hints.push_back({UIKeyListText(item->keyEquivalents()),
                             item == backItem_ ? std::string("back") : item->title()});
        }
    }
}

// The root that interface files give: one that would make the stack own itself, or that another
// navigation controller shows, stops the load with a message.
namespace {
const bool kNibOutlets = UIRegisterNibOutlets<UINavigationController>({
    {"rootViewController",
     [](UINavigationController& navigation, const UINibOutletValue& to) {
         auto root = to.as<UIViewController>("UIViewController");
         if (navigation.setRootViewController(root)) {
             return;
         }
         // A refusal caused by a cycle is also reported through holdsOwnAncestor before the
         // failure message below.
         for (const UIViewController* c = &navigation; c != nullptr;
              c = c->navigationController()) {
             if (c == root.get()) {
                 to.holdsOwnAncestor();
             }
         }
         to.fail("outlet \"" + to.outlet() +
                 "\": the controller is shown by another navigation controller");
     }},
});
}  // namespace

// ---------------------------------------------------------------------------------------------
// The bar

namespace {

// Buttons show their title in brackets; rectForItem and drawRect both measure this text.
std::string buttonText(const UIBarButtonItem& item) {
    return "[" + item.title() + "]";
}

}  // namespace

UINavigationBar::UINavigationBar(UINavigationController& controller) : controller_(controller) {}

std::shared_ptr<UIBarButtonItem> UINavigationBar::shownLeftItem() const {
    auto top = controller_.topViewController();
    if (!top) {
        return nullptr;
    }
    // The top controller's own left item takes the place of the back button.
    if (auto left = top->navigationItem().leftBarButtonItem()) {
        return left;
    }
    return controller_.backButtonItem();
}

std::shared_ptr<UIBarButtonItem> UINavigationBar::shownRightItem() const {
    auto top = controller_.topViewController();
    return top ? top->navigationItem().rightBarButtonItem() : nullptr;
}

// The left item sits at x 0 and the right one flush right, each as wide as its bracketed text and
// no wider than the bar. On a bar 80 wide, "[Done]" is 6 cells and starts at x 74.
std::optional<CGRect> UINavigationBar::rectForItem(const UIBarButtonItem* item) const {
    if (item == nullptr) {
        return std::nullopt;
    }
    CGFloat width = bounds().size.width;
    auto left = shownLeftItem();
    auto right = shownRightItem();
    if (left.get() == item) {
        return CGRectMake(0, 0, std::min<CGFloat>(UITextWidth(buttonText(*left)), width), 1);
    }
    if (right.get() == item) {
        CGFloat w = std::min<CGFloat>(UITextWidth(buttonText(*right)), width);
        return CGRectMake(width - w, 0, w, 1);
    }
    return std::nullopt;
}

std::shared_ptr<UIBarButtonItem> UINavigationBar::itemAtPoint(CGPoint point) const {
    for (auto item : {shownLeftItem(), shownRightItem()}) {
        if (auto r = rectForItem(item.get())) {
            // y is forced to 0, so only the column decides which item a point falls on.
            if (CGRectContainsPoint(*r, CGPointMake(point.x, 0))) {
                return item;
            }
        }
    }
    return nullptr;
}

bool UINavigationBar::touchDown(CGPoint point) {
    // The bar claims every touch. pressed_ is compared only by identity and marks the item drawn
    // as held down.
    pressed_ = itemAtPoint(point).get();
    setNeedsDisplay();
    return true;
}

void UINavigationBar::touchUp(CGPoint point) {
    UIBarButtonItem* pressed = pressed_;
    pressed_ = nullptr;
    setNeedsDisplay();
    auto item = itemAtPoint(point);
    // An item is tapped only when the touch ends over the same item it began on; releasing
    // elsewhere does nothing.
    if (item && item.get() == pressed) {
        item->tap();
    }
}

void UINavigationBar::drawRect(const UIDrawContext& context) {
    UIView::drawRect(context);
    int width = UICellCoordinate(bounds().size.width);
    CellStyle bar;
    bar.reverse = true;
    bar.role = UIStyleRole::navigationBar;
    // The whole row is first filled with reverse-video spaces, which gives the bar its look.
    context.drawText(0, 0, std::string(static_cast<size_t>(std::max(width, 0)), ' '), bar, width);
    int leftEnd = 0;
    int rightStart = width;
    auto left = shownLeftItem();
    auto right = shownRightItem();
    CellStyle button = bar;
    button.bold = true;
    button.role = UIStyleRole::barButton;
    if (left) {
        CellStyle style = button;
        // The pressed button is drawn without reverse video, so it stands out from the reversed
        // bar.
        style.reverse = left.get() != pressed_;
        style.dim = !left->isEnabled();
        leftEnd = context.drawText(0, 0, buttonText(*left), style, width);
    }
    if (right) {
        // The right button may take only what the left one leaves, less one blank cell: a width of
        // 20 with leftEnd 12 allows at most 7. With no room it is not drawn, and rightStart stays
        // at the bar's width.
        int w = std::min(UITextWidth(buttonText(*right)), std::max(0, width - leftEnd - 1));
        if (w > 0) {
            CellStyle style = button;
            style.reverse = right.get() != pressed_;
            style.dim = !right->isEnabled();
            rightStart = width - w;
            context.drawText(rightStart, 0, buttonText(*right), style, w);
        }
    }
    auto top = controller_.topViewController();
    if (!top || top->title().empty()) {
        return;
    }
    // The title in the middle of the bar, or of the room the buttons leave.
    int room = rightStart - leftEnd - 2;
    if (room <= 0) {
        return;
    }
    std::string title = UITextTruncated(top->title(), room);
    int titleWidth = UITextWidth(title);
    int x = (width - titleWidth) / 2;
    // The title is truncated to room, so the clamp range is never empty. With a width of 80,
    // leftEnd 10, rightStart 74 and a title 20 wide, x is 30, inside 11 to 53, so the title stays
    // centred in the whole bar until a button would touch it.
    x = std::clamp(x, leftEnd + 1, rightStart - 1 - titleWidth);
    CellStyle titleStyle = bar;
    titleStyle.bold = true;
    context.drawText(x, 0, title, titleStyle, titleWidth);
}
