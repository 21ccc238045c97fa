// The reorder drag, by mouse and by keys: the row moves on screen at once and the data source is
// told once, with where the row started and where it landed; a drop where it started tells
// nothing.

#include <gtest/gtest.h>

#include "TableTestSupport.h"

using namespace tabletest;

namespace {

using Moves = std::vector<std::pair<NSIndexPath, NSIndexPath>>;

class TableReorderTest : public VirtualClockTest {
  protected:
    void SetUp() override {
        VirtualClockTest::SetUp();
        source = TestSource(oneSection({"a", "b", "c", "d", "e"}));
        source.answersMove = true;
        source.answersCommit = true;
        table = makeTable(source, 20, 8);
        table->setEditing(true);
    }
    // Mouse: press on the row's reorder control, move through the rows, release on the last.
    void drag(int fromRow, std::vector<int> throughRows) {
        table->touchDown(pointInRow(*table, NSIndexPath(fromRow, 0), 18));
        CGPoint last = pointInRow(*table, NSIndexPath(fromRow, 0), 18);
        for (int row : throughRows) {
            last = CGPointMake(10, table->rectForRowAtIndexPath(NSIndexPath(row, 0)).origin.y);
            table->touchMove(last);
        }
        table->touchUp(last);
    }
    TestSource source;
    std::shared_ptr<UITableView> table;
};

TEST_F(TableReorderTest, AMouseDragMovesTheRowOnScreenAndTellsTheDataSourceOnce) {
    table->visibleCells();
    const long requests = table->cellRequestCount();
    table->touchDown(pointInRow(*table, NSIndexPath(1, 0), 18));
    EXPECT_EQ(table->reorderingRow(), NSIndexPath(1, 0));
    table->touchMove(CGPointMake(10, 2));
    table->touchMove(CGPointMake(10, 3));
    // While carried, the row shows where it would land; nothing is told yet.
    EXPECT_EQ(visibleTitles(*table), (std::vector<std::string>{"a", "c", "d", "b", "e"}));
    EXPECT_EQ(render(*table).rowText(3), "⊖  b              ≡");
    EXPECT_TRUE(source.moves.empty());
    table->touchUp(CGPointMake(10, 3));
    EXPECT_EQ(source.moves, (Moves{{NSIndexPath(1, 0), NSIndexPath(3, 0)}}));
    EXPECT_EQ(table->reorderingRow(), std::nullopt);
    // The moved order shows without asking the data source again.
    EXPECT_EQ(visibleTitles(*table), (std::vector<std::string>{"a", "c", "d", "b", "e"}));
    EXPECT_EQ(table->cellRequestCount(), requests);
    EXPECT_EQ(table->cellForRowAtIndexPath(NSIndexPath(3, 0))->textLabel()->text(), "b");
    EXPECT_EQ(table->highlightedRow(), NSIndexPath(3, 0));
    // A later reload agrees with what shows.
    table->reloadData();
    EXPECT_EQ(visibleTitles(*table), (std::vector<std::string>{"a", "c", "d", "b", "e"}));
}

TEST_F(TableReorderTest, DragsInEitherDirectionAndBeyondTheEnds) {
    struct Case {
        int from;
        std::vector<int> through;
        Moves moves;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {3, {2, 1, 0}, {{NSIndexPath(3, 0), NSIndexPath(0, 0)}}, {"d", "a", "b", "c", "e"}},
        {0, {4}, {{NSIndexPath(0, 0), NSIndexPath(4, 0)}}, {"b", "c", "d", "e", "a"}},
        // Out and back where it started: nothing to tell.
        {2, {3, 4, 3, 2}, {}, {"a", "b", "c", "d", "e"}},
        {2, {}, {}, {"a", "b", "c", "d", "e"}},
    };
    for (const Case& c : cases) {
        SetUp();
        drag(c.from, c.through);
        EXPECT_EQ(source.moves, c.moves) << "from " << c.from;
        EXPECT_EQ(visibleTitles(*table), c.shown) << "from " << c.from;
        EXPECT_EQ(source.sections[0], c.shown) << "from " << c.from;
    }
    // Released below the last row (on the empty lines): it lands last.
    SetUp();
    table->touchDown(pointInRow(*table, NSIndexPath(1, 0), 18));
    table->touchUp(CGPointMake(10, 7));
    EXPECT_EQ(source.moves, (Moves{{NSIndexPath(1, 0), NSIndexPath(4, 0)}}));
}

TEST_F(TableReorderTest, KeysPickUpCarryAndDrop) {
    struct Case {
        const char* name;
        std::vector<std::string> keys;
        Moves moves;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {"m Down Down Enter",
         {"Down", "m", "Down", "Down", "Enter"},
         {{NSIndexPath(1, 0), NSIndexPath(3, 0)}},
         {"a", "c", "d", "b", "e"}},
        {"m Up m",
         {"End", "m", "k", "m"},
         {{NSIndexPath(4, 0), NSIndexPath(3, 0)}},
         {"a", "b", "c", "e", "d"}},
        {"carried past the top stays first",
         {"Down", "m", "Up", "Up", "Up", "Enter"},
         {{NSIndexPath(1, 0), NSIndexPath(0, 0)}},
         {"b", "a", "c", "d", "e"}},
        {"Home and End carry to the ends",
         {"m", "End", "m"},
         {{NSIndexPath(0, 0), NSIndexPath(4, 0)}},
         {"b", "c", "d", "e", "a"}},
        {"dropped where it started",
         {"Down", "m", "Down", "Up", "m"},
         {},
         {"a", "b", "c", "d", "e"}},
        {"Esc puts it back",
         {"Down", "m", "Down", "Down", "Escape"},
         {},
         {"a", "b", "c", "d", "e"}},
    };
    for (const Case& c : cases) {
        SetUp();
        for (const auto& key : c.keys) {
            EXPECT_TRUE(table->keyPressed(key)) << c.name << ": " << key;
        }
        EXPECT_EQ(source.moves, c.moves) << c.name;
        EXPECT_EQ(visibleTitles(*table), c.shown) << c.name;
        EXPECT_EQ(table->reorderingRow(), std::nullopt) << c.name;
    }
    // After Esc the highlight is back on the row that was carried.
    SetUp();
    for (const char* key : {"Down", "m", "Down", "Escape"}) {
        table->keyPressed(key);
    }
    EXPECT_EQ(table->highlightedRow(), NSIndexPath(1, 0));
}

TEST_F(TableReorderTest, OnlyMovableRowsInEditingModeArePickedUp) {
    // Outside editing mode.
    table->setEditing(false);
    EXPECT_FALSE(table->keyPressed("m"));
    EXPECT_FALSE(table->beginReorderAtIndexPath(NSIndexPath(0, 0)));
    // A row that may not move.
    SetUp();
    source.canMove = [](NSIndexPath p) { return p.row() != 0; };
    table->reloadData();
    EXPECT_FALSE(table->keyPressed("m"));
    EXPECT_EQ(table->reorderingRow(), std::nullopt);
    // A data source that does not answer the move.
    SetUp();
    source.answersMove = false;
    table->reloadData();
    EXPECT_FALSE(table->beginReorderAtIndexPath(NSIndexPath(1, 0)));
    drag(1, {3});
    EXPECT_TRUE(source.moves.empty());
}

TEST_F(TableReorderTest, LeavingEditingModePutsACarriedRowBack) {
    table->keyPressed("m");
    table->keyPressed("Down");
    table->setEditing(false);
    EXPECT_EQ(table->reorderingRow(), std::nullopt);
    EXPECT_TRUE(source.moves.empty());
    EXPECT_EQ(visibleTitles(*table), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
}

TEST_F(TableReorderTest, TheSelectionFollowsTheRowsThatMove) {
    table->setAllowsSelectionDuringEditing(true);
    table->tapRowAtIndexPath(NSIndexPath(2, 0));  // "c"
    drag(0, {3});                                 // "a" goes below "c" and "d"
    EXPECT_EQ(table->indexPathForSelectedRow(), NSIndexPath(1, 0));
    EXPECT_EQ(table->cellForRowAtIndexPath(NSIndexPath(1, 0))->textLabel()->text(), "c");
    EXPECT_TRUE(table->cellForRowAtIndexPath(NSIndexPath(1, 0))->isSelected());
}

TEST_F(TableReorderTest, CarryingBeyondTheScreenScrollsAndAsksOnlyForRowsComingIntoView) {
    source = TestSource({titles(40)});
    source.answersMove = true;
    table = makeTable(source, 20, 8);
    table->setEditing(true);
    table->keyPressed("m");
    for (int i = 0; i < 12; ++i) {
        table->keyPressed("Down");
    }
    EXPECT_EQ(table->reorderingRow(), NSIndexPath(12, 0));
    EXPECT_TRUE(table->cellForRowAtIndexPath(NSIndexPath(12, 0)) != nullptr);
    EXPECT_EQ(table->cellForRowAtIndexPath(NSIndexPath(12, 0))->textLabel()->text(), "Row 0");
    // Rows 8..13 came into view; row 0 was asked once when it first showed.
    EXPECT_EQ(source.asked.size(), 8u + 5u);
    table->keyPressed("Enter");
    EXPECT_EQ(source.moves, (Moves{{NSIndexPath(0, 0), NSIndexPath(12, 0)}}));
    EXPECT_EQ(source.sections[0][12], "Row 0");
    EXPECT_EQ(visibleTitles(*table).back(), "Row 0");
}

}  // namespace
