/*
 * Implements the view tree: ownership of subviews, visibility and hit testing, compositing onto a
 * cell canvas, autoresizing, and block-based animation of alpha and frame. The animation state
 * lives in file-level singletons: the stack of open blocks, the changes committed by inner blocks
 * that wait for the outermost commit, the set of views still animating, and a weak handle to the
 * repeating frame timer. While a block is open, setAlpha and setFrame record the value shown at
 * that moment; the outermost commitAnimations turns each record into a track that
 * presentationAlpha and presentationFrame interpolate on the run loop's clock. One global flag
 * collects redraw requests until takeScreenNeedsDisplay reads and clears it.
 */
#include "Platform/UIKit/UIView.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <set>

#include "Platform/Foundation/NSRunLoop.h"
#include "Platform/Foundation/NSTimer.h"
#include "Platform/UIKit/UIKitInternal.h"
#include "Platform/UIKit/UINibProperties.h"
#include "Platform/UIKit/UIText.h"
#include "Platform/UIKit/UIViewController.h"
#include "Platform/UIKit/UIWindow.h"

namespace {

// Used when a block sets no duration.
constexpr double kDefaultAnimationDuration = 0.2;
// The redraw period while anything animates, about 33 ms.
constexpr double kAnimationFrameInterval = 1.0 / 30.0;

// Starts true so that the first pass draws.
bool screenNeedsDisplay = true;

// Views with an animation that may still run; pruned as their animations end.
// Never destroyed: views left at exit take themselves out of it in their destructors.
std::set<UIView*>& animatingViews() {
    static auto* views = new std::set<UIView*>;
    return *views;
}

// One open animation block, with the changes made inside it.
struct PendingChange {
    UIView* view;
    // Selects which of fromAlpha or fromFrame holds the starting value; the other is unused.
    bool isAlpha;
    CGFloat fromAlpha;
    CGRect fromFrame;
};
struct AnimationBlock {
    double duration = kDefaultAnimationDuration;
    std::vector<PendingChange> changes;
};
std::vector<AnimationBlock>& openBlocks() {
    // The innermost block is last; recordChange and setAnimationDuration act on back().
    static auto* blocks = new std::vector<AnimationBlock>;
    return *blocks;
}
// Declared ahead so that recordChange can search the changes already committed by inner blocks.
std::vector<std::pair<double, PendingChange>>& committedChanges();

// Records a change made inside a block; the first change of a property in the outermost block
// holds the value it starts from.
void recordChange(const PendingChange& change) {
    // A change is identified by view and property only, so changing one view's alpha twice keeps
    // the first starting value.
    auto same = [&](const PendingChange& c) {
        return c.view == change.view && c.isAlpha == change.isAlpha;
    };
    // An earlier record in any open block wins: alpha 1 → 0.5 in the outer block, then 0.5 → 0 in
    // an inner one, animates from 1 with the outer block's duration.
    for (const AnimationBlock& block : openBlocks()) {
        if (std::any_of(block.changes.begin(), block.changes.end(), same)) {
            return;
        }
    }
    // Inner blocks that have already committed still count: their records wait here until the
    // outermost commit.
    for (const auto& [duration, c] : committedChanges()) {
        if (same(c)) {
            return;
        }
    }
    // setFrame and setAlpha call this only while a block is open, so back() exists.
    openBlocks().back().changes.push_back(change);
}
std::vector<std::pair<double, PendingChange>>& committedChanges() {
    static auto* changes = new std::vector<std::pair<double, PendingChange>>;
    return *changes;
}

double now() {
    // Every track takes its start and its progress from this one clock.
    return NSRunLoop::mainRunLoop().now();
}

// Redraws every 1/30 s while anything animates; invalidates itself when nothing does, so an idle
// application has no timer running.
std::weak_ptr<NSTimer>& frameTimer() {
    // Held weakly: an expired handle means no timer runs and a new one must be scheduled.
    static std::weak_ptr<NSTimer> timer;
    return timer;
}

void ensureFrameTimer() {
    auto running = frameTimer().lock();
    // A live, valid timer already redraws; scheduling a second one would double the redraw rate.
    if (running && running->isValid()) {
        return;
    }
    frameTimer() = NSTimer::scheduledTimerWithTimeInterval(
        kAnimationFrameInterval,
        [](NSTimer& timer) {
            // Each tick asks for a redraw before pruning, so the frame at the end values is
            // requested before the timer stops itself.
            UIView::setScreenNeedsDisplay();
            if (!UIView::hasRunningAnimations()) {
                timer.invalidate();
            }
        },
        {}, true);
}

double progress(double start, double duration) {
    // A zero or negative duration jumps straight to the end value.
    if (duration <= 0) {
        return 1.0;
    }
    // Start 10.0, duration 0.2 and now 10.05 give 0.25; times before the start clamp to 0 and
    // times after the end to 1.
    double t = (now() - start) / duration;
    return std::clamp(t, 0.0, 1.0);
}

CGFloat lerp(CGFloat a, CGFloat b, double t) {
    return a + (b - a) * t;
}

RGBA blendOver(const RGBA& top, CGFloat alpha, const std::optional<RGBA>& under) {
    float a = static_cast<float>(std::clamp<CGFloat>(alpha, 0, 1));
    if (!under) {
        // The terminal's own background lies beneath: the screen blends with it.
        return RGBA{top.r, top.g, top.b, a};
    }
    // Source-over compositing: a = 0.5 over an opaque cell gives outA 1, with each channel halfway
    // between top and under.
    float outA = a + under->a * (1 - a);
    // When both are transparent, this returns transparent black instead of dividing by zero.
    if (outA <= 0) {
        return RGBA{0, 0, 0, 0};
    }
    // Each channel is weighted by its contribution and divided by outA, so the result is not
    // premultiplied.
    auto mix = [&](float t, float u) { return (t * a + u * under->a * (1 - a)) / outA; };
    return RGBA{mix(top.r, under->r), mix(top.g, under->g), mix(top.b, under->b), outA};
}

CanvasRect intersect(const CanvasRect& a, const CanvasRect& b) {
    int x0 = std::max(a.x, b.x);
    int y0 = std::max(a.y, b.y);
    int x1 = std::min(a.x + a.width, b.x + b.width);
    int y1 = std::min(a.y + a.height, b.y + b.height);
    // An empty overlap keeps a corner with zero size, so callers must test width and height, not
    // the origin.
    if (x1 <= x0 || y1 <= y0) {
        return CanvasRect{x0, y0, 0, 0};
    }
    return CanvasRect{x0, y0, x1 - x0, y1 - y0};
}

// Shares the change of a superview's size among the flexible parts of one axis, in proportion to
// their sizes (equally when they have none).
void resizeAxis(CGFloat& origin, CGFloat& size, CGFloat oldSuper, CGFloat delta, bool flexStart,
                bool flexSize, bool flexEnd) {
    // With no flexible part on this axis, the view keeps its origin and size.
    if (!flexStart && !flexSize && !flexEnd) {
        return;
    }
    CGFloat start = origin;
    // The far margin: what is left of the old superview after origin and size.
    CGFloat end = oldSuper - origin - size;
    // Negative parts count as 0, so a view that sticks out of its superview gets no negative
    // share.
    CGFloat parts[3] = {flexStart ? std::max<CGFloat>(start, 0) : 0,
                        flexSize ? std::max<CGFloat>(size, 0) : 0,
                        flexEnd ? std::max<CGFloat>(end, 0) : 0};
    CGFloat sum = parts[0] + parts[1] + parts[2];
    int flexible = int(flexStart) + int(flexSize) + int(flexEnd);
    auto share = [&](bool flex, CGFloat part) -> CGFloat {
        if (!flex) {
            return 0;
        }
        // Width 100 → 120 (delta 20) with a view at x 10, width 50, flexible left margin and
        // width: the parts are 10 and 50 (sum 60), so the origin gains about 3.33 and the width
        // about 16.67. When every flexible part is 0, the delta is split evenly among them.
        return sum > 0 ? delta * part / sum : delta / flexible;
    };
    origin += share(flexStart, parts[0]);
    // The far margin's share needs no step of its own, since it follows from the new origin and
    // size; the size is floored at 0 when the superview shrinks.
    size = std::max<CGFloat>(0, size + share(flexSize, parts[1]));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Drawing context

void UIDrawContext::fill(CGRect rect, const RGBA& colour) const {
    // The colour's own alpha times the context's; paint with no opacity draws nothing.
    CGFloat a = colour.a * alpha;
    if (a <= 0) {
        return;
    }
    // Each corner is converted to cells on its own, then the area is cut to the clip and to the
    // canvas.
    int x0 = originX + UICellCoordinate(rect.origin.x);
    int y0 = originY + UICellCoordinate(rect.origin.y);
    int x1 = originX + UICellCoordinate(rect.origin.x + rect.size.width);
    int y1 = originY + UICellCoordinate(rect.origin.y + rect.size.height);
    CanvasRect area =
        intersect(intersect(CanvasRect{x0, y0, x1 - x0, y1 - y0}, clip), canvas.bounds());
    // Mostly opaque paint covers the glyphs beneath; faint paint lets them show through.
    bool covers = a >= 0.5;
    for (int y = area.y; y < area.y + area.height; ++y) {
        for (int x = area.x; x < area.x + area.width; ++x) {
            CanvasCell& cell = canvas.at(x, y);
            // The blend is made over the cell's current background; an unset background stands for
            // the terminal's own (see blendOver).
            RGBA blended = blendOver(colour, a, cell.style.background);
            if (covers) {
                CellStyle style;
                style.background = blended;
                // A blank written through put replaces both the glyph and its style, so only the
                // blended background remains.
                canvas.put(x, y, " ", 1, style, canvas.bounds());
            } else {
                // Faint paint changes only the background and keeps the glyph and the rest of its
                // style.
                cell.style.background = blended;
            }
        }
    }
}

int UIDrawContext::drawText(int x, int y, std::string_view text, const CellStyle& style,
                            int maxWidth) const {
    int left = originX + x;
    int top = originY + y;
    // Measured from the text's start to the clip's right edge; the width is 0 when the text starts
    // past that edge.
    if (maxWidth < 0) {
        maxWidth = std::max(0, clip.x + clip.width - left);
    }
    std::vector<UITextCluster> clusters = UITextClusters(text);
    // The width after truncation is the cell count, and it also bounds the background fill below.
    int width = UITextClustersTruncate(clusters, maxWidth);
    CellStyle textStyle = style;
    // The style's background goes through fill, so the context alpha blends it like any other
    // fill. It is then removed so that drawClusters does not paint over the blend.
    if (style.background) {
        fill(CGRectMake(x, y, width, 1), *style.background);
        textStyle.background.reset();
    }
    // An explicit foreground fades by alpha; a default foreground has no alpha to fade, so below
    // 0.5 the text is drawn dim instead.
    if (alpha < 1.0) {
        if (textStyle.foreground) {
            textStyle.foreground->a *= static_cast<float>(alpha);
        } else if (alpha < 0.5) {
            textStyle.dim = true;
        }
    }
    canvas.drawClusters(left, top, clusters, textStyle, intersect(clip, canvas.bounds()));
    return width;
}

// ---------------------------------------------------------------------------------------------
// Tree

UIView::UIView() = default;

UIView::UIView(CGRect frame) : frame_(frame) {}

UIView::~UIView() {
    // Every reference to this view is taken out of the animation singletons, so no later commit or
    // pruning reaches a destroyed view.
    animatingViews().erase(this);
    for (AnimationBlock& block : openBlocks()) {
        std::erase_if(block.changes, [this](const PendingChange& c) { return c.view == this; });
    }
    std::erase_if(committedChanges(), [this](const auto& c) { return c.second.view == this; });
    for (auto& sub : subviews_) {
        // Subviews can outlive this view through other shared_ptrs; they are left without a
        // superview.
        sub->superview_ = nullptr;
    }
}

void UIView::setFrame(CGRect frame) {
    // Inside a block, the shown frame is recorded as the starting point. Outside any block, a
    // running frame animation is dropped so the new frame shows at once.
    if (!openBlocks().empty()) {
        recordChange({this, false, 0, presentationFrame()});
    } else if (frameAnimation_) {
        frameAnimation_.reset();
    }
    applyFrame(frame);
}

void UIView::applyFrame(CGRect frame) {
    CGSize oldSize = frame_.size;
    frame_ = frame;
    setScreenNeedsDisplay();
    // Layout runs only when the size changes; a plain move leaves the subviews and layoutSubviews
    // alone.
    if (oldSize != frame.size) {
        if (autoresizesSubviews_) {
            autoresizeSubviews(oldSize);
        }
        layoutSubviews();
    }
}

CGRect UIAutoresizedFrame(CGRect f, uint32_t mask, CGSize oldSize, CGSize newSize) {
    resizeAxis(f.origin.x, f.size.width, oldSize.width, newSize.width - oldSize.width,
               mask & UIViewAutoresizingFlexibleLeftMargin, mask & UIViewAutoresizingFlexibleWidth,
               mask & UIViewAutoresizingFlexibleRightMargin);
    resizeAxis(f.origin.y, f.size.height, oldSize.height, newSize.height - oldSize.height,
               mask & UIViewAutoresizingFlexibleTopMargin, mask & UIViewAutoresizingFlexibleHeight,
               mask & UIViewAutoresizingFlexibleBottomMargin);
    return f;
}

void UIView::autoresizeSubviews(CGSize oldSize) {
    CGSize newSize = frame_.size;
    for (const auto& sub : subviews_) {
        uint32_t mask = sub->autoresizingMask_;
        // Subviews without a mask keep their frames.
        if (mask == UIViewAutoresizingNone) {
            continue;
        }
        CGRect f = UIAutoresizedFrame(sub->frame_, mask, oldSize, newSize);
        if (f != sub->frame_) {
            // The track is dropped first so that the starting point is the old model frame, not an
            // interpolated one. setFrame records that frame when a block is open and recurses into
            // the subview's own subviews through applyFrame.
            sub->frameAnimation_.reset();
            sub->setFrame(f);
        }
    }
}

CGRect UIView::bounds() const {
    return CGRectMake(0, 0, frame_.size.width, frame_.size.height);
}

CGPoint UIView::center() const {
    return CGPointMake(CGRectGetMidX(frame_), CGRectGetMidY(frame_));
}

void UIView::setSuperview(UIView* superview) {
    // window() is compared before and after, so didMoveToWindow runs for the subtree only when the
    // root window changes.
    UIWindow* before = window();
    superview_ = superview;
    if (window() != before) {
        notifyMovedToWindow();
    }
    didMoveToSuperview();
}

void UIView::notifyMovedToWindow() {
    didMoveToWindow();
    for (const auto& sub : subviews_) {
        sub->notifyMovedToWindow();
    }
}

void UIView::addSubview(std::shared_ptr<UIView> view) {
    if (!view || view.get() == this) {
        return;
    }
    // Adding an existing subview again moves it to the front instead of inserting a second copy.
    if (view->superview_ == this) {
        bringSubviewToFront(view);
        return;
    }
    insertSubviewAtIndex(std::move(view), subviews_.size());
}

void UIView::insertSubviewAtIndex(std::shared_ptr<UIView> view, size_t index) {
    if (!view || view.get() == this || isDescendantOfView(view.get())) {
        return;  // a view cannot hold itself or one of its ancestors
    }
    // To reorder, the view is erased first and the index is clamped to the shortened list: index 5
    // with 3 subviews puts it last. The parameter keeps the view alive across the erase.
    if (view->superview_ == this) {
        auto it = std::find(subviews_.begin(), subviews_.end(), view);
        subviews_.erase(it);
        subviews_.insert(
            subviews_.begin() + static_cast<std::ptrdiff_t>(std::min(index, subviews_.size())),
            std::move(view));
        setScreenNeedsDisplay();
        return;
    }
    if (view->superview_ != nullptr) {
        // Leaving the old superview first clears its first responder if that responder lies inside
        // this view, and fires the move notifications.
        view->removeFromSuperview();
    }
    UIView* added = view.get();
    subviews_.insert(
        subviews_.begin() + static_cast<std::ptrdiff_t>(std::min(index, subviews_.size())),
        std::move(view));
    // The superview is set after the insert, so didMoveToWindow and didMoveToSuperview see the
    // view already in subviews_.
    added->setSuperview(this);
    setScreenNeedsDisplay();
}

void UIView::bringSubviewToFront(const std::shared_ptr<UIView>& view) {
    auto it = std::find(subviews_.begin(), subviews_.end(), view);
    if (it == subviews_.end()) {
        return;
    }
    // Copied before the erase, since the vector slot may hold the last reference.
    std::shared_ptr<UIView> keep = *it;
    subviews_.erase(it);
    subviews_.push_back(std::move(keep));
    setScreenNeedsDisplay();
}

void UIView::removeFromSuperview() {
    UIView* parent = superview_;
    if (parent == nullptr) {
        return;
    }
    if (UIWindow* win = window()) {
        // A first responder that leaves the screen stops taking keys.
        if (auto* responder = dynamic_cast<UIView*>(win->firstResponder())) {
            // isDescendantOfView includes the view itself, so a first responder that is removed
            // directly is cleared too.
            if (responder->isDescendantOfView(this)) {
                win->setFirstResponder(nullptr);
            }
        }
    }
    auto it = std::find_if(parent->subviews_.begin(), parent->subviews_.end(),
                           [this](const auto& v) { return v.get() == this; });
    std::shared_ptr<UIView> keep;  // this view lives to the end of the call
    if (it != parent->subviews_.end()) {
        keep = *it;
        parent->subviews_.erase(it);
    }
    // Cleared after the erase, so that window() inside setSuperview sees the detached tree and
    // didMoveToWindow reports the lost window.
    setSuperview(nullptr);
    setScreenNeedsDisplay();
}

bool UIView::isDescendantOfView(const UIView* view) const {
    // The walk starts at this view, so a view counts as its own descendant.
    for (const UIView* v = this; v != nullptr; v = v->superview_) {
        if (v == view) {
            return true;
        }
    }
    return false;
}

UIWindow* UIView::window() const {
    const UIView* root = this;
    while (root->superview_ != nullptr) {
        root = root->superview_;
    }
    // Only a root that is a UIWindow gives a window; a detached tree gives null.
    return dynamic_cast<UIWindow*>(const_cast<UIView*>(root));
}

bool UIView::isVisibleInWindow() const {
    if (window() == nullptr) {
        return false;
    }
    for (const UIView* v = this; v != nullptr; v = v->superview_) {
        // This uses presentationAlpha, so a view that is fading out stops counting as visible once
        // its shown alpha drops below the threshold, before the animation ends.
        if (v->hidden_ || v->presentationAlpha() < kUIInvisibleAlpha) {
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Appearance

void UIView::setHidden(bool hidden) {
    if (hidden_ != hidden) {
        hidden_ = hidden;
        setScreenNeedsDisplay();
    }
}

void UIView::setAlpha(CGFloat alpha) {
    // NaN becomes fully transparent; std::clamp would pass NaN through.
    if (std::isnan(alpha)) {
        alpha = 0;
    }
    alpha = std::clamp<CGFloat>(alpha, 0, 1);
    if (!openBlocks().empty()) {
        // The alpha shown now is recorded, not alpha_, so a fade that starts during another fade
        // continues from where the screen is.
        recordChange({this, true, presentationAlpha(), CGRectZero});
    } else {
        alphaAnimation_.reset();
    }
    alpha_ = alpha;
    setScreenNeedsDisplay();
}

CGFloat UIView::presentationAlpha() const {
    if (!alphaAnimation_) {
        return alpha_;
    }
    double t = progress(alphaAnimation_->start, alphaAnimation_->duration);
    // A track past its end reports the model value even before hasRunningAnimations prunes it.
    if (t >= 1.0) {
        return alpha_;
    }
    // A fade from 0 to 1 shows 0.25 at t 0.25.
    return lerp(alphaAnimation_->from, alphaAnimation_->to, t);
}

CGRect UIView::presentationFrame() const {
    if (!frameAnimation_) {
        return frame_;
    }
    double t = progress(frameAnimation_->start, frameAnimation_->duration);
    if (t >= 1.0) {
        return frame_;
    }
    const CGRect& a = frameAnimation_->from;
    const CGRect& b = frameAnimation_->to;
    return CGRectMake(lerp(a.origin.x, b.origin.x, t), lerp(a.origin.y, b.origin.y, t),
                      lerp(a.size.width, b.size.width, t), lerp(a.size.height, b.size.height, t));
}

void UIView::setBackgroundColor(std::shared_ptr<UIColor> colour) {
    backgroundColor_ = std::move(colour);
    setScreenNeedsDisplay();
}

void UIView::layoutSubviews() {}

CGSize UIView::sizeThatFits(CGSize /*size*/) const {
    return bounds().size;
}

void UIView::setNeedsLayout() {
    needsLayout_ = true;
    setScreenNeedsDisplay();
}

void UIView::layoutIfNeeded() {
    // needsLayout_ is cleared before layoutSubviews runs, so a layout that calls setNeedsLayout
    // again gets another pass instead of being lost.
    if (needsLayout_) {
        needsLayout_ = false;
        layoutSubviews();
    }
    // The loop indexes and rereads the size on each step, so subviews added by a layout are
    // visited and no iterator is left dangling.
    for (size_t i = 0; i < subviews_.size(); ++i) {
        subviews_[i]->layoutIfNeeded();
    }
}

void UIView::setNeedsDisplay() {
    setScreenNeedsDisplay();
}

void UIView::setScreenNeedsDisplay() {
    // There is one flag for the whole screen: any view can set it, and the next
    // takeScreenNeedsDisplay clears it.
    screenNeedsDisplay = true;
}

bool UIView::takeScreenNeedsDisplay() {
    bool was = screenNeedsDisplay;
    screenNeedsDisplay = false;
    return was;
}

// ---------------------------------------------------------------------------------------------
// Geometry between views

CGPoint UIView::originInRoot() const {
    CGPoint p{};
    // The loop stops before the root, so the root's own origin is not added and positions are
    // relative to the root's (0, 0).
    for (const UIView* v = this; v->superview_ != nullptr; v = v->superview_) {
        p.x += v->frame_.origin.x;
        p.y += v->frame_.origin.y;
    }
    return p;
}

CGPoint UIView::convertPointFromView(CGPoint point, const UIView* view) const {
    // A null view stands for the root at (0, 0). The point (2, 3) in a view at (10, 5), converted
    // into a view at (4, 1), gives (8, 7).
    CGPoint from = view != nullptr ? view->originInRoot() : CGPointZero;
    CGPoint to = originInRoot();
    return CGPointMake(point.x + from.x - to.x, point.y + from.y - to.y);
}

CGPoint UIView::convertPointToView(CGPoint point, const UIView* view) const {
    CGPoint from = originInRoot();
    CGPoint to = view != nullptr ? view->originInRoot() : CGPointZero;
    return CGPointMake(point.x + from.x - to.x, point.y + from.y - to.y);
}

CGRect UIView::convertRectFromView(CGRect rect, const UIView* view) const {
    // Only the origin is converted; the size is kept.
    return CGRect{convertPointFromView(rect.origin, view), rect.size};
}

CGRect UIView::convertRectToView(CGRect rect, const UIView* view) const {
    return CGRect{convertPointToView(rect.origin, view), rect.size};
}

// ---------------------------------------------------------------------------------------------
// Touches

bool UIView::pointInside(CGPoint point) const {
    // This uses the presentation size, so a view's touch area grows or shrinks as it animates.
    CGRect shown = presentationFrame();
    return CGRectContainsPoint(CGRectMake(0, 0, shown.size.width, shown.size.height), point);
}

UIView* UIView::hitTest(CGPoint point) {
    // A view that fails here blocks its whole subtree.
    if (hidden_ || !userInteractionEnabled_ || presentationAlpha() < kUIInvisibleAlpha ||
        !pointInside(point)) {
        return nullptr;
    }
    // The frontmost subview (last in subviews_) is tried first, so the view drawn on top takes the
    // touch; the copy keeps it alive while it is tested.
    for (size_t i = subviews_.size(); i-- > 0;) {
        std::shared_ptr<UIView> sub = subviews_[i];
        CGRect f = sub->presentationFrame();
        // The point moves into the subview's coordinates by its presentation origin.
        if (UIView* hit = sub->hitTest(CGPointMake(point.x - f.origin.x, point.y - f.origin.y))) {
            return hit;
        }
    }
    // No subview took the point, so this view is the one hit.
    return this;
}

bool UIView::touchDown(CGPoint) {
    return false;
}

void UIView::touchMove(CGPoint) {}

void UIView::touchUp(CGPoint) {}

bool UIView::scrollWheel(int) {
    return false;
}

// ---------------------------------------------------------------------------------------------
// Drawing

void UIView::drawRect(const UIDrawContext& context) {
    if (backgroundColor_) {
        context.fill(bounds(), backgroundColor_->rgba());
    }
}

void UIView::drawInto(Canvas& canvas, CGPoint origin, const CanvasRect& clip, CGFloat parentAlpha) {
    if (hidden_) {
        return;
    }
    // Opacity multiplies down the tree: a view at 0.5 inside a superview at 0.5 draws at 0.25.
    CGFloat alpha = parentAlpha * presentationAlpha();
    // If either this view's own alpha or the combined alpha is below the threshold, the view and
    // all its subviews are skipped.
    if (presentationAlpha() < kUIInvisibleAlpha || alpha < kUIInvisibleAlpha) {
        return;
    }
    CGRect f = presentationFrame();
    CGFloat left = origin.x + f.origin.x;
    CGFloat top = origin.y + f.origin.y;
    int x0 = UICellCoordinate(left);
    int y0 = UICellCoordinate(top);
    int x1 = UICellCoordinate(left + f.size.width);
    int y1 = UICellCoordinate(top + f.size.height);
    // Each view is clipped to the area its superview allows as well as to its own cells, so
    // subviews cannot draw outside their ancestors.
    CanvasRect own = intersect(clip, CanvasRect{x0, y0, x1 - x0, y1 - y0});
    if (own.width <= 0 || own.height <= 0) {
        return;
    }
    // The context origin is the view's unclipped top-left corner, so drawRect works in its own
    // coordinates even when the view is partly clipped.
    UIDrawContext context{canvas, x0, y0, own, alpha};
    drawRect(context);
    // Subviews draw back to front, later ones painting over earlier ones. They get the fractional
    // left and top, so positions add up before conversion to cells.
    for (size_t i = 0; i < subviews_.size(); ++i) {
        std::shared_ptr<UIView> sub = subviews_[i];
        sub->drawInto(canvas, CGPointMake(left, top), own, alpha);
    }
}

void UIView::collectKeyHints(std::vector<UIKeyHint>&) const {}

UIResponder* UIView::nextResponder() const {
    // A view controller set on the view comes before the superview in the responder chain.
    if (viewController_ != nullptr) {
        return viewController_;
    }
    return superview_;
}

// ---------------------------------------------------------------------------------------------
// Animation

void UIView::beginAnimationsContext(std::string_view, void*) {
    // Pushes a block with the default duration; the name and context are not used.
    openBlocks().emplace_back();
}

void UIView::setAnimationDuration(double seconds) {
    if (!openBlocks().empty()) {
        // A non-finite or non-positive duration becomes 0, so the block's changes apply at once.
        // Outside a block the call does nothing.
        openBlocks().back().duration = std::isfinite(seconds) && seconds > 0 ? seconds : 0;
    }
}

void UIView::commitAnimations() {
    if (openBlocks().empty()) {
        return;
    }
    // Each change is queued with the duration of the block that recorded it, so nested blocks keep
    // their own durations.
    AnimationBlock block = std::move(openBlocks().back());
    openBlocks().pop_back();
    for (PendingChange& change : block.changes) {
        committedChanges().emplace_back(block.duration, change);
    }
    if (!openBlocks().empty()) {
        return;  // the outermost commit starts them all at once
    }
    // clear() is still needed, since a moved-from vector is valid but not guaranteed empty.
    auto changes = std::move(committedChanges());
    committedChanges().clear();
    for (auto& [duration, change] : changes) {
        if (change.isAlpha) {
            change.view->startAlphaAnimation(change.fromAlpha, duration);
        } else {
            change.view->startFrameAnimation(change.fromFrame, duration);
        }
    }
}

void UIView::startAlphaAnimation(CGFloat from, double duration) {
    // No track is made when the value would not change; a zero duration also lands on the model
    // value at once.
    if (duration <= 0 || from == alpha_) {
        alphaAnimation_.reset();
        return;
    }
    // The track runs to alpha_, which setAlpha has already stored. The view joins the animating
    // set, and the timer makes sure frames keep coming.
    alphaAnimation_ = Animation<CGFloat>{from, alpha_, now(), duration};
    animatingViews().insert(this);
    ensureFrameTimer();
    setScreenNeedsDisplay();
}

void UIView::startFrameAnimation(CGRect from, double duration) {
    if (duration <= 0 || from == frame_) {
        frameAnimation_.reset();
        return;
    }
    frameAnimation_ = Animation<CGRect>{from, frame_, now(), duration};
    animatingViews().insert(this);
    ensureFrameTimer();
    setScreenNeedsDisplay();
}

void UIView::animateFrame(CGRect frame, double seconds) {
    // The shown frame is read before the current track is dropped, so a new move during a
    // transition continues from where the view is.
    CGRect from = presentationFrame();
    frameAnimation_.reset();
    applyFrame(frame);
    startFrameAnimation(from, seconds);
}

void UIView::removeAllAnimations() {
    alphaAnimation_.reset();
    frameAnimation_.reset();
    // Leaving the set lets the frame timer stop on its next tick.
    animatingViews().erase(this);
    setScreenNeedsDisplay();
}

bool UIView::hasRunningAnimations() {
    double t = now();
    auto& views = animatingViews();
    for (auto it = views.begin(); it != views.end();) {
        UIView* v = *it;
        // The end test uses the same clock as progress, so any track pruned here has already shown
        // its end value.
        if (v->alphaAnimation_ && t >= v->alphaAnimation_->start + v->alphaAnimation_->duration) {
            v->alphaAnimation_.reset();
        }
        if (v->frameAnimation_ && t >= v->frameAnimation_->start + v->frameAnimation_->duration) {
            v->frameAnimation_.reset();
        }
        if (!v->alphaAnimation_ && !v->frameAnimation_) {
            // Erasing through the returned iterator keeps the walk valid.
            it = views.erase(it);
        } else {
            ++it;
        }
    }
    return !views.empty();
}

// What interface files may set on every view.
namespace {
// Each property name maps to the setter it calls; "tag" accepts any int.
const bool kNibProperties = UIRegisterNibProperties<UIView>({
    {"frame", [](UIView& view, const UINibValue& v) { view.setFrame(v.rect()); }},
    {"autoresizingMask",
     [](UIView& view, const UINibValue& v) { view.setAutoresizingMask(v.autoresizingMask()); }},
    {"hidden", [](UIView& view, const UINibValue& v) { view.setHidden(v.boolean()); }},
    {"alpha", [](UIView& view, const UINibValue& v) { view.setAlpha(v.fraction()); }},
    {"backgroundColor",
     [](UIView& view, const UINibValue& v) { view.setBackgroundColor(v.colour()); }},
    {"tag", [](UIView& view, const UINibValue& v) { view.setTag(v.integer(INT_MIN, INT_MAX)); }},
    {"userInteractionEnabled",
     [](UIView& view, const UINibValue& v) { view.setUserInteractionEnabled(v.boolean()); }},
    {"autoresizesSubviews",
     [](UIView& view, const UINibValue& v) { view.setAutoresizesSubviews(v.boolean()); }},
});
}  // namespace
