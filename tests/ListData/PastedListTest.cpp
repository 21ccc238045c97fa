/*
 * Tests productFromPastedLine and productsFromPastedText, which turn pasted lines back into
 * products. A table of single lines covers text printout rows, the short form, the markdown
 * checklist, bullet items, plain names and lines that give nothing. Whole text and markdown
 * printouts must come back as kPrinted, and mixed line ends and blank lines are checked as well.
 * Products are compared field by field, price exactly, through the operator== and PrintTo in
 * ProductTesting.h.
 */
#include "ListData/PastedList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "ProductTesting.h"

namespace {

struct LineCase {
    const char* name;
    const char* line;
    // std::nullopt means the line must yield no product.
    std::optional<Product> product;
};

class PastedLine : public testing::TestWithParam<LineCase> {};

TEST_P(PastedLine, ReadsBackWhatThePrintoutWrote) {
    // The pasted line is streamed into the message to identify a failing case.
    EXPECT_EQ(productFromPastedLine(GetParam().line), GetParam().product) << GetParam().line;
}

// This helper keeps each table row to one line.
Product p(const char* name, int32_t quantity, float price, bool bought) {
    return Product{name, quantity, price, bought};
}

// Lines matching no form stay whole as names, even when they hold numbers or a bracket word. In
// markdown, only the escaped asterisks lose their backslash, so "\\&" and "\\(" stay as written. A
// tab becomes a space, ESC is dropped and the ends are trimmed. A lone 0xE9 byte becomes U+FFFD.
// The last argument names each case from its name field, which must therefore be a valid test
// identifier.
INSTANTIATE_TEST_SUITE_P(
    Lines, PastedLine,
    testing::Values(
        // The text printout's rows: number, mark, name padded, quantity, price, line total.
        LineCase{"TextRow", "  2  [x]  Milk          2  1.49  2.98", p("Milk", 2, 1.49f, true)},
        LineCase{"TextRowNotBought", "10  [ ]  Bread  1  2.25  2.25", p("Bread", 1, 2.25f, false)},
        LineCase{"TextRowNameWithNumbers", "1  [ ]  Vitamin C 500  3  4.00  12.00",
                 p("Vitamin C 500", 3, 4.0f, false)},
        LineCase{"TextRowNegative", "3  [ ]  Coupon  1  -2.50  -2.50",
                 p("Coupon", 1, -2.5f, false)},
        LineCase{"TextRowUnnamed", "4  [ ]          0  0.00  0.00", p("", 0, 0.0f, false)},
        LineCase{"TextRowInfinity", "1  [ ]  Gold  1  inf  inf",
                 p("Gold", 1, std::numeric_limits<float>::infinity(), false)},
        // The short form: mark, quantity "x" name, price.
        LineCase{"ShortForm", "[x] 2 x Milk 1.49", p("Milk", 2, 1.49f, true)},
        LineCase{"MarkAndName", "[X] Rye bread", p("Rye bread", 0, 0.0f, true)},
        // The markdown checklist, names unescaped.
        LineCase{"Markdown", "- [x] Milk (2 x 1.49 = 2.98)", p("Milk", 2, 1.49f, true)},
        LineCase{"MarkdownEscapedName", "- [ ] Fish \\& \\*chips\\* \\(2\\) (1 x 5.00 = 5.00)",
                 p("Fish \\& *chips* \\(2\\)", 1, 5.0f, false)},
        LineCase{"MarkdownNameInBrackets", "- [ ] Tea (green) (1 x 3.00 = 3.00)",
                 p("Tea (green)", 1, 3.0f, false)},
        LineCase{"MarkdownWithoutFigures", "- [x] Salt (fine)", p("Salt (fine)", 0, 0.0f, true)},
        LineCase{"ListItem", "* Oat milk", p("Oat milk", 0, 0.0f, false)},
        // Any other line is a name alone.
        LineCase{"Name", "Milk", p("Milk", 0, 0.0f, false)},
        LineCase{"NameWithNumbers", "12 eggs 3.50", p("12 eggs 3.50", 0, 0.0f, false)},
        LineCase{"BracketWord", "[x]ray film", p("[x]ray film", 0, 0.0f, false)},
        LineCase{"NumberAndName", "2  Milk  1.49", p("2  Milk  1.49", 0, 0.0f, false)},
        // Made safe as a name field makes it.
        LineCase{"TabsAndControls", " \tTea\tgreen\x1b[31m \r", p("Tea green[31m", 0, 0.0f, false)},
        LineCase{"InvalidBytes", "Caf\xE9", p("Caf\xEF\xBF\xBD", 0, 0.0f, false)},
        // Lines that give no product: blank ones and the printout's own.
        LineCase{"Blank", " \t ", std::nullopt},
        LineCase{"Header", " #  Product         Qty  Price  Total", std::nullopt},
        LineCase{"Totals", "Overall cost: 8.85  Bought: 33%", std::nullopt},
        LineCase{"TotalsWithLeftToBuy", "Overall cost: 8.85  Bought: 33%  Left to buy: 5.85",
                 std::nullopt},
        LineCase{"MarkdownBought", "Bought: 33%", std::nullopt},
        LineCase{"LeftToBuy", "Left to buy: 5.85", std::nullopt},
        LineCase{"Empty", "The list is empty.", std::nullopt},
        LineCase{"CaptionWithoutAFigure", "Bought: bread", p("Bought: bread", 0, 0.0f, false)}),
    [](const auto& info) { return info.param.name; });

// The price 0.3f prints as 0.30. The asterisks appear escaped in the markdown printout and must
// come back unescaped.
const std::vector<Product> kPrinted = {
    p("Milk", 2, 1.49f, true),
    p("Bread", 1, 2.25f, false),
    p("Fish & *chips*", 3, 0.3f, false),
};

// Whole printouts as `cestovo --print` writes them come back as the list they were written from.
TEST(PastedList, ATextPrintoutComesBack) {
    // The header and totals lines give nothing, so only the three rows return.
    const char* printout =
        "#       Product         Qty  Price  Total\n"
        "1  [x]  Milk              2   1.49   2.98\n"
        "2  [ ]  Bread             1   2.25   2.25\n"
        "3  [ ]  Fish & *chips*    3   0.30   0.90\n"
        "Overall cost: 6.13  Bought: 33%\n";
    EXPECT_EQ(productsFromPastedText(printout), kPrinted);
}

TEST(PastedList, AMarkdownPrintoutComesBack) {
    // CRLF line ends, an empty line and the two trailing spaces on the cost line must not change
    // the result.
    const char* printout =
        "- [x] Milk (2 x 1.49 = 2.98)\r\n"
        "- [ ] Bread (1 x 2.25 = 2.25)\r\n"
        "- [ ] Fish & \\*chips\\* (3 x 0.30 = 0.90)\r\n"
        "\r\n"
        "Overall cost: 6.13  \r\n"
        "Bought: 33%\r\n";
    EXPECT_EQ(productsFromPastedText(printout), kPrinted);
}

TEST(PastedList, EveryKindOfLineEndAndBlankLinesBetween) {
    // \n, \r and \r\n each end a line, and whitespace-only lines are dropped.
    EXPECT_EQ(productsFromPastedText("Milk\n\nBread\r\rEggs\r\n  \nJam"),
              (std::vector<Product>{p("Milk", 0, 0.0f, false), p("Bread", 0, 0.0f, false),
                                    p("Eggs", 0, 0.0f, false), p("Jam", 0, 0.0f, false)}));
    // With no text there are no products.
    EXPECT_TRUE(productsFromPastedText("").empty());
    EXPECT_TRUE(productsFromPastedText("\n \n\t\n").empty());
}

}  // namespace
