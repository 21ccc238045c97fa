/*
 * Pins down the store's text format: one line per entry, lines joined by line feeds with none
 * after the last. Each line has four tab-separated fields, a mark, the quantity, the price with
 * two decimals and the name. Parameterized tables fix exact encodings and decodings, and each case
 * is named through the name lambda. A plain reference reader and snprintf-built lines check the
 * block-scanning reader and the fixed-store writer wherever separators fall and however long names
 * are. Round-trip tests show what a write followed by a read keeps and what it changes.
 */
#include "ListData/ListStore.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "ListData/NumberText.h"
#include "ProductTesting.h"
#include "tests/Support/Support.h"

namespace {

using Products = std::vector<Product>;

// Each case's name becomes the parameterized test's name, so it must be a valid identifier and
// unique.
struct EncodeCase {
    const char* name;
    Products products;
    std::string text;
};

class EncodeTest : public testing::TestWithParam<EncodeCase> {};

TEST_P(EncodeTest, WritesOneLinePerEntry) {
    EXPECT_EQ(textFromProducts(GetParam().products), GetParam().text);
}

// Prices are rounded to two decimals: 2.499 is written 2.50, 99.999 is written 100.00 and 0.125 is
// written 0.12. Names are copied verbatim, never used as a format. Both int32 limits are written
// in full.
INSTANTIATE_TEST_SUITE_P(
    Examples, EncodeTest,
    testing::Values(
        EncodeCase{"Empty", {}, ""},
        EncodeCase{"NotBought", {{"Milk", 2, 1.5f, false}}, " \t2\t1.50\tMilk"},
        EncodeCase{"Bought", {{"Milk", 2, 1.5f, true}}, "bought\t2\t1.50\tMilk"},
        EncodeCase{"TwoEntries",
                   {{"Milk", 2, 1.5f, false}, {"Eggs", 10, 0.25f, true}},
                   " \t2\t1.50\tMilk\nbought\t10\t0.25\tEggs"},
        EncodeCase{"ZeroPriceNegativeQuantity", {{"Salt", -3, 0.0f, false}}, " \t-3\t0.00\tSalt"},
        EncodeCase{"FinerPriceRounds", {{"a", 1, 2.499f, false}}, " \t1\t2.50\ta"},
        EncodeCase{"RoundsUpToHundred", {{"a", 1, 99.999f, false}}, " \t1\t100.00\ta"},
        EncodeCase{"HalfGoesToEven", {{"a", 1, 0.125f, false}}, " \t1\t0.12\ta"},
        EncodeCase{"EmptyName", {{"", 1, 1.0f, false}}, " \t1\t1.00\t"},
        EncodeCase{
            "NameIsNotAFormat", {{"%s%n%@ 100%", 1, 1.0f, false}}, " \t1\t1.00\t%s%n%@ 100%"},
        EncodeCase{"QuantityLimits",
                   {{"a", std::numeric_limits<int32_t>::max(), 1.0f, false},
                    {"b", std::numeric_limits<int32_t>::min(), 1.0f, false}},
                   " \t2147483647\t1.00\ta\n \t-2147483648\t1.00\tb"}),
    [](const auto& info) { return info.param.name; });

// This is the reverse table: the text to read and the products it must give.
struct DecodeCase {
    const char* name;
    std::string text;
    Products products;
};

class DecodeTest : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTest, ReadsTheEntries) {
    EXPECT_EQ(productsFromText(GetParam().text), GetParam().products);
}

