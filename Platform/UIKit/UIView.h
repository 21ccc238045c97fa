#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/UIKit/CGGeometry.h"
#include "Platform/UIKit/Canvas.h"
#include "Platform/UIKit/UIColor.h"
#include "Platform/UIKit/UIKeyHint.h"
#include "Platform/UIKit/UIResponder.h"

class UIWindow;
class UIViewController;

enum UIViewAutoresizing : uint32_t {
    UIViewAutoresizingNone = 0,
    UIViewAutoresizingFlexibleLeftMargin = 1 << 0,
    UIViewAutoresizingFlexibleWidth = 1 << 1,
    UIViewAutoresizingFlexibleRightMargin = 1 << 2,
    UIViewAutoresizingFlexibleTopMargin = 1 << 3,
    UIViewAutoresizingFlexibleHeight = 1 << 4,
    UIViewAutoresizingFlexibleBottomMargin = 1 << 5,
};

// Where a view draws: its own (0, 0) on the canvas, the cells it may touch, and the opacity that
// it and its superviews add up to. Coordinates given to the helpers are the view's own.
struct UIDrawContext {
    Canvas& canvas;
    int originX = 0;
    int originY = 0;
    CanvasRect clip;
    CGFloat alpha = 1.0;

    // Fills the cells of `rect` with the colour, blended by its alpha and the context's over
    // what lies beneath.
    void fill(CGRect rect, const RGBA& colour) const;
    // One line of text at (x, y), at most `maxWidth` cells (negative: to the clip's edge), cut
    // with "…" when it does not fit; control characters drawn as visible replacements. Colours in
    // the style are blended by the context's alpha. Returns the cells drawn.
    int drawText(int x, int y, std::string_view text, const CellStyle& style,
                 int maxWidth = -1) const;
};

// One animated property of a view: from and to over a duration that starts on the run loop's
// clock.
template <class T>
struct UIViewAnimationTrack {
    T from{};
    T to{};
    double start = 0;
    double duration = 0;
};

// A rectangle of the screen, in cells, with subviews in front of it. Held through
// std::shared_ptr: a superview holds its subviews; the back reference to the superview does not
// own.
class UIView : public UIResponder {
  public:
    UIView();
    explicit UIView(CGRect frame);
    ~UIView() override;

    CGRect frame() const { return frame_; }
    virtual void setFrame(CGRect frame);
    CGRect bounds() const;
    CGPoint center() const;

