// A tap on a row outside editing mode: the bought mark flips in place, the totals follow, the
// list is stored at once and the row is deselected. The placeholder row does nothing.

#include <cerrno>
#include <cstring>

#include "Platform/Foundation/NSLog.h"
#include "tests/Application/AppTestSupport.h"

namespace apptest {
namespace {

using ToggleTest = AppTest;

std::vector<CanvasCell> cellsOf(const Canvas& canvas) {
    std::vector<CanvasCell> cells;
    for (int y = 0; y < canvas.height(); ++y) {
        for (int x = 0; x < canvas.width(); ++x) {
            cells.push_back(canvas.at(x, y));
        }
    }
    return cells;
}

TEST_F(ToggleTest, ATapFlipsTheMarkInPlaceStoresItAndDeselects) {
    seedStore(" \t2\t1.50\tMilk\n \t3\t0.99\tTea");
    launch();
    ASSERT_EQ(shownFigure("Bought:"), "0%");
    UITableView* table = driver().frontTable();
    ASSERT_NE(table, nullptr);
    table->resetCellRequestCount();

    driver().tapRow(1);
    // At once, without a reload: the table was asked for no cell.
    EXPECT_EQ(table->cellRequestCount(), 0);
    EXPECT_EQ(shownRows(), (std::vector<ShownRow>{
                               {"1. Milk", "Price: 1.50, Quantity: 2 (3.00)", false},
                               {"2. Tea", "Price: 0.99, Quantity: 3 (2.97)", true},
                           }));
    EXPECT_EQ(shownFigure("Overall cost:"), "5.97");
    EXPECT_EQ(shownFigure("Bought:"), "50%");
    EXPECT_EQ(stored(), " \t2\t1.50\tMilk\nbought\t3\t0.99\tTea");
    driver().advance(0.5);
    EXPECT_EQ(table->indexPathForSelectedRow(), std::nullopt);

    expectRestartShowsTheSame();

    // A second tap restores the mark, and the store with it.
    driver().tapRow(1);
    driver().advance(0.5);
    EXPECT_FALSE(shownRows().at(1).checked);
    EXPECT_EQ(shownFigure("Bought:"), "0%");
    EXPECT_EQ(stored(), " \t2\t1.50\tMilk\n \t3\t0.99\tTea");
    expectRestartShowsTheSame();
}

TEST_F(ToggleTest, EveryEntryBoughtShowsAHundredPercent) {
    seedStore("bought\t1\t1.00\tA\n \t1\t1.00\tB\nbought\t1\t1.00\tC");
    launch();
    ASSERT_EQ(shownFigure("Bought:"), "67%");
    driver().tapRow(1);
    driver().advance(0.5);
    EXPECT_EQ(shownFigure("Bought:"), "100%");
    EXPECT_EQ(stored(), "bought\t1\t1.00\tA\nbought\t1\t1.00\tB\nbought\t1\t1.00\tC");
}

TEST_F(ToggleTest, ThePlaceholderRowTakesNoTapNoDeletionAndNoMove) {
    launch();
    const std::string before = screen();
    const ino_t inode = storeInode();
    ASSERT_NE(inode, 0U);

    std::vector<CanvasCell> cellsBefore = cellsOf(driver().canvas());

    driver().tapRow(0);
    // Not even a highlight: the screen is the same cell by cell, styles included.
    EXPECT_TRUE(cellsOf(driver().canvas()) == cellsBefore);
    driver().advance(0.5);
    EXPECT_EQ(screen(), before);
    EXPECT_TRUE(cellsOf(driver().canvas()) == cellsBefore);
    EXPECT_EQ(storeInode(), inode);
    EXPECT_EQ(stored(), "");
    EXPECT_EQ(topController(), &start());
    EXPECT_EQ(start().form(), nullptr);

    // Nor can it be deleted or moved, in either mode; a tap in editing mode opens nothing.
    press("d");
    EXPECT_FALSE(shows("Delete"));
    press("e");
    EXPECT_FALSE(shows("⊖"));
    EXPECT_FALSE(shows("≡"));
    press("d");
    press("m");
    driver().key("Down");
    press("Enter");
    driver().tapRow(0);
    driver().advance(0.5);
    EXPECT_FALSE(shows("Delete"));
    EXPECT_EQ(topController(), &start());
    EXPECT_TRUE(shows("Your shopping list is empty."));
    EXPECT_EQ(storeInode(), inode);
}

// The disk fills up while Cestovo runs: changes keep working on screen, the file on disk keeps
// the last list it could hold, the log says why, and the next change that can be written stores
// the whole list as it is then.
TEST_F(ToggleTest, AStoreThatCannotBeWrittenKeepsTheOldFileAndTheNextChangeCatchesUp) {
    seedStore(" \t2\t1.50\tMilk\n \t3\t0.99\tTea");
    launch();
    const std::optional<std::string> before = stored();
    struct NoFailureAfter {
        ~NoFailureAfter() { NSUserDefaults::setFailureInjector({}); }
    } noFailureAfter;
    NSUserDefaults::setFailureInjector([](NSUserDefaults::WriteStep step) {
        return step == NSUserDefaults::WriteStep::Write ? ENOSPC : 0;
    });
    driver().tapRow(0);
    driver().advance(0.5);
    EXPECT_EQ(shownFigure("Bought:"), "50%");
    EXPECT_EQ(stored(), before);

    std::ifstream logFile(NSLogPath());
    std::stringstream log;
    log << logFile.rdbuf();
    EXPECT_NE(log.str().find(std::strerror(ENOSPC)), std::string::npos) << log.str();

    NSUserDefaults::setFailureInjector({});
    driver().tapRow(1);
    EXPECT_EQ(shownFigure("Bought:"), "100%");
    EXPECT_EQ(stored(), "bought\t2\t1.50\tMilk\nbought\t3\t0.99\tTea");
}

}  // namespace
}  // namespace apptest