// Only the exact mark "bought" reads as bought; "Bought", "BOUGHT", an empty mark, " " and "bought
// " all read as not bought. Numbers are read leniently: "7x" gives 7, "1,50" gives 1, "abc" gives
// 0. Quantities beyond int32 clamp to its limits.
INSTANTIATE_TEST_SUITE_P(
    Examples, DecodeTest,
    testing::Values(
        DecodeCase{"Empty", "", {}},
        DecodeCase{"OneLine", " \t2\t1.50\tMilk", {{"Milk", 2, 1.5f, false}}},
        DecodeCase{"TwoLines",
                   "bought\t2\t1.50\tMilk\n \t-3\t0.00\tSalt",
                   {{"Milk", 2, 1.5f, true}, {"Salt", -3, 0.0f, false}}},
        DecodeCase{"MarkComparedExactly",
                   "Bought\t1\t1\ta\nBOUGHT\t1\t1\tb\n\t1\t1\tc\n \t1\t1\td\nbought \t1\t1\te",
                   {{"a", 1, 1.0f, false},
                    {"b", 1, 1.0f, false},
                    {"c", 1, 1.0f, false},
                    {"d", 1, 1.0f, false},
                    {"e", 1, 1.0f, false}}},
        DecodeCase{"LenientNumbers",
                   " \t7x\t1,50\ta\n \t   7\t 2.5kg\tb\n \tabc\tabc\tc",
                   {{"a", 7, 1.0f, false}, {"b", 7, 2.5f, false}, {"c", 0, 0.0f, false}}},
        DecodeCase{
            "NameKeptAsItStands",
            " \t1\t1.00\t  spaced %s %n 100%  \n \t1\t1.00\tcarriage\rreturn",
            {{"  spaced %s %n 100%  ", 1, 1.0f, false}, {"carriage\rreturn", 1, 1.0f, false}}},
        DecodeCase{"EmptyName", " \t1\t1.00\t", {{"", 1, 1.0f, false}}},
        DecodeCase{"FieldsAfterTheFourthIgnored",
                   " \t1\t1.00\tcut\there\tand here",
                   {{"cut", 1, 1.0f, false}}},
        DecodeCase{"ShortLinesSkipped",
                   "\n \t1\t1.00\ta\n\n\nbroken\tline\n \t2\t2.00\tb\n",
                   {{"a", 1, 1.0f, false}, {"b", 2, 2.0f, false}}},
        DecodeCase{"OnlyLineFeeds", "\n\n\n", {}},
        DecodeCase{"ThreeFieldsOnly", "bought\t1\t1.00", {}},
        DecodeCase{"QuantityClamps",
                   " \t99999999999\t1\ta\n \t-99999999999\t1\tb",
                   {{"a", std::numeric_limits<int32_t>::max(), 1.0f, false},
                    {"b", std::numeric_limits<int32_t>::min(), 1.0f, false}}}),
    [](const auto& info) { return info.param.name; });

// Lines read as their fields say, split the plain way: what the reader that finds tabs and line
// feeds a block of 16 bytes at a time must give wherever they fall in a block.
Products readTheObviousWay(const std::string& text) {
    Products products;
    std::size_t lineStart = 0;
    // The `<=` makes the text after the last line feed a line too, even when it is empty. An empty
    // line yields one field and is skipped.
    while (lineStart <= text.size()) {
        std::size_t lineEnd = text.find('\n', lineStart);
        if (lineEnd == std::string::npos) {
            lineEnd = text.size();
        }
        std::vector<std::string> fields;
        std::size_t fieldStart = lineStart;
        // The last field runs to the line end, so fields after the fourth are collected but never
        // used.
        for (;;) {
            const std::size_t tab = text.find('\t', fieldStart);
            if (tab == std::string::npos || tab >= lineEnd) {
                fields.push_back(text.substr(fieldStart, lineEnd - fieldStart));
                break;
            }
            fields.push_back(text.substr(fieldStart, tab - fieldStart));
            fieldStart = tab + 1;
        }
        // Lines with fewer than four fields give no entry, which matches the store's rule for
        // short lines.
        if (fields.size() >= 4) {
            products.push_back(
                {fields[3], intValue(fields[1]), floatValue(fields[2]), fields[0] == "bought"});
        }
        // After the last line, lineEnd is text.size(), so lineStart passes the end and the loop
        // stops.
        lineStart = lineEnd + 1;
    }
    return products;
}

