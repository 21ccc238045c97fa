/*
 * Checks UIView's block animations on the run loop's virtual clock. A change made between
 * beginAnimationsContext and commitAnimations sets the model value at once, while the presentation
 * value moves linearly over the duration. A frame timer drives the motion and exists only while
 * something animates. The tests cover starting from the shown value, a plain set that ends the
 * animation, a late or default duration, frames and hit testing, nested blocks, and a view freed
 * mid-animation.
 */
#include <gtest/gtest.h>

#include "CoreTestSupport.h"
#include "Platform/UIKit/UIView.h"

namespace {

// Each test gets a 10x1 view at the window's origin, so frames and hit points stay small whole
// numbers.
class Animation : public ToolkitTest {
  protected:
    void SetUp() override {
        ToolkitTest::SetUp();
        view = std::make_shared<UIView>(CGRectMake(0, 0, 10, 1));
        window().addSubview(view);
    }
    // The duration is set before the change here, but another test shows that order is not
    // required.
    void fadeTo(CGFloat alpha, double seconds) {
        UIView::beginAnimationsContext("", nullptr);
        UIView::setAnimationDuration(seconds);
        view->setAlpha(alpha);
        UIView::commitAnimations();
    }
    std::shared_ptr<UIView> view;
};

TEST_F(Animation, AlphaMovesEvenlyOnTheRunLoopClockWhileTheModelIsAtOnceTheNewValue) {
    view->setAlpha(0.0);
    fadeTo(1.0, 0.5);
    EXPECT_DOUBLE_EQ(view->alpha(), 1.0);
    struct {
        double after;
        double shown;
    } const steps[] = {{0.0, 0.0}, {0.1, 0.2}, {0.15, 0.5}, {0.2, 0.9}, {0.05, 1.0}, {1.0, 1.0}};
    for (const auto& step : steps) {
        advance(step.after);
        EXPECT_NEAR(view->presentationAlpha(), step.shown, 1e-9)
            << "at " << NSRunLoop::mainRunLoop().now();
    }
    EXPECT_FALSE(UIView::hasRunningAnimations());
}

TEST_F(Animation, ANewAnimationStartsFromTheValueShownAtThatMoment) {
    view->setAlpha(0.0);
    fadeTo(1.0, 0.5);
    advance(0.25);  // half way in: 0.5 shown
    // The second fade starts from the shown 0.5, not the model's 1.0. After another 0.25 s of its
    // 0.5 s it is halfway to 0, at 0.25.
    fadeTo(0.0, 0.5);
    EXPECT_NEAR(view->presentationAlpha(), 0.5, 1e-9);
    advance(0.25);
    EXPECT_NEAR(view->presentationAlpha(), 0.25, 1e-9);
    advance(0.25);
    EXPECT_DOUBLE_EQ(view->presentationAlpha(), 0.0);
}

TEST_F(Animation, ASetOutsideABlockEndsTheAnimationAtOnce) {
    view->setAlpha(0.0);
    fadeTo(1.0, 0.5);
    advance(0.1);
    // A set with no block open replaces the running animation: the shown value jumps to 0.3 and
    // nothing is left running.
    view->setAlpha(0.3);
    EXPECT_DOUBLE_EQ(view->presentationAlpha(), 0.3);
    EXPECT_FALSE(UIView::hasRunningAnimations());
}

TEST_F(Animation, TheDurationMayComeAfterTheChangeAndTheDefaultIsAFifthOfASecond) {
    view->setAlpha(0.0);
    UIView::beginAnimationsContext("late", nullptr);
    view->setAlpha(1.0);
    UIView::setAnimationDuration(1.0);
    UIView::commitAnimations();
    // The one-second duration given after the change still applies, so 0.5 s in the alpha is 0.5.
    advance(0.5);
    EXPECT_NEAR(view->presentationAlpha(), 0.5, 1e-9);
    advance(0.5);
    UIView::beginAnimationsContext("default", nullptr);
    view->setAlpha(0.0);
    UIView::commitAnimations();
    // With no duration the fade takes 0.2 s, so after 0.1 s the shown alpha is halfway from 1 to
    // 0.
    advance(0.1);
    EXPECT_NEAR(view->presentationAlpha(), 0.5, 1e-9);
}

TEST_F(Animation, FramesMoveAndTwoChangesInOneBlockStartFromTheFirst) {
    UIView::beginAnimationsContext("", nullptr);
    UIView::setAnimationDuration(1.0);
    view->setFrame(CGRectMake(10, 0, 10, 1));
    view->setFrame(CGRectMake(20, 0, 10, 1));
    UIView::commitAnimations();
    EXPECT_EQ(view->frame(), CGRectMake(20, 0, 10, 1));
    // The animation runs from the frame before the block (x 0) to the last one set (x 20), and x
    // 10 is never shown. A quarter of the way is x 5.
    advance(0.25);
    EXPECT_EQ(view->presentationFrame(), CGRectMake(5, 0, 10, 1));
    // What is drawn and what is touched is where the view is shown.
    EXPECT_EQ(window().hitTest(CGPointMake(6, 0)), view.get());
    advance(0.75);
    EXPECT_EQ(view->presentationFrame(), CGRectMake(20, 0, 10, 1));
}

TEST_F(Animation, NestedBlocksStartTogetherWhenTheOutermostCommits) {
    auto other = std::make_shared<UIView>(CGRectMake(0, 1, 10, 1));
    window().addSubview(other);
    view->setAlpha(0.0);
    other->setAlpha(0.0);
    UIView::beginAnimationsContext("outer", nullptr);
    UIView::setAnimationDuration(1.0);
    view->setAlpha(1.0);
    UIView::beginAnimationsContext("inner", nullptr);
    UIView::setAnimationDuration(0.5);
    other->setAlpha(1.0);
    UIView::commitAnimations();
    EXPECT_FALSE(UIView::hasRunningAnimations());  // the outer block is still open
    UIView::commitAnimations();
    EXPECT_TRUE(UIView::hasRunningAnimations());
    advance(0.25);
    // Each block keeps its own duration, and both are timed from the outer commit: view is at 0.25
    // of 1 s, other at 0.25 of 0.5 s.
    EXPECT_NEAR(view->presentationAlpha(), 0.25, 1e-9);
    EXPECT_NEAR(other->presentationAlpha(), 0.5, 1e-9);
}

TEST_F(Animation, TheFrameTimerRunsOnlyWhileSomethingAnimates) {
    NSRunLoop& loop = NSRunLoop::mainRunLoop();
    EXPECT_EQ(loop.scheduledTimerCount(), 0u);
    view->setAlpha(0.0);
    fadeTo(1.0, 0.3);
    // One timer serves the running fade. At 0.4 s the 0.3 s fade has ended and the timer is gone.
    EXPECT_EQ(loop.scheduledTimerCount(), 1u);
    advance(0.2);
    EXPECT_TRUE(UIView::hasRunningAnimations());
    advance(0.2);
    EXPECT_EQ(loop.scheduledTimerCount(), 0u);  // idle: nothing wakes the loop
}

TEST_F(Animation, AViewThatGoesMidAnimationLeavesNothingBehind) {
    view->setAlpha(0.0);
    fadeTo(1.0, 0.5);
    view->removeFromSuperview();
    view.reset();
    EXPECT_FALSE(UIView::hasRunningAnimations());
    // The clock moves past the fade's end after the view is freed, and this must return without
    // touching that view.
    advance(1.0);
}

}  // namespace
