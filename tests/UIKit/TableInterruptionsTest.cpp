// A table interrupted halfway through a gesture: a reload while a row is carried or while its
// Delete button shows, and a reorder while a deleted row is still sliding out. Whatever happens,
// the data source is told nothing it did not ask for, and once everything has settled the screen
// shows the data source's rows in its order.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "TableTestSupport.h"

using namespace tabletest;

namespace {

using Moves = std::vector<std::pair<NSIndexPath, NSIndexPath>>;
using Titles = std::vector<std::string>;

class TableInterruptionsTest : public VirtualClockTest {
  protected:
    void SetUp() override {
        VirtualClockTest::SetUp();
        source = TestSource(oneSection({"a", "b", "c", "d", "e"}));
        source.answersMove = true;
        source.answersCommit = true;
        table = makeTable(source, 20, 8);
    }

    // The rows as the screen shows them, top to bottom, without the controls around the titles.
    Titles shownTitles() {
        Titles titles;
        Canvas canvas = render(*table);
        for (int y = 0; y < canvas.height(); ++y) {
            std::string line = canvas.rowText(y);
            for (const char* control : {"⊖", "≡", "Delete"}) {
                for (size_t at = line.find(control); at != std::string::npos;
                     at = line.find(control)) {
                    line.erase(at, std::string(control).size());
                }
            }
            const size_t first = line.find_first_not_of(' ');
            if (first != std::string::npos) {
                titles.push_back(line.substr(first, line.find_last_not_of(' ') - first + 1));
            }
        }
        return titles;
    }

    void expectScreenShowsTheSource(const char* when) {
        EXPECT_EQ(table->numberOfRowsLeaving(), 0u) << when;
        EXPECT_EQ(visibleTitles(*table), source.sections[0]) << when;
        EXPECT_EQ(shownTitles(), source.sections[0]) << when;
    }

    TestSource source;
    std::shared_ptr<UITableView> table;
};

TEST_F(TableInterruptionsTest, AReloadPutsBackARowCarriedByKeysAndNothingIsMoved) {
    table->setEditing(true);
    table->keyPressed("Home");
    table->keyPressed("Down");
    ASSERT_TRUE(table->keyPressed("m"));
    table->keyPressed("Down");
    table->keyPressed("Down");
    ASSERT_EQ(table->reorderingRow(), NSIndexPath(3, 0));
    ASSERT_EQ(visibleTitles(*table), (Titles{"a", "c", "d", "b", "e"}));

    table->reloadData();
    EXPECT_EQ(table->reorderingRow(), std::nullopt);
    EXPECT_TRUE(source.moves.empty());
    expectScreenShowsTheSource("after the reload");
    // The keys that would have dropped or carried it now do neither.
    table->keyPressed("Enter");
    table->keyPressed("Down");
    EXPECT_TRUE(source.moves.empty());
    expectScreenShowsTheSource("after the keys");
}

TEST_F(TableInterruptionsTest, AReloadPutsBackARowCarriedByTheMouseAndItsReleaseMovesNothing) {
    table->setEditing(true);
    ASSERT_TRUE(table->touchDown(pointInRow(*table, NSIndexPath(0, 0), 18)));
    table->touchMove(CGPointMake(10, table->rectForRowAtIndexPath(NSIndexPath(2, 0)).origin.y));
    ASSERT_EQ(table->reorderingRow(), NSIndexPath(2, 0));

    table->reloadData();
    EXPECT_EQ(table->reorderingRow(), std::nullopt);
    table->touchMove(CGPointMake(10, table->rectForRowAtIndexPath(NSIndexPath(4, 0)).origin.y));
    table->touchUp(CGPointMake(10, table->rectForRowAtIndexPath(NSIndexPath(4, 0)).origin.y));
    EXPECT_TRUE(source.moves.empty());
    EXPECT_TRUE(source.committed.empty());
    expectScreenShowsTheSource("after the release");
}

TEST_F(TableInterruptionsTest, AReloadHidesTheDeleteButtonAndItsKeysThenDeleteNothing) {
    struct Case {
        const char* how;
        bool editing;
    };
    for (const Case& c : {Case{"in editing mode", true}, Case{"after a swipe", false}}) {
        SetUp();
        table->setEditing(c.editing);
        table->revealDeleteButtonForRowAtIndexPath(NSIndexPath(2, 0));
        ASSERT_EQ(table->rowShowingDeleteButton(), NSIndexPath(2, 0)) << c.how;

        table->reloadData();
        EXPECT_EQ(table->rowShowingDeleteButton(), std::nullopt) << c.how;
        EXPECT_EQ(render(*table).rowText(2).find("Delete"), std::string::npos) << c.how;
        // Enter, or a tap where the button was, no longer deletes.
        table->keyPressed("Enter");
        const CGPoint wasTheButton = pointInRow(*table, NSIndexPath(2, 0), 17);
        table->touchDown(wasTheButton);
        table->touchUp(wasTheButton);
        EXPECT_TRUE(source.committed.empty()) << c.how;
        NSRunLoop::mainRunLoop().advance(1.0);
        EXPECT_EQ(source.sections[0], (Titles{"a", "b", "c", "d", "e"})) << c.how;
        expectScreenShowsTheSource(c.how);
    }
}

// The reorder works on the rows that stay: the indexes it tells are the data source's after the
// deletion, and when the deleted row has left the screen agrees with the data source.
TEST_F(TableInterruptionsTest, AReorderWhileADeletedRowSlidesOutMovesTheRowsThatStay) {
    struct Case {
        const char* how;
        bool byKeys;
    };
    for (const Case& c : {Case{"by the mouse", false}, Case{"by keys", true}}) {
        SetUp();
        table->setEditing(true);
        table->revealDeleteButtonForRowAtIndexPath(NSIndexPath(1, 0));
        table->tapDeleteButton();
        ASSERT_EQ(source.sections[0], (Titles{"a", "c", "d", "e"})) << c.how;
        NSRunLoop::mainRunLoop().advance(0.1);
        ASSERT_EQ(table->numberOfRowsLeaving(), 1u) << c.how << ": still sliding out";

        // "d" (row 2 of the rows that stay) goes to the top.
        if (c.byKeys) {
            table->keyPressed("Home");
            table->keyPressed("Down");
            table->keyPressed("Down");
            ASSERT_TRUE(table->keyPressed("m")) << c.how;
            table->keyPressed("Up");
            table->keyPressed("Up");
            table->keyPressed("Enter");
        } else {
            ASSERT_TRUE(table->touchDown(pointInRow(*table, NSIndexPath(2, 0), 18))) << c.how;
            const CGPoint top =
                CGPointMake(10, table->rectForRowAtIndexPath(NSIndexPath(0, 0)).origin.y);
            table->touchMove(top);
            table->touchUp(top);
        }
        EXPECT_EQ(source.moves, (Moves{{NSIndexPath(2, 0), NSIndexPath(0, 0)}})) << c.how;
        EXPECT_EQ(source.sections[0], (Titles{"d", "a", "c", "e"})) << c.how;
        EXPECT_EQ(visibleTitles(*table), source.sections[0]) << c.how;

        NSRunLoop::mainRunLoop().advance(1.0);
        expectScreenShowsTheSource(c.how);
        table->reloadData();
        expectScreenShowsTheSource(c.how);
    }
}

}  // namespace