TEST(ListStoreTest, ReadsLinesWhereverTheirTabsAndLineFeedsFallInABlock) {
    const std::vector<std::string> lines = {
        "bought\t2\t1.50\tMilk",
        " \t12\t0.49\tOlive oil, extra virgin 6",
        "\t\t\t",
        "bought\t1\t1\tname\tthen\tmore\tfields\tand\ttabs",
        "no tabs at all in this rather long line",
        "a\tb\tc",
        "",
        " \t-7\t12345.678\tsixteen chars!!!",
    };
    int entries = 0;
    // Shifts from 0 to 33 move each separator through every position of more than two 16-byte
    // blocks.
    for (std::size_t shift = 0; shift <= 33; ++shift) {
        std::string text;
        // Each text holds 24 lines, three rounds of the eight lines, started at a different line
        // for each shift.
        for (std::size_t i = 0; i < lines.size() * 3; ++i) {
            const std::string& line = lines[(i + shift) % lines.size()];
            // A prefix of `shift` spaces and a name stretched by it move every separator along.
            text += std::string(i == 0 ? shift : 0, ' ') + line +
                    std::string((i * shift) % 17, 'x') + (i + 1 < lines.size() * 3 ? "\n" : "");
        }
        SCOPED_TRACE(text);
        const Products expected = readTheObviousWay(text);
        EXPECT_EQ(productsFromText(text), expected);
        ProductsTextReader reader;
        // Pieces of 7 + shift bytes, 7 to 40 in all, cut the text at a different place for every
        // shift.
        for (std::string_view piece : support::cut(text, 7 + shift)) {
            reader.read(piece);
        }
        EXPECT_EQ(reader.finish(), expected);
        entries += static_cast<int>(expected.size());
    }
    // Five of the eight lines have four fields, so each text holds 15 entries and 510 over all
    // shifts; falling below 306 means many were lost.
    EXPECT_GT(entries, 34 * 9);  // most lines are entries
}

// Lines are written with fixed-size stores that run past a short name and past small numbers:
// every name length around the strings' own limit (short names live inside the string, a reserved
// one on the heap), with quantities and prices of every width, in a list and alone.
TEST(ListStoreTest, EveryLineIsWhatPrintfWouldWrite) {
    Products products;
    std::string expected;
    // Names of 0 to 40 bytes are tried, each with its default capacity and with 64 reserved.
    for (std::size_t length = 0; length <= 40; ++length) {
        for (const bool reserved : {false, true}) {
            std::string name(length, static_cast<char>('a' + length % 26));
            if (reserved) {
                name.reserve(64);
            }
            // Quantities run from one to six digits, some with a minus sign, so the number fields
            // take many widths.
            for (const int32_t quantity : {-120, -9, 0, 7, 10, 99, 100, 123456}) {
                // For example, a length of 2 with quantity 10 gives 2.74 + 10 = 12.74.
                const float price =
                    static_cast<float>(length) * 1.37f + static_cast<float>(quantity);
                // The cast wraps negative quantities modulo 2^64, which keeps their parity, so
                // bought still alternates.
                const bool bought = (length + static_cast<std::size_t>(quantity)) % 2 == 0;
                // snprintf with "%i\t%.2f" is the reference for the two number fields.
                char numbers[64];
                std::snprintf(numbers, sizeof numbers, "%i\t%.2f", quantity,
                              static_cast<double>(price));
                const std::string line =
                    std::string(bought ? "bought" : " ") + "\t" + numbers + "\t" + name;
                ASSERT_EQ(textFromProducts({{name, quantity, price, bought}}), line) << line;
                // The lines are joined with line feeds and no trailing one, just as the store
                // writes a list.
                expected += (products.empty() ? "" : "\n") + line;
                products.push_back({name, quantity, price, bought});
            }
        }
    }
    EXPECT_EQ(textFromProducts(products), expected);
    std::string pieces;
    // The piecewise writer must produce the same bytes as the whole-list writer.
    textFromProductsInPieces(products, [&](std::string_view piece) { pieces += piece; });
    EXPECT_EQ(pieces, expected);
}

