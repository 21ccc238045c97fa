// How the screens look beyond their texts: the ASCII stand-ins of a screen without UTF-8, the
// faded look of a bought row, and the roles that the terminal colours.

#include "tests/Application/AppTestSupport.h"

namespace apptest {
namespace {

using LooksTest = AppTest;

// The cells of the first occurrence of an ASCII `text` on the canvas, or none.
std::vector<const CanvasCell*> cellsOfText(const Canvas& canvas, const std::string& text) {
    for (int y = 0; y < canvas.height(); ++y) {
        std::string row;
        std::vector<int> xs;  // the cell of each byte of `row`
        for (int x = 0; x < canvas.width(); ++x) {
            const CanvasCell& cell = canvas.at(x, y);
            if (cell.width == 0) {
                continue;
            }
            for (size_t i = 0; i < cell.glyph.size(); ++i) {
                xs.push_back(x);
            }
            row += cell.glyph;
        }
        size_t at = row.find(text);
        if (at != std::string::npos) {
            std::vector<const CanvasCell*> cells;
            for (size_t i = at; i < at + text.size(); ++i) {
                cells.push_back(&canvas.at(xs[i], y));
            }
            return cells;
        }
    }
    return {};
}

std::string nonASCIIOf(const std::string& text) {
    std::string found;
    for (unsigned char c : text) {
        if (c >= 0x80) {
            found += static_cast<char>(c);
        }
    }
    return found;
}

const std::string kName = "Čaj ✓ zelený";  // a name the user typed, marks and all
const std::string kLong = "Wholegrain rye bread from the bakery on the corner of the square";

TEST_F(LooksTest, AScreenWithoutUnicodeDrawsASCIIStandInsAndLeavesNamesAlone) {
    seedStore(" \t2\t1.50\tMilk\nbought\t1\t2.25\t" + kName + "\n \t1\t1.00\t" + kLong);
    struct Case {
        const char* what;
        int width, height;
        std::vector<std::string> keys;
        std::vector<std::string> expected;  // stand-ins on this screen
    };
    const Case table[] = {
        {"list", 80, 24, {}, {kName + " ", "x", "Wholegrain rye bread from the"}},
        {"list, wide", 200, 60, {}, {"^v move"}},
        {"cut names and hints",
         40,
         12,
         {},
         {"... F1/? help", "3. Wholegrain rye bread from the ba..."}},
        {"editing mode", 80, 24, {"e"}, {"-  1. Milk", " x =", "[Done]"}},
        {"carrying a row", 80, 24, {"e", "m"}, {"^v carry"}},
        {"Delete button", 80, 24, {"d"}, {" Delete "}},
        {"help", 80, 24, {"F1"}, {"+- Keys ", "|", "^v"}},
        {"help, small", 40, 12, {"F1"}, {"+- Keys "}},
        {"item form", 80, 24, {"a"}, {"[Cancel]", "[Save]"}},
        {"too small", 30, 10, {}, {"(Cestovo needs 40x12)"}},
    };
    driver().setShowsOnlyASCII(true);
    launch();
    for (const Case& c : table) {
        SCOPED_TRACE(c.what);
        restart();
        driver().resize(c.width, c.height);
        for (const std::string& key : c.keys) {
            press(key);
        }
        std::string text = screen();
        for (const std::string& expected : c.expected) {
            EXPECT_NE(text.find(expected), std::string::npos) << expected << " in\n" << text;
        }
        // The name is the user's: the terminal decides what of it it can show.
        for (size_t at = text.find(kName); at != std::string::npos; at = text.find(kName)) {
            text.erase(at, kName.size());
        }
        EXPECT_EQ(nonASCIIOf(text), "") << text;
    }

    // The stand-ins belong to that screen: the next launch on a UTF-8 screen has its marks.
    driver().setShowsOnlyASCII(false);
    restart();
    driver().resize(200, 60);
    EXPECT_TRUE(shows("✓")) << screen();
    EXPECT_TRUE(shows("↑↓ move")) << screen();
    driver().resize(40, 12);
    EXPECT_TRUE(shows("3. Wholegrain rye bread from the bake…")) << screen();
}

TEST_F(LooksTest, ABoughtRowIsDrawnFadedAndGetsItsLookBackWhenUnmarked) {
    seedStore(" \t2\t1.50\tMilk\nbought\t3\t0.99\tTea");
    launch();
    auto faded = [&](const std::string& text) {
        std::vector<const CanvasCell*> cells = cellsOfText(driver().canvas(), text);
        EXPECT_FALSE(cells.empty()) << text << " is not on screen:\n" << screen();
        bool all = !cells.empty();
        for (const CanvasCell* cell : cells) {
            all = all && cell->style.dim;
        }
        return all;
    };
    auto checkmarkStyle = [&]() {
        std::vector<const CanvasCell*> cells = cellsOfText(driver().canvas(), "✓");
        return cells.empty() ? std::optional<CellStyle>() : cells.front()->style;
    };
    // Through the cells the table asks for: a bought row's texts are faded, the other's not.
    EXPECT_TRUE(faded("2. Tea"));
    EXPECT_FALSE(faded("1. Milk"));
    const std::optional<CellStyle> mark = checkmarkStyle();
    ASSERT_TRUE(mark);
    EXPECT_TRUE(mark->bold);
    EXPECT_FALSE(mark->dim);

    // Through a tap, which changes the row in place.
    driver().tapRow(0);
    driver().advance(0.5);
    EXPECT_TRUE(faded("1. Milk"));
    driver().tapRow(1);
    driver().advance(0.5);
    EXPECT_FALSE(faded("2. Tea"));
    EXPECT_EQ(checkmarkStyle(), mark) << "the checkmark keeps its look";

    // The cell that showed bought Milk shows Tea after Milk is deleted, and takes its look.
    highlightRow(0);
    press("d");
    press("d");
    driver().advance(0.5);
    EXPECT_EQ(shownRows(), (std::vector<ShownRow>{
                               {"1. Tea", "Price: 0.99, Quantity: 3 (2.97)", false},
                           }));
    EXPECT_FALSE(faded("1. Tea"));
}

TEST_F(LooksTest, WhatTheTerminalColoursIsMarkedByItsRole) {
    seedStore(" \t2\t1.50\tMilk\nbought\t3\t0.99\tTea");
    launch();
    press("Down");
    struct Case {
        std::string text;
        UIStyleRole role;
    };
    const Case table[] = {
        {"Cestovo", UIStyleRole::navigationBar},
        {"[Edit]", UIStyleRole::barButton},
        {"[Add]", UIStyleRole::barButton},
        {"5.97", UIStyleRole::figure},
        {"50%", UIStyleRole::figure},
        {"Overall cost:", UIStyleRole::none},
        {"[Visit the maker's page]", UIStyleRole::button},
        {"F1/?", UIStyleRole::keyName},
        {" help", UIStyleRole::none},
        {"2. Tea", UIStyleRole::highlight},
        {"1. Milk", UIStyleRole::none},
    };
    for (const Case& c : table) {
        std::vector<const CanvasCell*> cells = cellsOfText(driver().canvas(), c.text);
        ASSERT_FALSE(cells.empty()) << c.text << " is not on screen:\n" << screen();
        for (const CanvasCell* cell : cells) {
            EXPECT_EQ(cell->style.role, c.role) << c.text;
        }
    }
}

}  // namespace
}  // namespace apptest
