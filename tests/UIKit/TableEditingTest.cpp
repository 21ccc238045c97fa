// Editing mode, the delete flow (delete control, swipe, Delete button, keys), the row-count check
// of deleteRows and the deleted row sliding out on the run loop's clock.

#include <gtest/gtest.h>

#include <cmath>

#include "TableTestSupport.h"

using namespace tabletest;

namespace {

class TableEditingTest : public VirtualClockTest {};

// Pairs a cell's two control flags so that a case can name both at once.
struct Controls {
    bool deleteControl;
    bool reorderControl;
};

// NSIndexPath takes the row first, then the section. The cell is dereferenced unchecked, so the
// row must be one the table shows.
Controls controlsOf(const UITableView& table, int row) {
    auto cell = table.cellForRowAtIndexPath(NSIndexPath(row, 0));
    return {cell->showsDeleteControl(), cell->showsReorderControl()};
}

// A row shows the delete control only when the data source answers the commit and canEdit allows
// the row. It shows the reorder control only when the source answers the move and canMove allows
// the row. Neither control shows outside editing mode.
TEST_F(TableEditingTest, ControlsShowOnlyInEditingModeOnRowsThatAllowThem) {
    struct Case {
        const char* name;
        bool answersCommit;
        bool answersMove;
        Controls row0;  // row 0 may be edited and moved
        Controls row1;  // row 1 may be neither
    };
    const Case cases[] = {
        {"both answered", true, true, {true, true}, {false, false}},
        {"no move answered", true, false, {true, false}, {false, false}},
        {"no commit answered", false, true, {false, true}, {false, false}},
        {"nothing answered", false, false, {false, false}, {false, false}},
    };
    for (const Case& c : cases) {
        // One section of three rows; row 1 is the row refused by both predicates below.
        TestSource source({titles(3)});
        source.answersCommit = c.answersCommit;
        source.answersMove = c.answersMove;
        source.canEdit = [](NSIndexPath p) { return p.row() != 1; };
        source.canMove = [](NSIndexPath p) { return p.row() != 1; };
        auto table = makeTable(source);
        EXPECT_FALSE(table->isEditing());
        EXPECT_FALSE(controlsOf(*table, 0).deleteControl) << c.name;
        EXPECT_FALSE(controlsOf(*table, 0).reorderControl) << c.name;
        table->setEditing(true);
        EXPECT_TRUE(table->isEditing());
        EXPECT_EQ(controlsOf(*table, 0).deleteControl, c.row0.deleteControl) << c.name;
        EXPECT_EQ(controlsOf(*table, 0).reorderControl, c.row0.reorderControl) << c.name;
        EXPECT_EQ(controlsOf(*table, 1).deleteControl, c.row1.deleteControl) << c.name;
        EXPECT_EQ(controlsOf(*table, 1).reorderControl, c.row1.reorderControl) << c.name;
        // Editing the table also puts each of its cells into editing mode, and leaving editing
        // mode takes them out again.
        EXPECT_TRUE(table->cellForRowAtIndexPath(NSIndexPath(0, 0))->isEditing());
        table->setEditing(false);
        EXPECT_FALSE(controlsOf(*table, 0).deleteControl) << c.name;
        EXPECT_FALSE(table->cellForRowAtIndexPath(NSIndexPath(0, 0))->isEditing());
    }
}

TEST_F(TableEditingTest, ControlsAreDrawnAndTheContentMakesRoomForThem) {
    TestSource source(oneSection({"Milk", "Bread"}));
    source.answersCommit = true;
    source.answersMove = true;
    // Twenty columns by four lines, with move and commit both answered so that both controls
    // appear when editing.
    auto table = makeTable(source, 20, 4);
    table->cellForRowAtIndexPath(NSIndexPath(0, 0))
        ->setAccessoryType(UITableViewCellAccessoryCheckmark);
    Canvas normal = render(*table);
    // Outside editing the title takes columns 1–4, dots take 6–16 and the mark stands at 18.
    EXPECT_EQ(normal.rowText(0), " Milk ··········· ✓");
    table->setEditing(true);
    Canvas editing = render(*table);
    // In editing mode ⊖ fills columns 0–1 and the title moves to column 3. The mark moves to 16
    // and ≡ stands at 18, so only seven dots remain.
    EXPECT_EQ(editing.rowText(0), "⊖  Milk ······· ✓ ≡");
    EXPECT_EQ(editing.rowText(1), "⊖  Bread          ≡");
}

// A tap on the delete control only reveals the Delete button. The commit comes from a second tap
// inside the button, and the row count drops because that commit removes the row.
TEST_F(TableEditingTest, DeleteControlThenDeleteButtonCommitsTheDelete) {
    TestSource source(oneSection({"a", "b", "c"}));
    source.answersCommit = true;
    auto table = makeTable(source, 20, 5);
    table->setEditing(true);
    // A tap on the delete control reveals the Delete button.
    table->touchDown(pointInRow(*table, NSIndexPath(1, 0), 0));
    table->touchUp(pointInRow(*table, NSIndexPath(1, 0), 0));
    EXPECT_EQ(table->rowShowingDeleteButton(), NSIndexPath(1, 0));
    EXPECT_TRUE(source.committed.empty());
    // With no move answered there is no ≡. The button fills columns 12–19 and covers the rest of
    // the row.
    EXPECT_EQ(render(*table).rowText(1), "⊖  b         Delete");
    // A tap on Delete commits the delete style for that row.
    table->touchDown(pointInRow(*table, NSIndexPath(1, 0), 15));
    table->touchUp(pointInRow(*table, NSIndexPath(1, 0), 15));
    EXPECT_EQ(source.committed, std::vector<NSIndexPath>{NSIndexPath(1, 0)});
    EXPECT_EQ(source.committedStyles,
              std::vector<UITableViewCellEditingStyle>{UITableViewCellEditingStyleDelete});
    EXPECT_EQ(table->rowShowingDeleteButton(), std::nullopt);
    EXPECT_EQ(table->numberOfRowsInSection(0), 2);
}

// Even with selection allowed during editing, a tap on another row while a Delete button shows
// only hides the button: nothing is selected and nothing is committed.
TEST_F(TableEditingTest, ATapElsewhereOnlyTakesTheDeleteButtonAway) {
    TestSource source(oneSection({"a", "b", "c"}));
    source.answersCommit = true;
    auto table = makeTable(source, 20, 5);
    table->setEditing(true);
    table->setAllowsSelectionDuringEditing(true);
    table->revealDeleteButtonForRowAtIndexPath(NSIndexPath(0, 0));
    table->touchDown(pointInRow(*table, NSIndexPath(2, 0), 5));
    table->touchUp(pointInRow(*table, NSIndexPath(2, 0), 5));
    EXPECT_EQ(table->rowShowingDeleteButton(), std::nullopt);
    EXPECT_TRUE(source.selected.empty());
    EXPECT_TRUE(source.committed.empty());
}

// A leftward drag from column 15 to column 4 is a swipe. It reveals Delete on its row only outside
// editing mode, and only when the source answers the commit. It never selects the row.
TEST_F(TableEditingTest, ASwipeRevealsDeleteOnlyOutsideEditingAndWhenTheCommitIsAnswered) {
    for (bool answers : {false, true}) {
        TestSource source(oneSection({"a", "b", "c"}));
        source.answersCommit = answers;
        auto table = makeTable(source, 20, 5);
        table->touchDown(pointInRow(*table, NSIndexPath(2, 0), 15));
        table->touchMove(pointInRow(*table, NSIndexPath(2, 0), 12));
        table->touchMove(pointInRow(*table, NSIndexPath(2, 0), 6));
        table->touchUp(pointInRow(*table, NSIndexPath(2, 0), 4));
        EXPECT_TRUE(source.selected.empty()) << "a swipe is not a tap";
        // Without the commit answered there is no button to tap, so the rest of the pass is
        // skipped.
        if (!answers) {
            EXPECT_EQ(table->rowShowingDeleteButton(), std::nullopt);
            continue;
        }
        EXPECT_EQ(table->rowShowingDeleteButton(), NSIndexPath(2, 0));
        EXPECT_TRUE(source.committed.empty());
        // Column 19 is the button's last column.
        table->touchDown(pointInRow(*table, NSIndexPath(2, 0), 19));
        table->touchUp(pointInRow(*table, NSIndexPath(2, 0), 19));
        EXPECT_EQ(source.committed, std::vector<NSIndexPath>{NSIndexPath(2, 0)});
    }
    // A short drag is still a tap; in editing mode a drag does not swipe.
    TestSource source(oneSection({"a", "b"}));
    source.answersCommit = true;
    auto table = makeTable(source, 20, 5);
    // A one-column drag still counts as a tap and selects the row.
    table->touchDown(pointInRow(*table, NSIndexPath(0, 0), 10));
    table->touchUp(pointInRow(*table, NSIndexPath(0, 0), 9));
    EXPECT_EQ(source.selected.size(), 1u);
    table->setEditing(true);
    // A ten-column drag in editing mode neither swipes nor reveals anything.
    table->touchDown(pointInRow(*table, NSIndexPath(0, 0), 15));
    table->touchUp(pointInRow(*table, NSIndexPath(0, 0), 5));
    EXPECT_EQ(table->rowShowingDeleteButton(), std::nullopt);
}

TEST_F(TableEditingTest, DeleteKeysFollowTheKeyTable) {
    struct Case {
        const char* name;
        bool editing;
        std::vector<std::string> keys;
        std::optional<NSIndexPath> showing;  // the Delete button afterwards
        size_t commits;
    };
    // The highlight starts on row 0. "d" or Delete reveals the button on the highlighted row, and
    // a second "d", Delete or Enter commits. Escape, a move or a space only hides the button. In
    // editing mode "d" stands for a tap on the row's delete control.
    const Case cases[] = {
        {"d reveals", false, {"Down", "d"}, NSIndexPath(1, 0), 0},
        {"Delete reveals", false, {"Delete"}, NSIndexPath(0, 0), 0},
        {"d again deletes", false, {"d", "d"}, std::nullopt, 1},
        {"Enter deletes", false, {"d", "Enter"}, std::nullopt, 1},
        {"Esc hides", false, {"d", "Escape"}, std::nullopt, 0},
        {"a move hides", false, {"d", "Down"}, std::nullopt, 0},
        {"space hides", false, {"d", " "}, std::nullopt, 0},
        {"editing: d taps the control", true, {"Down", "Down", "d"}, NSIndexPath(2, 0), 0},
        {"editing: then Delete deletes", true, {"Delete", "Delete"}, std::nullopt, 1},
    };
    for (const Case& c : cases) {
        TestSource source(oneSection({"a", "b", "c"}));
        source.answersCommit = true;
        auto table = makeTable(source, 20, 5);
        table->setEditing(c.editing);
        for (const auto& key : c.keys) {
            // Every key in these cases must report itself handled.
            EXPECT_TRUE(table->keyPressed(key)) << c.name << ": " << key;
        }
        EXPECT_EQ(table->rowShowingDeleteButton(), c.showing) << c.name;
        EXPECT_EQ(source.committed.size(), c.commits) << c.name;
        // Enter and space never select a row while they act on the Delete button.
        EXPECT_TRUE(source.selected.empty()) << c.name;
    }
    // Without the commit answered, d is not the table's key.
    TestSource source(oneSection({"a"}));
    auto table = makeTable(source, 20, 5);
    EXPECT_FALSE(table->keyPressed("d"));
    EXPECT_EQ(table->rowShowingDeleteButton(), std::nullopt);
}

// Leaving editing mode hides the button. A later tapDeleteButton with no button showing must
// commit nothing.
TEST_F(TableEditingTest, LeavingEditingModeTakesTheDeleteButtonAway) {
    TestSource source(oneSection({"a", "b"}));
    source.answersCommit = true;
    auto table = makeTable(source);
    table->setEditing(true);
    table->keyPressed("d");
    ASSERT_TRUE(table->rowShowingDeleteButton().has_value());
    table->setEditing(false);
    EXPECT_EQ(table->rowShowingDeleteButton(), std::nullopt);
    table->tapDeleteButton();
    EXPECT_TRUE(source.committed.empty());
}

// deleteRows checks the data source's count against the rows deleted.
TEST_F(TableEditingTest, TheRowCountMustDropByTheRowsDeleted) {
    // Each case removes a number of rows from the source and tells the table about a list of
    // deletions. The table starts with five rows. It expects 5 − deleted.size() rows afterwards;
    // any other count from the source is an error naming the source's new count as "after" and the
    // old one as "before".
    struct Case {
        int removed;               // rows the data source really removed
        std::vector<int> deleted;  // rows the table is told about
        const char* after;         // in the message, or null when it is right
        const char* before;
    };
    const Case cases[] = {
        {0, {1}, "(5)", "(5)"},     {2, {1}, "(3)", "(5)"},        {1, {1, 2}, "(4)", "(5)"},
        {1, {1}, nullptr, nullptr}, {2, {0, 4}, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        TestSource source({titles(5)});
        auto table = makeTable(source, 20, 10);
        // The table asks for its rows while the source still holds five, so five is the count
        // "before the update".
        table->visibleCells();
        // resize keeps the first rows; only the count matters to this check, not which titles
        // remain.
        source.sections[0].resize(static_cast<size_t>(5 - c.removed));
        std::vector<NSIndexPath> paths;
        for (int r : c.deleted) {
            paths.emplace_back(r, 0);
        }
        if (c.after == nullptr) {
            EXPECT_NO_THROW(
                table->deleteRowsAtIndexPathsWithRowAnimation(paths, UITableViewRowAnimationNone));
            EXPECT_EQ(table->numberOfRowsInSection(0), 5 - c.removed);
            EXPECT_EQ(table->visibleCells().size(), static_cast<size_t>(5 - c.removed));
            continue;
        }
        try {
            table->deleteRowsAtIndexPathsWithRowAnimation(paths, UITableViewRowAnimationLeft);
            // Reached only if the call returned instead of throwing.
            ADD_FAILURE() << "no exception for " << c.removed << " removed";
        } catch (const NSInternalInconsistencyException& e) {
            std::string message = e.what();
            EXPECT_NE(message.find(std::string("after the update ") + c.after), std::string::npos)
                << message;
            EXPECT_NE(message.find(std::string("before the update ") + c.before), std::string::npos)
                << message;
        }
        // Nothing changed in the table.
        EXPECT_EQ(table->numberOfRowsInSection(0), 5);
        EXPECT_EQ(table->numberOfRowsLeaving(), 0u);
    }
}

TEST_F(TableEditingTest, DeletingARowThatIsNotThereIsAnError) {
    TestSource source({titles(3)});
    auto table = makeTable(source);
    table->visibleCells();
    // Row 3 lies one past the end of the three-row section, and section 1 does not exist. Both
    // calls throw.
    EXPECT_THROW(table->deleteRowsAtIndexPathsWithRowAnimation({NSIndexPath(3, 0)},
                                                               UITableViewRowAnimationLeft),
                 NSInternalInconsistencyException);
    EXPECT_THROW(table->deleteRowsAtIndexPathsWithRowAnimation({NSIndexPath(0, 1)},
                                                               UITableViewRowAnimationLeft),
                 NSInternalInconsistencyException);
}

TEST_F(TableEditingTest, ADeletedRowSlidesOutLeftThenTheRowsBelowCloseUp) {
    TestSource source(oneSection({"apple", "banana split", "cherry", "date"}));
    source.answersCommit = true;
    auto table = makeTable(source, 20, 6);
    ASSERT_EQ(render(*table).rowText(1), " banana split");
    auto leaving = table->cellForRowAtIndexPath(NSIndexPath(1, 0));
    table->revealDeleteButtonForRowAtIndexPath(NSIndexPath(1, 0));
    // The Delete button commits; the source removes the row and deletes it from the table.
    table->tapDeleteButton();  // the source removes the row and deletes it from the table

    // At once: the table has three rows; the deleted one still holds its line while it leaves.
    EXPECT_EQ(table->numberOfRowsInSection(0), 3);
    EXPECT_EQ(table->numberOfRowsLeaving(), 1u);
    EXPECT_EQ(table->cellForRowAtIndexPath(NSIndexPath(1, 0))->textLabel()->text(), "cherry");
    EXPECT_EQ(table->rectForRowAtIndexPath(NSIndexPath(1, 0)).origin.y, 2);

    struct Moment {
        double at;  // seconds after the delete
        const char* line1;
    };
    // The row moves 20 columns left in 0.3 seconds, evenly.
    const Moment moments[] = {
        {0.0, " banana split"}, {0.05, "nana split"}, {0.15, "lit"}, {0.24, ""}};
    double now = 0;
    for (const Moment& m : moments) {
        // The moments are absolute times, so the clock advances by the difference from the last
        // one.
        NSRunLoop::mainRunLoop().advance(m.at - now);
        now = m.at;
        EXPECT_NEAR(leaving->presentationFrame().origin.x, -20 * m.at / 0.3, 1e-6) << m.at;
        Canvas canvas = render(*table);
        EXPECT_EQ(canvas.rowText(1), m.line1) << m.at;
        EXPECT_EQ(canvas.rowText(2), " cherry") << m.at;
    }
    NSRunLoop::mainRunLoop().advance(0.3 - now);
    EXPECT_EQ(table->numberOfRowsLeaving(), 0u);
    EXPECT_EQ(table->rectForRowAtIndexPath(NSIndexPath(1, 0)).origin.y, 1);
    Canvas closed = render(*table);
    EXPECT_EQ(closed.rowText(0), " apple");
    EXPECT_EQ(closed.rowText(1), " cherry");
    EXPECT_EQ(closed.rowText(2), " date");
    EXPECT_EQ(closed.rowText(3), "");
    // The cell that left is ready for reuse, back in its place.
    auto reused = table->dequeueReusableCellWithIdentifier("Row");
    EXPECT_EQ(reused, leaving);
    EXPECT_EQ(reused->presentationFrame().origin.x, 0);
}

TEST_F(TableEditingTest, DeletingSeveralRowsKeepsTheirPlacesUntilTheyHaveLeft) {
    TestSource source({titles(6)});
    auto table = makeTable(source, 20, 8);
    // Row 4 becomes selected and End moves the highlight to row 5.
    table->tapRowAtIndexPath(NSIndexPath(4, 0));
    table->keyPressed("End");
    source.sections[0] = {"Row 0", "Row 3", "Row 4", "Row 5"};
    // Old rows 2 and 1 are deleted, listed out of order. Selection moves from 4 to 2 and the
    // highlight from 5 to 3, one place per deleted row above them.
    table->deleteRowsAtIndexPathsWithRowAnimation({NSIndexPath(2, 0), NSIndexPath(1, 0)},
                                                  UITableViewRowAnimationLeft);
    EXPECT_EQ(table->numberOfRowsLeaving(), 2u);
    EXPECT_EQ(table->indexPathForSelectedRow(), NSIndexPath(2, 0));
    EXPECT_EQ(table->highlightedRow(), NSIndexPath(3, 0));
    EXPECT_EQ(visibleTitles(*table),
              (std::vector<std::string>{"Row 0", "Row 3", "Row 4", "Row 5"}));
    EXPECT_EQ(table->rectForRowAtIndexPath(NSIndexPath(1, 0)).origin.y, 3);
    // A second delete while the first rows are still leaving.
    source.sections[0] = {"Row 3", "Row 4", "Row 5"};
    NSRunLoop::mainRunLoop().advance(0.1);
    table->deleteRowsAtIndexPathsWithRowAnimation({NSIndexPath(0, 0)}, UITableViewRowAnimationLeft);
    EXPECT_EQ(table->numberOfRowsLeaving(), 3u);
    EXPECT_EQ(table->rectForRowAtIndexPath(NSIndexPath(0, 0)).origin.y, 3);
    // Each leaving row lasts 0.3 s from its own delete. At 0.3 s the first two are gone, and at
    // 0.4 s the last one is.
    NSRunLoop::mainRunLoop().advance(0.2);  // the first two have left
    EXPECT_EQ(table->numberOfRowsLeaving(), 1u);
    EXPECT_EQ(table->rectForRowAtIndexPath(NSIndexPath(0, 0)).origin.y, 1);
    NSRunLoop::mainRunLoop().advance(0.1);
    EXPECT_EQ(table->numberOfRowsLeaving(), 0u);
    EXPECT_EQ(table->rectForRowAtIndexPath(NSIndexPath(0, 0)).origin.y, 0);
    EXPECT_EQ(render(*table).rowText(0), " Row 3");
}

// When the first of two leaving rows has gone, the second takes its new line at once, as the rows
// below do, and slides on from where it was: it must never be drawn over the row below it.
TEST_F(TableEditingTest, ARowLeavingBelowAnotherMovesUpAtOnceAndSlidesOn) {
    TestSource source(oneSection({"A", "B", "C", "D"}));
    source.answersCommit = true;
    source.answersMove = true;
    auto table = makeTable(source, 20, 6);
    table->setEditing(true);
    // Revealing and tapping Delete on row 0 removes whatever row is first at that moment.
    auto deleteFirstRow = [&] {
        table->revealDeleteButtonForRowAtIndexPath(NSIndexPath(0, 0));
        table->tapDeleteButton();
    };
    deleteFirstRow();  // A
    NSRunLoop::mainRunLoop().advance(0.2);
    auto second = table->cellForRowAtIndexPath(NSIndexPath(0, 0));
    ASSERT_EQ(second->textLabel()->text(), "B");
    deleteFirstRow();  // B, while A still slides out above it
    // A leaves from 0.0 to 0.3 s and B from 0.2 to 0.5 s.
    ASSERT_EQ(table->numberOfRowsLeaving(), 2u);

    double now = 0.2;
    for (double at : {0.32, 0.35, 0.4, 0.45}) {  // A has gone at 0.3, B goes at 0.5
        NSRunLoop::mainRunLoop().advance(at - now);
        now = at;
        ASSERT_EQ(table->numberOfRowsLeaving(), 1u) << at;
        EXPECT_EQ(second->presentationFrame().origin.y, 0) << at;
        EXPECT_NEAR(second->presentationFrame().origin.x, -20 * (at - 0.2) / 0.3, 1e-6) << at;
        Canvas canvas = render(*table);
        EXPECT_EQ(canvas.rowText(1), "⊖  C              ≡") << at;
        EXPECT_EQ(canvas.rowText(2), "⊖  D              ≡") << at;
    }
    NSRunLoop::mainRunLoop().advance(0.5 - now);
    EXPECT_EQ(table->numberOfRowsLeaving(), 0u);
    EXPECT_EQ(render(*table).rowText(0), "⊖  C              ≡");
}

TEST_F(TableEditingTest, AReloadWhileARowLeavesEndsTheAnimation) {
    TestSource source({titles(3)});
    auto table = makeTable(source);
    table->visibleCells();
    source.sections[0].erase(source.sections[0].begin());
    table->deleteRowsAtIndexPathsWithRowAnimation({NSIndexPath(0, 0)}, UITableViewRowAnimationLeft);
    // reloadData drops the leaving row at once.
    table->reloadData();
    EXPECT_EQ(table->numberOfRowsLeaving(), 0u);
    EXPECT_EQ(visibleTitles(*table), (std::vector<std::string>{"Row 1", "Row 2"}));
    // When the animation's timer fires afterwards, it changes nothing.
    NSRunLoop::mainRunLoop().advance(1.0);  // the animation's end finds nothing left to do
    EXPECT_EQ(visibleTitles(*table), (std::vector<std::string>{"Row 1", "Row 2"}));
}

TEST_F(TableEditingTest, ATableGoneBeforeItsRowHasLeftIsNotCalled) {
    TestSource source({titles(3)});
    {
        auto table = makeTable(source);
        table->visibleCells();
        source.sections[0].pop_back();
        table->deleteRowsAtIndexPathsWithRowAnimation({NSIndexPath(2, 0)},
                                                      UITableViewRowAnimationLeft);
    }
    NSRunLoop::mainRunLoop().advance(1.0);  // under the sanitizers: no use after free
    // No timer is left behind on the run loop.
    EXPECT_EQ(NSRunLoop::mainRunLoop().scheduledTimerCount(), 0u);
}

}  // namespace
