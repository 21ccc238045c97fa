// What the list screen keeps in view: the keyboard highlight follows a saved product, the wheel
// scrolls whole rows, and the header shows what is left to buy beside the two figures, moving a
// figure rather than cutting it.

#include "tests/Application/AppTestSupport.h"

namespace apptest {
namespace {

using ListViewTest = AppTest;

std::string entries(int count) {
    std::string text;
    for (int i = 1; i <= count; ++i) {
        text += (i > 1 ? "\n" : "") + std::string(" \t1\t1.00\tItem ") + std::to_string(i);
    }
    return text;
}

TEST_F(ListViewTest, AnAddedProductIsHighlightedAndScrolledIntoView) {
    seedStore(entries(30));
    launch();
    highlightRow(2);
    ASSERT_FALSE(shows("30. Item 30"));
    addThroughForm("Jam", "2.5", "2");
    EXPECT_EQ(start().table()->highlightedRow(), NSIndexPath(30, 0));
    ASSERT_FALSE(shownRows().empty());
    EXPECT_EQ(shownRows().back(), (ShownRow{"31. Jam", "Price: 2.50, Quantity: 2 (5.00)", false}));
    // The highlight is the terminal's own: nothing is selected.
    EXPECT_FALSE(start().table()->indexPathForSelectedRow());
}

TEST_F(ListViewTest, AnEditedProductKeepsTheHighlight) {
    seedStore(entries(30));
    launch();
    press("e");
    highlightRow(12);
    press("Enter");
    ASSERT_EQ(topController(), &form());
    driver().type("!");
    press("Ctrl-S");
    EXPECT_EQ(start().table()->highlightedRow(), NSIndexPath(12, 0));
    EXPECT_TRUE(shows("13. Item 13!"));
    EXPECT_TRUE(start().table()->isEditing());
}

TEST_F(ListViewTest, TheWheelScrollsWholeRows) {
    seedStore(entries(30));
    launch();
    UITableView& table = *start().table();
    const CGPoint origin = table.convertPointToView(CGPointZero, nullptr);
    const int top = static_cast<int>(origin.y);
    std::vector<int> offsets;
    for (int notches : {1, 1, 2, -1, 3, -2}) {
        driver().scroll(5, top + 3, notches);
        offsets.push_back(table.contentOffset());
        // The table's top line is always a row's first line.
        const std::string firstLine = lines().at(static_cast<size_t>(top));
        EXPECT_TRUE(std::regex_search(firstLine, std::regex(R"(^ *\d+\. Item)"))) << firstLine;
    }
    // Two-line rows, about three lines a notch: two rows.
    EXPECT_EQ(offsets, (std::vector<int>{2 + 2, 2 + 6, 2 + 14, 2 + 10, 2 + 22, 2 + 14}));
}

struct FiguresCase {
    const char* name;
    const char* stored;
    const char* overall;
    const char* bought;
    const char* left;
};

class HeaderFigures : public AppTest, public ::testing::WithParamInterface<FiguresCase> {};

TEST_P(HeaderFigures, ShowTheThreeFigures) {
    seedStore(GetParam().stored);
    launch();
    EXPECT_EQ(shownFigure("Overall cost:"), GetParam().overall);
    EXPECT_EQ(shownFigure("Bought:"), GetParam().bought);
    EXPECT_EQ(shownFigure("Left to buy:"), GetParam().left);
    EXPECT_EQ(start().leftToBuy()->text(), GetParam().left);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HeaderFigures,
    ::testing::Values(
        FiguresCase{"Empty", "", "0.00", "0%", "0.00"},
        FiguresCase{"AllBought", "bought\t2\t1.50\tA\nbought\t3\t0.99\tB", "5.97", "100%", "0.00"},
        FiguresCase{"NoneBought", " \t2\t1.50\tA\n \t3\t0.99\tB", "5.97", "0%", "5.97"},
        FiguresCase{"SomeBought", " \t2\t1.50\tA\nbought\t3\t0.99\tB", "5.97", "50%", "3.00"},
        // Single precision: 2.675 is held just below itself and rounds down.
        FiguresCase{"Rounding", " \t1\t2.675\tA\nbought\t1\t0.125\tB", "2.80", "50%", "2.67"}),
    [](const auto& info) { return info.param.name; });

TEST_F(ListViewTest, WhatIsLeftFollowsEveryTick) {
    seedStore(" \t2\t1.50\tA\n \t3\t0.99\tB");
    launch();
    const std::string storedBefore = *stored();
    driver().tapRow(0);
    EXPECT_EQ(shownFigure("Left to buy:"), "2.97");
    EXPECT_EQ(shownFigure("Overall cost:"), "5.97");
    driver().tapRow(1);
    EXPECT_EQ(shownFigure("Left to buy:"), "0.00");
    driver().tapRow(0);
    EXPECT_EQ(shownFigure("Left to buy:"), "3.00");
    // The stored text is the list's and nothing else.
    EXPECT_EQ(stored(), " \t2\t1.50\tA\nbought\t3\t0.99\tB");
    EXPECT_NE(stored(), storedBefore);
}

// The header's lines, as drawn, for a list stored as `text` on a screen `width` wide.
struct HeaderCase {
    const char* name;
    int width;
    const char* stored;
    std::vector<std::string> header;  // the two lines under the bar, trailing blanks dropped
};

class HeaderLayout : public AppTest, public ::testing::WithParamInterface<HeaderCase> {};

std::string rtrim(std::string s) {
    while (!s.empty() && s.back() == ' ') {
        s.pop_back();
    }
    return s;
}

// A figure is cut only when no line is wide enough for it, and then ends in "…".
TEST_P(HeaderLayout, CutsAFigureOnlyWhereNoLineHoldsIt) {
    seedStore(GetParam().stored);
    launch();
    driver().resize(GetParam().width, 24);
    const std::vector<std::string> all = lines();
    ASSERT_GE(all.size(), 3U);
    EXPECT_EQ((std::vector<std::string>{rtrim(all[1]), rtrim(all[2])}), GetParam().header);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HeaderLayout,
    ::testing::Values(
        HeaderCase{"ThreeOnOneLine",
                   80,
                   " \t2\t1.50\tA\nbought\t3\t0.99\tB",
                   {" Overall cost: 5.97         Bought: 50%   Left to buy: 3.00", ""}},
        // What is left takes the second line when the first has no room for it.
        HeaderCase{"NarrowPutsWhatIsLeftOnTheSecondLine",
                   40,
                   " \t2\t1.50\tA\nbought\t3\t0.99\tB",
                   {" Overall cost: 5.97         Bought: 50%", " Left to buy: 3.00"}},
        HeaderCase{"AHugeCostLeavesWhatIsLeftTheSecondLine",
                   80,
                   " \t1\t2147483691037456385064891\tGold\nbought\t1\t1.00\tB",
                   {" Overall cost: 2147483620063608561467392.00 Bought: 50%",
                    " Left to buy: 2147483620063608561467392.00"}},
        // Wider than the line: cut at its edge with a mark, never to a shorter number.
        HeaderCase{"AFigureWiderThanTheLineEndsInAnEllipsis",
                   40,
                   " \t1\t2147483691037456385064891\tGold\nbought\t1\t1.00\tB",
                   {" Overall cost: 214748362006360856146739…", " Bought: 50%"}},
        HeaderCase{"HugeFiguresMoveRight",
                   80,
                   " \t2147483647\t10.00\tA",
                   {" Overall cost: 21474836480.00 Bought: 0%   Left to buy: 21474836480.00", ""}},
        // What is left goes beside the bought share when it fits there; here it does not.
        HeaderCase{"HugeFiguresTakeTwoLines",
                   40,
                   " \t2147483647\t10.00\tA",
                   {" Overall cost: 21474836480.00", " Bought: 0%"}},
        HeaderCase{"WhatIsLeftHiddenWhenTwoLinesAreFull",
                   40,
                   " \t2147483647\t10.00\tA\nbought\t2147483647\t99999.99\tB",
                   {" Overall cost: 214769822859264.00", " Bought: 50%"}},
        HeaderCase{"WhatIsLeftBesideTheBoughtShareOnTheSecondLine",
                   45,
                   " \t1\t1.00\tA\nbought\t2147483647\t99999.99\tB",
                   {" Overall cost: 214748348022784.00", " Bought: 50%  Left to buy: 1.00"}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace apptest
