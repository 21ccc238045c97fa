// The table's bookkeeping of rows: which rows it asks its data source for, the reuse queue,
// reloadData, sections, header and footer, and the geometry of rows.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "TableTestSupport.h"

using namespace tabletest;

namespace {

// Keeps only the row of each path and sorts them, so a check does not depend on the order in which
// the table asked for rows; the section is dropped, so only use it on single-section tables.
std::vector<int> rowsOf(const std::vector<NSIndexPath>& paths) {
    std::vector<int> rows;
    for (NSIndexPath p : paths) {
        rows.push_back(p.row());
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Half-open: range(490, 510) gives the twenty rows 490 to 509, and an empty vector when from is
// not below to.
std::vector<int> range(int from, int to) {
    std::vector<int> out;
    for (int i = from; i < to; ++i) {
        out.push_back(i);
    }
    return out;
}

// Adds nothing to the virtual clock fixture; each test builds its own data source and table.
class TableRowsTest : public VirtualClockTest {};

TEST_F(TableRowsTest, NothingIsAskedBeforeTheTableShowsOrIsAsked) {
    // An interface file connects the data source before its owner has rows to give.
    TestSource source({titles(5)});
    auto table = makeTable(source);
    table->setFrame(CGRectMake(0, 0, 40, 12));
    table->setRowHeight(2);
    // Setting the frame and the row height does not query the data source. Only visibleCells below
    // does: twelve lines of two-line rows would fit six, but there are five rows, so five cells.
    EXPECT_EQ(source.countQueries, 0);
    EXPECT_TRUE(source.asked.empty());
    EXPECT_EQ(table->visibleCells().size(), 5u);
}

TEST_F(TableRowsTest, AHundredThousandRowsAskOnlyForTheRowsOnScreen) {
    TestSource source = TestSource::huge(100000);
    auto table = makeTable(source, 80, 20);
    EXPECT_EQ(table->indexPathsForVisibleRows().size(), 20u);
    // On a table twenty lines tall with one-line rows, rows 0 to 19 are each asked once, and each
    // gets a newly created cell.
    EXPECT_EQ(rowsOf(source.asked), range(0, 20));
    EXPECT_EQ(table->cellRequestCount(), 20);
    EXPECT_EQ(source.created, 20);

    // A page further: the twenty new rows, in cells that left the screen.
    source.asked.clear();
    // Scrolling by exactly one screen moves all twenty cells off, so the twenty new rows are
    // served from the queue and created stays at 20.
    table->setContentOffset(20);
    EXPECT_EQ(rowsOf(source.asked), range(20, 40));
    EXPECT_EQ(source.created, 20);

    // One line further: one row.
    source.asked.clear();
    table->setContentOffset(21);
    EXPECT_EQ(rowsOf(source.asked), std::vector<int>{40});

    // The end of the table.
    source.asked.clear();
    table->setContentOffset(1'000'000);
    // The offset is clamped so the last screen ends on the last row: 100000 rows minus 20 lines
    // gives 99980.
    EXPECT_EQ(table->contentOffset(), 100000 - 20);
    EXPECT_EQ(rowsOf(source.asked), range(99980, 100000));
    EXPECT_EQ(source.created, 20);
}

TEST_F(TableRowsTest, CellsThatLeftTheScreenComeBackPreparedForReuse) {
    TestSource source({titles(30)});
    auto table = makeTable(source, 40, 10);
    std::set<UITableViewCell*> first;
    for (const auto& cell : table->visibleCells()) {
        first.insert(cell.get());
    }
    // An offset of 10 on a ten-line table replaces every row, so every cell from the first screen
    // should come back for rows 10 to 19.
    table->setContentOffset(10);
    std::set<UITableViewCell*> second;
    int reuses = 0;
    for (const auto& cell : table->visibleCells()) {
        second.insert(cell.get());
        // Each cell's reuse count is summed; a total of ten across ten cells is expected, one
        // reuse for each cell that came back.
        reuses += static_cast<CountingCell&>(*cell).reuses;
    }
    EXPECT_EQ(first, second);
    EXPECT_EQ(reuses, 10);
    const std::vector<std::string> twenty = titles(20);
    EXPECT_EQ(visibleTitles(*table), std::vector<std::string>(twenty.begin() + 10, twenty.end()));
    // Cells on screen are not in the queue.
    EXPECT_EQ(table->dequeueReusableCellWithIdentifier("Row"), nullptr);
}

TEST_F(TableRowsTest, TheReuseQueueKeepsIdentifiersApart) {
    TestSource source({titles(20)});
    source.identifierFor = [](NSIndexPath p) { return p.row() % 2 == 0 ? "Even" : "Odd"; };
    auto table = makeTable(source, 40, 10);
    table->visibleCells();
    table->setContentOffset(10);  // TestSource checks every dequeued cell's identifier
    // Rows 10 to 19 need five even and five odd cells, which are exactly the ones rows 0 to 9 gave
    // up, so no new cell is made.
    EXPECT_EQ(source.created, 10);
    for (const auto& cell : table->visibleCells()) {
        // The "Row N" title minus its first four characters gives N, whose parity must match the
        // identifier of the cell that shows it.
        EXPECT_EQ(cell->reuseIdentifier(),
                  std::stoi(cell->textLabel()->text().substr(4)) % 2 == 0 ? "Even" : "Odd");
    }
}

TEST_F(TableRowsTest, CellsWithoutAnIdentifierAreNotReused) {
    TestSource source({titles(20)});
    source.identifier = "";
    auto table = makeTable(source, 40, 10);
    table->visibleCells();
    table->setContentOffset(10);
    table->visibleCells();
    // Ten cells for rows 0 to 9 and ten more for rows 10 to 19; none is taken from the queue.
    EXPECT_EQ(source.created, 20);
}

TEST_F(TableRowsTest, ReloadDataAsksAgainForEveryVisibleRowAndTheCounts) {
    TestSource source = TestSource::huge(100000);
    auto table = makeTable(source, 80, 20);
    table->setContentOffset(500);
    table->visibleCells();
    source.asked.clear();
    // Resetting here makes the count below measure only what the reload requested.
    table->resetCellRequestCount();
    source.hugeRows = 510;
    table->reloadData();
    // The offset is kept where it still fits in the shorter table.
    EXPECT_EQ(table->contentOffset(), 490);
    // The offset of 500 no longer fits once there are 510 rows, so it becomes 510 − 20 = 490, and
    // the rows asked are 490 to 509. The existing twenty cells serve them, so created stays at 20.
    EXPECT_EQ(rowsOf(source.asked), range(490, 510));
    EXPECT_EQ(table->cellRequestCount(), 20);
    EXPECT_EQ(source.created, 20);
    EXPECT_EQ(table->numberOfRowsInSection(0), 510);
}

TEST_F(TableRowsTest, ReloadDataShowsChangedTitles) {
    TestSource source(oneSection({"a", "b", "c"}));
    auto table = makeTable(source);
    EXPECT_EQ(visibleTitles(*table), (std::vector<std::string>{"a", "b", "c"}));
    source.sections[0] = {"c", "a"};
    // Without a reload the table still shows what it was given.
    EXPECT_EQ(visibleTitles(*table), (std::vector<std::string>{"a", "b", "c"}));
    table->reloadData();
    EXPECT_EQ(visibleTitles(*table), (std::vector<std::string>{"c", "a"}));
}

TEST_F(TableRowsTest, CellForRowIsTheVisibleCellOrNothing) {
    TestSource source({titles(50)});
    auto table = makeTable(source, 40, 10);
    auto cell = table->cellForRowAtIndexPath(NSIndexPath(3, 0));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->textLabel()->text(), "Row 3");
    // The table is ten lines tall, so row 10 is just below the screen. Section 1 does not exist,
    // and row −1 is out of range. All three give nullptr.
    EXPECT_EQ(table->cellForRowAtIndexPath(NSIndexPath(10, 0)), nullptr);
    EXPECT_EQ(table->cellForRowAtIndexPath(NSIndexPath(0, 1)), nullptr);
    EXPECT_EQ(table->cellForRowAtIndexPath(NSIndexPath(-1, 0)), nullptr);
    // Asking does not ask the data source.
    size_t asked = source.asked.size();
    // Row 40 exists in the data source, but it is off screen, so the call gives nullptr without
    // asking for it.
    table->cellForRowAtIndexPath(NSIndexPath(40, 0));
    EXPECT_EQ(source.asked.size(), asked);
}

TEST_F(TableRowsTest, HeaderAndFooterScrollWithTheRows) {
    TestSource source({titles(10)});
    auto table = makeTable(source, 30, 8);
    auto header = std::make_shared<UIView>(CGRectMake(0, 0, 5, 3));
    auto footer = std::make_shared<UIView>(CGRectMake(0, 0, 5, 2));
    table->setTableHeaderView(header);
    table->setTableFooterView(footer);
    EXPECT_EQ(table->contentHeight(), 3 + 10 + 2);
    EXPECT_EQ(header->frame(), CGRectMake(0, 0, 30, 3));
    EXPECT_EQ(rowsOf(table->indexPathsForVisibleRows()), range(0, 5));
    EXPECT_EQ(table->rectForRowAtIndexPath(NSIndexPath(0, 0)), CGRectMake(0, 3, 30, 1));

    table->setContentOffset(100);
    EXPECT_EQ(table->contentOffset(), 15 - 8);
    EXPECT_EQ(header->frame().origin.y, -7);
    EXPECT_EQ(footer->frame(), CGRectMake(0, 6, 30, 2));
    EXPECT_EQ(rowsOf(table->indexPathsForVisibleRows()), range(4, 10));
    EXPECT_EQ(table->rectForRowAtIndexPath(NSIndexPath(9, 0)), CGRectMake(0, 5, 30, 1));
}

TEST_F(TableRowsTest, RowsOfSeveralLinesAndSections) {
    TestSource source({titles(3, "A"), {}, titles(2, "B")});
    auto table = makeTable(source, 30, 20, UITableViewStyleGrouped);
    table->setRowHeight(2);
    // Grouped: a blank line between sections (the empty one included).
    EXPECT_EQ(table->numberOfSections(), 3);
    // Three two-line rows, a blank line, the empty section's blank line, then two two-line rows:
    // 12 lines. Section 2 starts at 6 + 1 + 1 = 8, and row 0 of section 1 has no rect.
    EXPECT_EQ(table->contentHeight(), 3 * 2 + 1 + 1 + 2 * 2);
    EXPECT_EQ(table->rectForRowAtIndexPath(NSIndexPath(2, 0)), CGRectMake(0, 4, 30, 2));
    EXPECT_EQ(table->rectForRowAtIndexPath(NSIndexPath(0, 2)), CGRectMake(0, 8, 30, 2));
    EXPECT_EQ(table->rectForRowAtIndexPath(NSIndexPath(0, 1)), CGRectZero);

    struct Case {
        double y;
        std::optional<NSIndexPath> row;
    };
    // The cases test points inside a row (y 1.5 and 5), the two blank lines at 6 and 7, both rows
    // of section 2 (8–9 and 10–11), and points above and below the content.
    for (Case c :
         {Case{0, NSIndexPath(0, 0)}, Case{1.5, NSIndexPath(0, 0)}, Case{5, NSIndexPath(2, 0)},
          Case{6, std::nullopt}, Case{7, std::nullopt}, Case{9, NSIndexPath(0, 2)},
          Case{11, NSIndexPath(1, 2)}, Case{12, std::nullopt}, Case{-1, std::nullopt}}) {
        EXPECT_EQ(table->indexPathForRowAtPoint(CGPointMake(4, c.y)), c.row) << "y " << c.y;
    }
    std::vector<std::string> expected = titles(3, "A");
    for (const auto& t : titles(2, "B")) {
        expected.push_back(t);
    }
    // The empty section adds no titles, so the A rows are followed directly by the B rows.
    EXPECT_EQ(visibleTitles(*table), expected);
    for (const auto& cell : table->visibleCells()) {
        EXPECT_EQ(cell->frame().size.height, 2);
        EXPECT_EQ(cell->frame().size.width, 30);
    }
}

TEST_F(TableRowsTest, ATableWithNoDataSourceOrNoRowsShowsNothing) {
    UITableView bare(CGRectMake(0, 0, 20, 5), UITableViewStylePlain);
    EXPECT_EQ(bare.numberOfSections(), 0);
    EXPECT_TRUE(bare.visibleCells().empty());
    // With no data source, Down has no row to move to, so the key is not consumed and returns
    // false.
    EXPECT_FALSE(bare.keyPressed("Down"));

    TestSource source(std::vector<std::vector<std::string>>(1));
    auto table = makeTable(source, 20, 5);
    EXPECT_TRUE(table->visibleCells().empty());
    EXPECT_EQ(table->highlightedRow(), std::nullopt);
    EXPECT_FALSE(table->keyPressed("Enter"));
}

TEST_F(TableRowsTest, ANewSizeShowsMoreRows) {
    TestSource source({titles(30)});
    auto table = makeTable(source, 40, 5);
    EXPECT_EQ(table->visibleCells().size(), 5u);
    // Growing from five lines to twelve fills the new lines with rows, and the cells take the new
    // width.
    table->setFrame(CGRectMake(0, 0, 60, 12));
    EXPECT_EQ(table->visibleCells().size(), 12u);
    EXPECT_EQ(table->visibleCells().front()->frame().size.width, 60);
}

}  // namespace
