// Selection by taps and keys, deselection, the keyboard highlight kept in view, and the keys the
// table offers in each mode.

#include <gtest/gtest.h>

#include "TableTestSupport.h"

using namespace tabletest;

namespace {

class TableSelectionTest : public VirtualClockTest {};

// Looks at one character of line y. A selected row is drawn with a background colour, whereas the
// keyboard highlight uses reverse video.
bool hasBackground(const Canvas& canvas, int y) {
    return canvas.at(2, y).style.background.has_value();
}

TEST_F(TableSelectionTest, ATapSelectsTheRowUntilItIsDeselected) {
    TestSource source({titles(5)});
    auto table = makeTable(source);
    table->touchDown(pointInRow(*table, NSIndexPath(2, 0), 5));
    // The press and the release fall at different x positions on the same row and still count as a
    // tap on row 2. The data source hears of it, and the row becomes both selected and
    // highlighted.
    table->touchUp(pointInRow(*table, NSIndexPath(2, 0), 6));
    ASSERT_EQ(source.selected, std::vector<NSIndexPath>{NSIndexPath(2, 0)});
    EXPECT_EQ(table->indexPathForSelectedRow(), NSIndexPath(2, 0));
    EXPECT_EQ(table->highlightedRow(), NSIndexPath(2, 0));
    EXPECT_TRUE(table->cellForRowAtIndexPath(NSIndexPath(2, 0))->isSelected());
    EXPECT_TRUE(hasBackground(render(*table), 2));

    // Another row takes the selection.
    table->tapRowAtIndexPath(NSIndexPath(4, 0));
    EXPECT_EQ(table->indexPathForSelectedRow(), NSIndexPath(4, 0));
    EXPECT_FALSE(table->cellForRowAtIndexPath(NSIndexPath(2, 0))->isSelected());

    // Deselecting another row changes nothing; deselecting it ends the selection.
    table->deselectRowAtIndexPathAnimated(NSIndexPath(1, 0), false);
    EXPECT_EQ(table->indexPathForSelectedRow(), NSIndexPath(4, 0));
    table->deselectRowAtIndexPathAnimated(NSIndexPath(4, 0), false);
    EXPECT_EQ(table->indexPathForSelectedRow(), std::nullopt);
    EXPECT_FALSE(table->cellForRowAtIndexPath(NSIndexPath(4, 0))->isSelected());
    EXPECT_FALSE(hasBackground(render(*table), 4));
}

TEST_F(TableSelectionTest, ATouchThatEndsOnAnotherRowSelectsNothing) {
    TestSource source({titles(5)});
    auto table = makeTable(source);
    table->touchDown(pointInRow(*table, NSIndexPath(1, 0), 5));
    // Pressing on row 1 and releasing on row 3 selects neither row.
    table->touchUp(pointInRow(*table, NSIndexPath(3, 0), 5));
    EXPECT_TRUE(source.selected.empty());
    EXPECT_EQ(table->indexPathForSelectedRow(), std::nullopt);
}

TEST_F(TableSelectionTest, AnimatedDeselectionFadesOnTheRunLoopClock) {
    TestSource source({titles(3)});
    auto table = makeTable(source);
    table->tapRowAtIndexPath(NSIndexPath(1, 0));
    // The selected colour is captured so that the fade can be compared against its alpha.
    const RGBA selected = *render(*table).at(2, 1).style.background;
    table->deselectRowAtIndexPathAnimated(NSIndexPath(1, 0), true);
    EXPECT_EQ(table->indexPathForSelectedRow(), std::nullopt);
    // The selection state is cleared at once, but the colour fades on the virtual clock. Partway
    // through, the alpha is between zero and the selected value, and after 0.35 s in total the
    // background is gone.
    NSRunLoop::mainRunLoop().advance(0.15);
    auto halfway = render(*table).at(2, 1).style.background;
    ASSERT_TRUE(halfway.has_value());
    EXPECT_LT(halfway->a, selected.a);
    EXPECT_GT(halfway->a, 0.0f);
    NSRunLoop::mainRunLoop().advance(0.2);
    EXPECT_FALSE(hasBackground(render(*table), 1));
}

TEST_F(TableSelectionTest, SelectionStyleNoneShowsNoHighlightButStillSelects) {
    TestSource source({titles(3)});
    auto table = makeTable(source);
    table->cellForRowAtIndexPath(NSIndexPath(0, 0))
        ->setSelectionStyle(UITableViewCellSelectionStyleNone);
    // The tap still reaches the data source and selects row 0, but with this style the row is
    // drawn without a background.
    table->tapRowAtIndexPath(NSIndexPath(0, 0));
    EXPECT_EQ(source.selected.size(), 1u);
    EXPECT_EQ(table->indexPathForSelectedRow(), NSIndexPath(0, 0));
    EXPECT_FALSE(hasBackground(render(*table), 0));
    // Nor is there a fade to wait for.
    table->deselectRowAtIndexPathAnimated(NSIndexPath(0, 0), true);
    // With no background drawn, an animated deselection starts no animation.
    EXPECT_FALSE(UIView::hasRunningAnimations());
}

TEST_F(TableSelectionTest, AReusedCellDoesNotBringAFadingSelectionAlong) {
    TestSource source({titles(30)});
    auto table = makeTable(source, 40, 10);
    table->tapRowAtIndexPath(NSIndexPath(0, 0));
    table->deselectRowAtIndexPathAnimated(NSIndexPath(0, 0), true);
    table->setContentOffset(1);  // row 0's cell leaves and comes back as row 10
    Canvas canvas = render(*table);
    for (int y = 0; y < 10; ++y) {
        EXPECT_FALSE(hasBackground(canvas, y)) << y;
    }
}

TEST_F(TableSelectionTest, EditingModeSelectsOnlyWhenAllowed) {
    TestSource source({titles(3)});
    auto table = makeTable(source);
    table->setEditing(true);
    // In editing mode neither a tap nor Enter selects, unless
    // setAllowsSelectionDuringEditing(true) has been called.
    table->tapRowAtIndexPath(NSIndexPath(1, 0));
    table->keyPressed("Enter");
    EXPECT_TRUE(source.selected.empty());
    EXPECT_EQ(table->indexPathForSelectedRow(), std::nullopt);

    table->setAllowsSelectionDuringEditing(true);
    table->tapRowAtIndexPath(NSIndexPath(1, 0));
    EXPECT_EQ(source.selected, std::vector<NSIndexPath>{NSIndexPath(1, 0)});
}

TEST_F(TableSelectionTest, EnterAndSpaceTapTheHighlightedRow) {
    TestSource source({titles(5)});
    auto table = makeTable(source);
    // Loading the rows puts the highlight on the first row.
    table->visibleCells();
    EXPECT_EQ(table->highlightedRow(), NSIndexPath(0, 0));
    EXPECT_TRUE(table->keyPressed("Down"));
    EXPECT_TRUE(table->keyPressed("j"));
    EXPECT_TRUE(table->keyPressed("Enter"));
    EXPECT_TRUE(table->keyPressed("k"));
    // Down and j move the highlight to row 2, and Enter selects it. Then k moves it back to row 1,
    // and the space key selects that row. Each key that is used returns true.
    EXPECT_TRUE(table->keyPressed(" "));
    EXPECT_EQ(source.selected, (std::vector<NSIndexPath>{NSIndexPath(2, 0), NSIndexPath(1, 0)}));
    // Keys the table does not use go on to others.
    EXPECT_FALSE(table->keyPressed("a"));
    EXPECT_FALSE(table->keyPressed("Escape"));
}

TEST_F(TableSelectionTest, TheHighlightIsReverseVideoAndNotASelection) {
    TestSource source({titles(4)});
    auto table = makeTable(source);
    table->keyPressed("Down");
    Canvas canvas = render(*table);
    // The highlight covers the whole line, from column 0 to column 39, only on the highlighted
    // row. It has no background and is not a selection.
    EXPECT_TRUE(canvas.at(0, 1).style.reverse);
    EXPECT_TRUE(canvas.at(39, 1).style.reverse);
    EXPECT_FALSE(canvas.at(0, 0).style.reverse);
    EXPECT_FALSE(canvas.at(0, 1).style.background.has_value());
    EXPECT_EQ(table->indexPathForSelectedRow(), std::nullopt);
}

TEST_F(TableSelectionTest, TheHighlightIsKeptInView) {
    TestSource source({titles(100)});
    auto table = makeTable(source, 40, 10);
    auto header = std::make_shared<UIView>(CGRectMake(0, 0, 40, 2));
    auto footer = std::make_shared<UIView>(CGRectMake(0, 0, 40, 3));
    table->setTableHeaderView(header);
    table->setTableFooterView(footer);

    auto visible = [&](NSIndexPath p) {
        CGRect r = table->rectForRowAtIndexPath(p);
        // A row counts as visible when it lies wholly within the ten screen lines.
        return r.origin.y >= 0 && r.origin.y + r.size.height <= 10;
    };
    struct Step {
        const char* key;
        int row;
    };
    // PageUp and PageDown move ten rows, one screen of one-line rows: from 98 to 88 and 78, and
    // from 0 to 10 and 20.
    const Step steps[] = {{"Down", 1},      {"Down", 2},    {"End", 99}, {"Up", 98},
                          {"PageUp", 88},   {"PageUp", 78}, {"Home", 0}, {"PageDown", 10},
                          {"PageDown", 20}, {"k", 19},      {"j", 20}};
    for (const Step& step : steps) {
        table->keyPressed(step.key);
        ASSERT_EQ(table->highlightedRow(), NSIndexPath(step.row, 0)) << step.key;
        EXPECT_TRUE(visible(NSIndexPath(step.row, 0))) << step.key;
        EXPECT_TRUE(table->cellForRowAtIndexPath(NSIndexPath(step.row, 0))->isKeyboardHighlighted())
            << step.key;
    }
    // The first row brings the header into view, the last the footer.
    table->keyPressed("Home");
    EXPECT_EQ(table->contentOffset(), 0);
    table->keyPressed("End");
    // 2 + 100 + 3 − 10 = 95. This scroll shows the footer as well as row 99.
    EXPECT_EQ(table->contentOffset(), table->contentHeight() - 10);
    // Going down one row at a time scrolls one line at a time.
    table->keyPressed("Home");
    for (int i = 0; i < 8; ++i) {
        table->keyPressed("Down");
    }
    EXPECT_EQ(table->contentOffset(), 1);  // row 8 at line 2 + 8 = 10 ends at 11
}

TEST_F(TableSelectionTest, TheWheelScrollsWithoutMovingTheHighlight) {
    TestSource source({titles(50)});
    auto table = makeTable(source, 40, 10);
    // Three lines a notch, for rows of one line.
    EXPECT_TRUE(table->scrollWheel(3));
    // Three notches of three lines each give 9. The highlight stays on row 0 even though it is now
    // off screen.
    EXPECT_EQ(table->contentOffset(), 9);
    EXPECT_EQ(table->highlightedRow(), NSIndexPath(0, 0));
    table->scrollWheel(-10);
    EXPECT_EQ(table->contentOffset(), 0);
    table->scrollWheel(1000);
    // Scrolling is clamped to 0 at the top and to 50 − 10 = 40 at the bottom.
    EXPECT_EQ(table->contentOffset(), 40);
    // The next key brings the highlight back into view.
    table->keyPressed("Down");
    EXPECT_EQ(table->highlightedRow(), NSIndexPath(1, 0));
    // Row 1 lies above the screen, so the scroll goes only as far as putting it on the top line,
    // which is offset 1.
    EXPECT_EQ(table->contentOffset(), 1);
}

TEST_F(TableSelectionTest, TheHighlightCrossesSections) {
    TestSource source({titles(2, "A"), {}, titles(2, "B")});
    auto table = makeTable(source);
    table->keyPressed("Down");
    table->keyPressed("Down");
    // The second Down goes from row 1 of section 0 past the empty section to row 0 of section 2,
    // and Up comes back the same way.
    EXPECT_EQ(table->highlightedRow(), NSIndexPath(0, 2));
    table->keyPressed("End");
    EXPECT_EQ(table->highlightedRow(), NSIndexPath(1, 2));
    table->keyPressed("Up");
    table->keyPressed("Up");
    EXPECT_EQ(table->highlightedRow(), NSIndexPath(1, 0));
}

TEST_F(TableSelectionTest, ReloadKeepsTheHighlightOnARowThatStillExists) {
    TestSource source({titles(10)});
    auto table = makeTable(source);
    table->keyPressed("End");
    table->tapRowAtIndexPath(NSIndexPath(9, 0));
    source.sections[0].resize(4);
    table->reloadData();
    // The highlight was on row 9 and moves to row 3, the last row that remains, while the
    // selection of row 9 is dropped. With no rows left, there is no highlight.
    EXPECT_EQ(table->highlightedRow(), NSIndexPath(3, 0));
    EXPECT_EQ(table->indexPathForSelectedRow(), std::nullopt);
    source.sections[0].clear();
    table->reloadData();
    EXPECT_EQ(table->highlightedRow(), std::nullopt);
}

TEST_F(TableSelectionTest, KeyHintsFollowTheMode) {
    TestSource source({titles(3)});
    source.answersCommit = true;
    source.answersMove = true;
    auto table = makeTable(source);
    // Joins the table's hints into one string, as "keys what; " per hint, in the order the table
    // lists them.
    auto keys = [&] {
        std::vector<UIKeyHint> hints;
        table->collectKeyHints(hints);
        std::string all;
        for (const auto& h : hints) {
            all += h.keys + " " + h.what + "; ";
        }
        return all;
    };
    table->visibleCells();
    EXPECT_EQ(keys(), "↑↓ move; Enter select; d delete; PgUp/PgDn page; Home/End first/last; ");
    table->setEditing(true);
    // Editing drops "Enter select", because selection during editing is not allowed here, and adds
    // the row-move key.
    EXPECT_EQ(keys(), "↑↓ move; d delete; m move row; PgUp/PgDn page; Home/End first/last; ");
    table->keyPressed("m");
    // While a row is carried, only the carry keys are offered; after d, only the keys that confirm
    // or keep the Delete.
    EXPECT_EQ(keys(), "↑↓ carry; Enter/m drop; Esc put back; ");
    table->keyPressed("Escape");
    table->keyPressed("d");
    EXPECT_EQ(keys(), "Enter/d Delete; Esc keep; ");

    TestSource plain({titles(3)});
    table->setDataSource(&plain);
    table->setEditing(false);
    table->visibleCells();
    // A data source that does not answer commit or move gets no delete hint.
    EXPECT_EQ(keys(), "↑↓ move; Enter select; PgUp/PgDn page; Home/End first/last; ");
}

}  // namespace