    UIView* superview() const { return superview_; }
    const std::vector<std::shared_ptr<UIView>>& subviews() const { return subviews_; }
    // Adding a view that is already a subview brings it to the front; a view held by another
    // superview moves here.
    void addSubview(std::shared_ptr<UIView> view);
    void insertSubviewAtIndex(std::shared_ptr<UIView> view, size_t index);
    void bringSubviewToFront(const std::shared_ptr<UIView>& view);
    // Nothing happens when the view has no superview.
    void removeFromSuperview();
    bool isDescendantOfView(const UIView* view) const;
    UIWindow* window() const;
    // In a window, not hidden, and with it and its superviews at alpha 0.01 or more as shown now:
    // what a user can see and tap (clipping aside).
    bool isVisibleInWindow() const;

    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden);
    // The model value: what the view will show once its animations end.
    CGFloat alpha() const { return alpha_; }
    void setAlpha(CGFloat alpha);
    // What is on screen at the run loop's current time, mid-animation included.
    CGFloat presentationAlpha() const;
    CGRect presentationFrame() const;

    std::shared_ptr<UIColor> backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(std::shared_ptr<UIColor> colour);

    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }

    uint32_t autoresizingMask() const { return autoresizingMask_; }
    void setAutoresizingMask(uint32_t mask) { autoresizingMask_ = mask; }
    bool autoresizesSubviews() const { return autoresizesSubviews_; }
    void setAutoresizesSubviews(bool on) { autoresizesSubviews_ = on; }
    // Lays out the subviews after the bounds changed. A change of size first applies the
    // autoresizing masks of the subviews (when autoresizesSubviews is on), then calls this; the
    // default does nothing more.
    virtual void layoutSubviews();
    // The size the view would take to show all of its content within `size`; by default the
    // size it has.
    virtual CGSize sizeThatFits(CGSize size) const;
    // Asks for layoutSubviews before the next drawing; layoutIfNeeded does it now.
    void setNeedsLayout();
    void layoutIfNeeded();
    // Tells the screen that something it shows changed, so that the next pass of the run loop
    // draws it again.
    void setNeedsDisplay();
    static void setScreenNeedsDisplay();
    // True once since the last call when something asked for a redraw.
    static bool takeScreenNeedsDisplay();

    // Geometry between views of one window (or of one tree, when not in a window). A null view
    // means the window.
    CGRect convertRectFromView(CGRect rect, const UIView* view) const;
    CGRect convertRectToView(CGRect rect, const UIView* view) const;
    CGPoint convertPointFromView(CGPoint point, const UIView* view) const;
    CGPoint convertPointToView(CGPoint point, const UIView* view) const;

    // The deepest visible view under a point given in this view's coordinates; hidden views,
    // views with alpha below 0.01 and views with user interaction off take no touches.
    virtual UIView* hitTest(CGPoint point);
    virtual bool pointInside(CGPoint point) const;
    bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
    void setUserInteractionEnabled(bool on) { userInteractionEnabled_ = on; }

    // Touches at points in this view's coordinates. A touch goes to the view hit; what a view does
    // not handle (returns false from touchDown) goes to its superview.
    virtual bool touchDown(CGPoint point);
    virtual void touchMove(CGPoint point);
    virtual void touchUp(CGPoint point);
    // The mouse wheel over the view: lines, positive downwards. Unhandled: the superview's turn.
    virtual bool scrollWheel(int delta);

    // Draws the view's own content (not its subviews) in its own coordinates. The default fills
    // the background colour.
    virtual void drawRect(const UIDrawContext& context);
    // Composites this view and its subviews as shown now (presentation frame and alpha): `origin`
    // is where the superview's (0, 0) lies on the canvas, `clip` the cells the superview allows
    // and `parentAlpha` the opacity of the superviews. Hidden and nearly transparent views (alpha
    // below 0.01) draw nothing; every view is clipped to its bounds.
    void drawInto(Canvas& canvas, CGPoint origin, const CanvasRect& clip, CGFloat parentAlpha);

    // Keys that work while this view is on screen, for the bottom line and the help.
    virtual void collectKeyHints(std::vector<UIKeyHint>& hints) const;

    UIResponder* nextResponder() const override;

    // Animation blocks. Changes of alpha and frame made between begin and commit move from the
    // value shown at that moment to the new value over the duration (0.2 seconds unless set),
    // evenly, on the run loop's clock. The model value (alpha(), frame()) is the new one at once.
    // Blocks nest; the changes are made when the outermost block commits.
    static void beginAnimationsContext(std::string_view animationID, void* context);
    static void setAnimationDuration(double seconds);
    static void commitAnimations();
    // True while some view is animating (the screen keeps redrawing until none is).
    static bool hasRunningAnimations();
    // Ends every animation of this view at its model value.
    void removeAllAnimations();
    // Moves the frame to `frame` over `seconds` outside any block (navigation transitions).
    void animateFrame(CGRect frame, double seconds);

    // Set by a view controller on its root view.
    void setViewController(UIViewController* controller) { viewController_ = controller; }
    UIViewController* viewController() const { return viewController_; }

  protected:
    virtual void didMoveToWindow() {}
    virtual void didMoveToSuperview() {}

  private:
    // Defined outside the class: clang 14 cannot generate code for a member template with
    // default member initializers held in a std::optional member.
    template <class T>
    using Animation = UIViewAnimationTrack<T>;
    void startAlphaAnimation(CGFloat from, double duration);
    void startFrameAnimation(CGRect from, double duration);
    void applyFrame(CGRect frame);
    void autoresizeSubviews(CGSize oldSize);
    void setSuperview(UIView* superview);
    void notifyMovedToWindow();
    // Where the view's (0, 0) lies in its window (or the root of its tree), in model frames.
    CGPoint originInRoot() const;

    CGRect frame_{};
    std::optional<Animation<CGFloat>> alphaAnimation_;
    std::optional<Animation<CGRect>> frameAnimation_;
    bool needsLayout_ = false;
    UIView* superview_ = nullptr;
    std::vector<std::shared_ptr<UIView>> subviews_;
    bool hidden_ = false;
    CGFloat alpha_ = 1.0;
    std::shared_ptr<UIColor> backgroundColor_;
    int tag_ = 0;
    uint32_t autoresizingMask_ = UIViewAutoresizingNone;
    bool autoresizesSubviews_ = true;
    bool userInteractionEnabled_ = true;
    UIViewController* viewController_ = nullptr;
};