TEST(ListStoreTest, RoundTripGivesTheSameEntriesAndText) {
    const Products products = {{"Milk", 2, 1.5f, false},
                               {"Bread", 0, 1.99f, true},
                               {"", -3, 0.0f, false},
                               {" odd %name% ", std::numeric_limits<int32_t>::min(), 2.675f, true},
                               {"Big", std::numeric_limits<int32_t>::max(), 123456.78f, false}};
    const std::string text = textFromProducts(products);
    const Products read = productsFromText(text);
    ASSERT_EQ(read.size(), products.size());
    for (std::size_t i = 0; i < products.size(); ++i) {
        EXPECT_EQ(read[i].productName, products[i].productName);
        EXPECT_EQ(read[i].quantity, products[i].quantity);
        EXPECT_EQ(read[i].bought, products[i].bought);
    }
    // Prices are compared apart from the loop because they pass through two-decimal text. 2.675f
    // is stored slightly below 2.675, so it comes back as 2.67.
    EXPECT_EQ(read[0].price, 1.5f);
    EXPECT_EQ(read[1].price, 1.99f);
    EXPECT_EQ(read[3].price, 2.67f);  // written with two decimals
    // A second write of what was read gives the same text, so the format settles after one round
    // trip.
    EXPECT_EQ(textFromProducts(read), text);
}

TEST(ListStoreTest, PricesKeepTwoDecimalsAcrossAWriteAndARead) {
    // 2.499 is written "2.50" and read back as 2.5, and 99.999 becomes 100.
    EXPECT_EQ(productsFromText(textFromProducts({{"a", 1, 2.499f, false}}))[0].price, 2.5f);
    EXPECT_EQ(productsFromText(textFromProducts({{"a", 1, 99.999f, false}}))[0].price, 100.0f);
}

TEST(ListStoreTest, TabInANameCutsItAndLineFeedSplitsTheEntry) {
    // The format has no escape; this is why the item form turns both into spaces.
    EXPECT_EQ(productsFromText(textFromProducts({{"left\tright", 1, 1.0f, false}})),
              (Products{{"left", 1, 1.0f, false}}));
    // The line feed ends the first line at "up"; "down" has no tab, so it is a one-field line that
    // gets skipped.
    EXPECT_EQ(productsFromText(textFromProducts({{"up\ndown", 1, 1.0f, false}})),
              (Products{{"up", 1, 1.0f, false}}));
}

// A damaged store of line feeds or tabs alone holds no entry and must not take memory for one.
TEST(ListStoreTest, RoomIsTakenOnlyForEntriesThatCanBeThere) {
    // A megabyte of line feeds holds only empty lines, so no room is reserved at all.
    EXPECT_EQ(productsFromText(std::string(1 << 20, '\n')).capacity(), 0u);
    // A megabyte of tabs is one line with many fields, which is at most one entry.
    EXPECT_LE(productsFromText(std::string(1 << 20, '\t')).capacity(), 1u);
    // The final "\t\t\t\t\t" has six empty fields and reads as an entry: not bought, quantity 0,
    // price 0, empty name.
    const Products read = productsFromText(std::string(1000, '\n') + " \t1\t1\tx" +
                                           std::string(1000, '\n') + "\t\t\t\t\t");
    EXPECT_EQ(read, (Products{{"x", 1, 1.0f, false}, {"", 0, 0.0f, false}}));
}

TEST(ListStoreTest, LargeListRoundTrips) {
    Products products;
    // Quantities run from -2500 to 2499, and prices are quarters below 250, so they survive two
    // decimals exactly.
    for (int i = 0; i < 5000; ++i) {
        products.push_back({"item " + std::to_string(i), i - 2500,
                            static_cast<float>(i % 1000) / 4.0f, i % 3 == 0});
    }
    const std::string text = textFromProducts(products);
    EXPECT_EQ(productsFromText(text), products);
    // No line feed follows the last entry, even in a long list.
    EXPECT_NE(text.back(), '\n');
}

}  // namespace
