/*
 * Exercises the view core through the ToolkitTest fixture: subview bookkeeping, coordinate
 * conversion, hit testing, autoresizing and drawing onto a character canvas. Each test builds
 * views with viewAt and attaches them to the fixture's window wherever touches or drawing matter.
 * It then reads the results back through frame, hitTest, the canvas cell styles or rowText. Every
 * frame and expected rectangle is in whole columns and rows, since one cell is one character.
 */
#include <gtest/gtest.h>

#include "CoreTestSupport.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIView.h"

namespace {

// Builds a free-standing view with the given frame; it has no superview until some view adds it.
std::shared_ptr<UIView> viewAt(CGFloat x, CGFloat y, CGFloat w, CGFloat h) {
    return std::make_shared<UIView>(CGRectMake(x, y, w, h));
}

class ViewTree : public ToolkitTest {};

// Re-adding a view that the parent already holds moves it to the end of subviews, the front of the
// drawing order, without a second entry.
TEST_F(ViewTree, AddingAHeldSubviewAgainBringsItToTheFront) {
    auto parent = viewAt(0, 0, 10, 10);
    auto a = viewAt(0, 0, 5, 5);
    auto b = viewAt(0, 0, 5, 5);
    parent->addSubview(a);
    parent->addSubview(b);
    ASSERT_EQ(parent->subviews().back(), b);
    parent->addSubview(a);
    EXPECT_EQ(parent->subviews().size(), 2u);
    EXPECT_EQ(parent->subviews().back(), a);
    EXPECT_EQ(a->superview(), parent.get());
}

TEST_F(ViewTree, AViewMovesFromItsOldSuperviewAndRemovalWithoutOneDoesNothing) {
    auto first = viewAt(0, 0, 10, 10);
    auto second = viewAt(0, 0, 10, 10);
    auto child = viewAt(1, 1, 2, 2);
    first->addSubview(child);
    // Adding child to second takes it out of first, so a view is held by one superview at a time.
    second->addSubview(child);
    EXPECT_TRUE(first->subviews().empty());
    EXPECT_EQ(child->superview(), second.get());
    child->removeFromSuperview();
    EXPECT_EQ(child->superview(), nullptr);
    EXPECT_TRUE(second->subviews().empty());
    child->removeFromSuperview();  // none: nothing happens
    EXPECT_EQ(child->superview(), nullptr);
}

TEST_F(ViewTree, AViewCannotHoldItsOwnAncestor) {
    auto outer = viewAt(0, 0, 10, 10);
    auto inner = viewAt(0, 0, 5, 5);
    outer->addSubview(inner);
    // Both calls would close a loop: outer under its own child, and inner under itself. The
    // assertions expect neither to change the tree.
    inner->addSubview(outer);
    inner->addSubview(inner);
    EXPECT_EQ(outer->superview(), nullptr);
    EXPECT_TRUE(inner->subviews().empty());
}

TEST_F(ViewTree, ConvertsRectanglesBetweenViewsOfOneWindow) {
    auto host = viewAt(3, 21, 80, 2);
    auto other = viewAt(10, 5, 20, 4);
    auto inner = viewAt(2, 1, 5, 1);
    window(100, 30).addSubview(host);
    window().addSubview(other);
    other->addSubview(inner);
    // The ad host's own frame seen from its superview is its bounds.
    EXPECT_EQ(host->convertRectFromView(host->frame(), host->superview()), CGRectMake(0, 0, 80, 2));
    // inner sits at (2,1) inside other, which is at (10,5), so inner is at (12,6) in the window.
    // host's origin is (3,21), which gives (9,-15) in host's coordinates.
    EXPECT_EQ(inner->convertRectToView(CGRectMake(0, 0, 5, 1), host.get()),
              CGRectMake(12 - 3, 6 - 21, 5, 1));
    // A null view stands for the window, so the window point (12,6) maps to inner's origin.
    EXPECT_EQ(inner->convertPointFromView(CGPointMake(12, 6), nullptr), CGPointMake(0, 0));
}

// Two overlapping views in the window. front, added last, covers back over columns 5 to 14 and
// rows 1 to 3.
class HitTesting : public ToolkitTest {
  protected:
    void SetUp() override {
        ToolkitTest::SetUp();
        back = viewAt(0, 0, 20, 5);
        front = viewAt(5, 1, 10, 3);
        window().addSubview(back);
        window().addSubview(front);
    }
    std::shared_ptr<UIView> back;
    std::shared_ptr<UIView> front;
};

TEST_F(HitTesting, TheFrontmostViewUnderThePointTakesIt) {
    // (6,2) lies in both views and the later subview wins. (1,1) lies only in back. (30,8) lies in
    // neither, so the window itself answers.
    EXPECT_EQ(window().hitTest(CGPointMake(6, 2)), front.get());
    EXPECT_EQ(window().hitTest(CGPointMake(1, 1)), back.get());
    EXPECT_EQ(window().hitTest(CGPointMake(30, 8)), &window());
}

// One way to make a view invisible, with the name that its generated test case carries.
struct Invisibility {
    const char* name;
    void (*make)(UIView&);
};

class HiddenOrTransparent : public HitTesting,
                            public ::testing::WithParamInterface<Invisibility> {};

TEST_P(HiddenOrTransparent, ViewTakesNoTouchesAndIsNotDrawn) {
    front->setBackgroundColor(UIColor::colorWithRedGreenBlueAlpha(1, 0, 0, 1));
    auto label = std::make_shared<UILabel>(CGRectMake(0, 0, 10, 1));
    label->setText("front");
    front->addSubview(label);
    // The label's text is on screen before the change, so its later absence comes from the change
    // alone.
    ASSERT_NE(screen().find("front"), std::string::npos);
    GetParam().make(*front);
    EXPECT_EQ(window().hitTest(CGPointMake(6, 2)), back.get());
    EXPECT_EQ(screen().find("front"), std::string::npos);
    // back has no background colour, so an empty background at (6,2) shows that front's red fill
    // was not drawn.
    EXPECT_FALSE(canvas().at(6, 2).style.background.has_value());
}

// The alpha cases bracket a threshold: 0.0099 counts as invisible here, while 0.01 in the test
// below still takes touches.
INSTANTIATE_TEST_SUITE_P(
    Views, HiddenOrTransparent,
    ::testing::Values(Invisibility{"hidden", [](UIView& v) { v.setHidden(true); }},
                      Invisibility{"alphaZero", [](UIView& v) { v.setAlpha(0.0); }},
                      Invisibility{"alphaJustBelowOnePercent",
                                   [](UIView& v) { v.setAlpha(0.0099); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HitTesting, AViewAtOnePercentStillTakesTouches) {
    front->setAlpha(0.01);
    EXPECT_EQ(window().hitTest(CGPointMake(6, 2)), front.get());
}

TEST_F(HitTesting, UserInteractionOffPassesTouchesToWhatLiesBehind) {
    // Turning interaction off lets the touch fall through to back even though front is visible and
    // in front.
    front->setUserInteractionEnabled(false);
    EXPECT_EQ(window().hitTest(CGPointMake(6, 2)), back.get());
}

TEST_F(ViewTree, AutoresizingSharesAChangeAmongTheFlexibleParts) {
    auto parent = viewAt(0, 0, 80, 20);
    auto fixed = viewAt(2, 2, 10, 2);
    auto wide = viewAt(0, 0, 80, 2);
    wide->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    auto bottom = viewAt(0, 18, 80, 2);
    bottom->setAutoresizingMask(UIViewAutoresizingFlexibleWidth |
                                UIViewAutoresizingFlexibleTopMargin);
    auto fill = viewAt(0, 2, 80, 16);
    fill->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    auto centred = viewAt(30, 0, 20, 1);
    centred->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin |
                                 UIViewAutoresizingFlexibleRightMargin);
    for (auto& v : {fixed, wide, bottom, fill, centred}) {
        parent->addSubview(v);
    }
    // The parent grows by 20 columns and 10 rows. wide gains the 20 columns (80 to 100). bottom's
    // top margin takes the 10 rows (y 18 to 28). fill's height takes them instead (16 to 26).
    // centred splits 20 between its two margins, so x moves from 30 to 40. fixed has no mask and
    // stays put.
    parent->setFrame(CGRectMake(0, 0, 100, 30));
    EXPECT_EQ(fixed->frame(), CGRectMake(2, 2, 10, 2));
    EXPECT_EQ(wide->frame(), CGRectMake(0, 0, 100, 2));
    EXPECT_EQ(bottom->frame(), CGRectMake(0, 28, 100, 2));
    EXPECT_EQ(fill->frame(), CGRectMake(0, 2, 100, 26));
    EXPECT_EQ(centred->frame(), CGRectMake(40, 0, 20, 1));
}

TEST_F(ViewTree, AWindowResizeLaysTheViewsOutAgain) {
    auto bar = viewAt(0, 8, 40, 1);
    bar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
    window(40, 9).addSubview(bar);
    UIEvent resize;
    resize.type = UIEvent::Type::resize;
    resize.width = 60;
    resize.height = 15;  // the bottom line of keys takes one
    window().sendEvent(resize);
    // The window is one row shorter than the terminal (15 to 14), since the key line takes the
    // last row. bar's flexible top margin takes the 5 added rows (y 8 to 13), and its width
    // follows 40 to 60.
    EXPECT_EQ(window().frame(), CGRectMake(0, 0, 60, 14));
    EXPECT_EQ(bar->frame(), CGRectMake(0, 13, 60, 1));
    EXPECT_EQ(canvas().height(), 15);
}

class Drawing : public ToolkitTest {};

TEST_F(Drawing, TranslucentFillsBlendOverWhatLiesBeneath) {
    auto base = viewAt(0, 0, 4, 1);
    base->setBackgroundColor(UIColor::colorWithRedGreenBlueAlpha(0, 0, 1, 1));
    auto glass = viewAt(1, 0, 2, 1);
    glass->setBackgroundColor(UIColor::colorWithRedGreenBlueAlpha(1, 0, 0, 0.5));
    window(10, 3).addSubview(base);
    base->addSubview(glass);
    Canvas c = canvas();
    EXPECT_EQ(c.at(0, 0).style.background, (RGBA{0, 0, 1, 1}));
    // Half-alpha red over opaque blue mixes half of each: (0.5, 0, 0.5, 1).
    EXPECT_EQ(c.at(1, 0).style.background, (RGBA{0.5f, 0, 0.5f, 1}));
    glass->setAlpha(0.5);  // the view's alpha multiplies the colour's
    c = canvas();
    // View alpha 0.5 times colour alpha 0.5 gives 0.25 red over 0.75 blue.
    EXPECT_EQ(c.at(2, 0).style.background, (RGBA{0.25f, 0, 0.75f, 1}));
    // Over the terminal's own background the colour keeps its alpha for the screen to blend.
    base->setBackgroundColor(nullptr);
    c = canvas();
    EXPECT_EQ(c.at(1, 0).style.background, (RGBA{1, 0, 0, 0.25f}));
}

TEST_F(Drawing, OpaqueFillsCoverTextAndSubviewsAreClippedToTheirSuperview) {
    auto label = std::make_shared<UILabel>(CGRectMake(0, 0, 20, 1));
    label->setText("underneath");
    window(20, 3).addSubview(label);
    auto cover = viewAt(0, 0, 5, 1);
    cover->setBackgroundColor(UIColor::blackColor());
    window().addSubview(cover);
    auto inside = std::make_shared<UILabel>(CGRectMake(3, 0, 10, 1));
    inside->setText("clipped");
    cover->addSubview(inside);
    // cover's black fill blanks columns 0 to 4 of underneath. inside starts at cover's column 3
    // but is cut to cover's 5 columns, so only cl shows. Columns 5 to 9 still show neath.
    EXPECT_EQ(canvas().rowText(0), "   clneath");
}

// Frames come from interface files, so any finite size can reach drawing and touches: a size far
// beyond the screen is clipped to it like any other, never wrapped round to a wrong cell.
TEST_F(Drawing, FramesFarBeyondTheScreenAreClippedNotWrapped) {
    window(20, 4);
    struct Case {
        CGRect frame;
        const char* row1;
    };
    // Widths of 1e300 and 3e9 lie far beyond a 32-bit int. The first two cases start at column 2
    // and show the text; the last two lie wholly off screen and leave row 1 empty.
    for (const Case& c :
         {Case{CGRectMake(2, 1, 1e300, 1), "  huge"}, Case{CGRectMake(2, 1, 3e9, 1), "  huge"},
          Case{CGRectMake(-1e300, 1, 1e300, 1), ""}, Case{CGRectMake(1e300, 1, 5, 1), ""}}) {
        auto label = std::make_shared<UILabel>(c.frame);
        label->setText("huge");
        label->setTextAlignment(UITextAlignmentLeft);
        window().addSubview(label);
        // Streaming origin and width identifies which case failed.
        EXPECT_EQ(canvas().rowText(1), c.row1) << c.frame.origin.x << " " << c.frame.size.width;
        // Removing each label leaves row 1 empty again for the next case.
        label->removeFromSuperview();
    }
}

TEST_F(Drawing, LabelsAlignTruncateAndWrap) {
    auto label = std::make_shared<UILabel>(CGRectMake(0, 0, 10, 1));
    window(10, 4).addSubview(label);
    label->setText("right");
    label->setTextAlignment(UITextAlignmentRight);
    EXPECT_EQ(canvas().rowText(0), "     right");
    label->setTextAlignment(UITextAlignmentCenter);
    // Centred in 10 columns, the 5-letter word gets (10-5)/2 = 2 leading columns. rowText carries
    // no trailing blanks, as the left-aligned cases show too.
    EXPECT_EQ(canvas().rowText(0), "  right");
    label->setText("much too long for it");
    // The 20-character text is cut to 9 characters plus an ellipsis to fit 10 columns.
    EXPECT_EQ(canvas().rowText(0), "much too …");
    label->setFrame(CGRectMake(0, 0, 10, 2));
    // Zero lines with a 2-row frame wraps at spaces and puts the ellipsis at the end of the last
    // row that fits.
    label->setNumberOfLines(0);
    label->setTextAlignment(UITextAlignmentLeft);
    EXPECT_EQ(canvas().rowText(0), "much too");
    EXPECT_EQ(canvas().rowText(1), "long for …");
}

}  // namespace
