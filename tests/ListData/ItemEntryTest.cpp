/*
 * Checks the item form's text helpers: acceptsPriceEdit judges a price edit by the text already in
 * the field, priceTextAddingPoint and priceTextWith99 rewrite price text, fillInTexts turns a
 * stored item into the three form texts, and valuesFromTexts reads them back. The last tests chain
 * these helpers with textFromProducts and productsFromText. A name, quantity and price must
 * survive the trip from the form to the stored list and back. Each stored entry that is opened and
 * saved unchanged must come out byte for byte as it was.
 */
#include "ListData/ItemEntry.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "ListData/ListStore.h"

namespace {

// The price text already in the field, the text the edit would insert, and whether the edit is
// expected to be let through.
struct EditCase {
    const char* before;
    const char* replacement;
    bool accepted;
};

class PriceEditTest : public testing::TestWithParam<EditCase> {};

// Only the existing text decides. An empty replacement is a deletion and always passes. Otherwise
// the cases show a refusal once the piece after the first point, up to any next point, already
// holds two UTF-16 units.
TEST_P(PriceEditTest, JudgesTheTextBeforeTheEdit) {
    EXPECT_EQ(acceptsPriceEdit(GetParam().before, GetParam().replacement), GetParam().accepted)
        << '"' << GetParam().before << "\" + \"" << GetParam().replacement << '"';
}

// Worked cases: "12.34" has the piece "34", two units, so "5" is refused. "1..5" has an empty
// second piece and is accepted. "\xC3\xA9" is one UTF-16 unit, while the four-byte character is a
// surrogate pair and counts as two.
INSTANTIATE_TEST_SUITE_P(
    Examples, PriceEditTest,
    testing::Values(EditCase{"", "1", true}, EditCase{"", "abc", true}, EditCase{"12", "3", true},
                    EditCase{"12.", "3", true}, EditCase{"12.3", "4", true},
                    EditCase{"12.34", "5", false},  // wherever the cursor stands
                    EditCase{"12.34", "", true},    // deletions are always accepted
                    EditCase{"1.2", "345", true},   // a paste is judged like a keystroke
                    EditCase{"1.2", ".", true},     // the replacement is never examined
                    EditCase{"1..5", "6", true},    // second piece empty
                    EditCase{"1.23.", "4", false},  // second piece "23"
                    EditCase{".12", "3", false}, EditCase{".1", "2", true},
                    EditCase{"5.\xC3\xA9", "1", true},             // one UTF-16 unit
                    EditCase{"5.\xF0\x9F\x8D\x8E", "1", false}));  // a surrogate pair

// An empty optional means the helper declines to add a point.
struct PointCase {
    const char* before;
    std::optional<std::string> after;
};

class DecimalPointTest : public testing::TestWithParam<PointCase> {};

// A point is appended only when the text holds none yet, whatever else it contains, so "abc"
// becomes "abc.". One point already present, with or without digits after it, gives no result.
TEST_P(DecimalPointTest, AddsOnePointOnly) {
    EXPECT_EQ(priceTextAddingPoint(GetParam().before), GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(Examples, DecimalPointTest,
                         testing::Values(PointCase{"", "."}, PointCase{"12", "12."},
                                         PointCase{"12.", std::nullopt},
                                         PointCase{"12.5", std::nullopt},
                                         PointCase{"12.34", std::nullopt},
                                         PointCase{"abc", "abc."}));

struct With99Case {
    const char* before;
    const char* after;
};

class With99Test : public testing::TestWithParam<With99Case> {};

TEST_P(With99Test, ReplacesTheCentsWith99) {
    EXPECT_EQ(priceTextWith99(GetParam().before), GetParam().after);
}

// The whole part is kept and the cents become 99. An empty or missing whole part reads as 0. Text
// that is not a number, such as "%n%s", gives 0.99. Whole parts beyond the int32 range are
// clamped, so "99999999999" becomes 2147483647.99.
INSTANTIATE_TEST_SUITE_P(Examples, With99Test,
                         testing::Values(With99Case{"", "0.99"}, With99Case{"12.5", "12.99"},
                                         With99Case{"7.", "7.99"}, With99Case{".5", "0.99"},
                                         With99Case{"12.99", "12.99"}, With99Case{"-3.5", "-3.99"},
                                         With99Case{"99999999999", "2147483647.99"},
                                         With99Case{"-99999999999", "-2147483648.99"},
                                         With99Case{"%n%s", "0.99"}));

// A stored item and the name, quantity and price texts the form is expected to show for it.
struct FillInCase {
    const char* name;
    int32_t quantity;
    float price;
    FieldTexts texts;
};

class FillInTest : public testing::TestWithParam<FillInCase> {};

// A zero quantity and a zero price, including -0.0f, show as empty fields. Any other price is
// shown with two decimals of the float as held, so 2.675f shows "2.67" and 19.995f shows "20.00".
TEST_P(FillInTest, ShowsZeroAsAnEmptyField) {
    const FieldTexts texts = fillInTexts(GetParam().name, GetParam().quantity, GetParam().price);
    EXPECT_EQ(texts.name, GetParam().texts.name);
    EXPECT_EQ(texts.quantity, GetParam().texts.quantity);
    EXPECT_EQ(texts.price, GetParam().texts.price);
}

INSTANTIATE_TEST_SUITE_P(Examples, FillInTest,
                         testing::Values(FillInCase{"", 0, 0.0f, {"", "", ""}},
                                         FillInCase{"Milk", -2, 1.5f, {"Milk", "-2", "1.50"}},
                                         FillInCase{"Tea", 0, 0.5f, {"Tea", "", "0.50"}},
                                         FillInCase{
                                             "Negative zero", 3, -0.0f, {"Negative zero", "3", ""}},
                                         FillInCase{"  %s  ", 1, 2.675f, {"  %s  ", "1", "2.67"}},
                                         FillInCase{"x", 1, 19.995f, {"x", "1", "20.00"}},
                                         FillInCase{"x", 1, -4.25f, {"x", "1", "-4.25"}}));

// The three form texts and the values valuesFromTexts is expected to read from them.
struct ValuesCase {
    const char* name;
    const char* quantity;
    const char* price;
    FormValues values;
};

class ValuesFromTextsTest : public testing::TestWithParam<ValuesCase> {};

// Quantity and price are read from their leading number, so " 3" gives 3, "2x" gives 2, "1.5.9"
// gives 1.5 and "abc" gives 0. Each tab and line feed in the name becomes one space, while
// carriage returns and every other character are kept.
TEST_P(ValuesFromTextsTest, ReadsTheFields) {
    const FormValues values =
        valuesFromTexts(GetParam().name, GetParam().quantity, GetParam().price);
    EXPECT_EQ(values.name, GetParam().values.name);
    EXPECT_EQ(values.quantity, GetParam().values.quantity);
    EXPECT_EQ(values.price, GetParam().values.price);
}

// Worked name: "a\tb\nc\rd\r\ne" becomes "a b c\rd\r e". Only the tab and the two line feeds
// change, so the length stays the same. A quantity of "99999999999" is clamped to 2147483647.
INSTANTIATE_TEST_SUITE_P(
    Examples, ValuesFromTextsTest,
    testing::Values(ValuesCase{"", "", "", {"", 0, 0.0f}},
                    ValuesCase{"Milk", " 3", "1.5.9", {"Milk", 3, 1.5f}},
                    ValuesCase{"Milk", "2x", "abc", {"Milk", 2, 0.0f}},
                    ValuesCase{
                        "  kept  as  is %s ", "-1", "-0.5", {"  kept  as  is %s ", -1, -0.5f}},
                    ValuesCase{"a\tb\nc\rd\r\ne", "1", "1", {"a b c\rd\r e", 1, 1.0f}},
                    ValuesCase{"\rx\r", "1", "1", {"\rx\r", 1, 1.0f}},
                    ValuesCase{"\t\tx\n", "1", "1", {"  x ", 1, 1.0f}},
                    // Only the two characters that the stored list cannot hold are changed.
                    ValuesCase{"\v\f\x01 \xC4\x8C"
                               "aj \xE2\x98\x95",
                               "1",
                               "1",
                               {"\v\f\x01 \xC4\x8C"
                                "aj \xE2\x98\x95",
                                1, 1.0f}},
                    ValuesCase{"x", "99999999999", "2.675", {"x", 2147483647, 2.675f}}));

// A filled-in price always carries two decimals, as "3.00" does. Typing into it is refused until a
// deletion shortens it, as "3.0" shows, and no point can be added. priceTextWith99 still works on
// it.
TEST(ItemEntryTest, FilledInPriceRefusesTypingUntilACharacterIsDeleted) {
    const std::string price = fillInTexts("x", 1, 3.0f).price;
    EXPECT_EQ(price, "3.00");
    EXPECT_FALSE(acceptsPriceEdit(price, "5"));
    EXPECT_TRUE(acceptsPriceEdit(price, ""));
    EXPECT_TRUE(acceptsPriceEdit("3.0", "5"));
    EXPECT_EQ(priceTextAddingPoint(price), std::nullopt);
    EXPECT_EQ(priceTextWith99(price), "3.99");
}

// Each price and quantity goes through the form and back. The int32 minimum included tests the
// widest negative quantity text.
TEST(ItemEntryTest, RoundTripThroughTheForm) {
    for (const float price : {0.0f, 1.5f, 2.675f, 19.995f, 1234.5f}) {
        for (const int32_t quantity : {0, 1, -7, std::numeric_limits<int32_t>::min()}) {
            const FieldTexts texts = fillInTexts("Name", quantity, price);
            const FormValues values = valuesFromTexts(texts.name, texts.quantity, texts.price);
            EXPECT_EQ(values.name, "Name");
            EXPECT_EQ(values.quantity, quantity);
            // The form shows two decimals, so what comes back is the two-decimal value.
            EXPECT_EQ(fillInTexts("", 0, values.price).price, texts.price);
        }
    }
    // An untouched empty form reads back as a zero quantity and a zero price.
    const FieldTexts empty = fillInTexts("", 0, 0.0f);
    const FormValues values = valuesFromTexts(empty.name, empty.quantity, empty.price);
    EXPECT_EQ(values.quantity, 0);
    EXPECT_EQ(values.price, 0.0f);
}

// A tab typed into the name would cut it when the list is read back, and a line feed would split
// the entry into a broken line that is lost; once entered, every name survives the stored list.
TEST(ItemEntryTest, EnteredNamesSurviveTheStoredList) {
    for (const std::string typed : {"left\tright", "up\ndown", "windows\r\nline", "\t\n\r",
                                    "tab at end\t", "plain", "return at end\r", "\rreturn first"}) {
        const FormValues values = valuesFromTexts(typed, "2", "1.5");
        // Each tab or line feed is swapped for a single space, so the name keeps its length.
        EXPECT_EQ(values.name.size(), typed.size());
        // The single entry is stored and read back not bought, and it is expected to come back as
        // one entry with the same name.
        const std::vector<Product> read = productsFromText(
            textFromProducts({{values.name, values.quantity, values.price, false}}));
        ASSERT_EQ(read.size(), 1u) << typed;
        EXPECT_EQ(read[0].productName, values.name);
        EXPECT_EQ(read[0].quantity, 2);
        EXPECT_EQ(read[0].price, 1.5f);
    }
}

// A stored entry opened in the form and saved unchanged is stored as it was, whatever its name
// holds besides the two separators: a carriage return is an ordinary character of a name.
TEST(ItemEntryTest, AStoredNameSavedUnchangedStaysTheSame) {
    // Each stored line gives the bought field (a space or "bought"), then the quantity, the price
    // with two decimals and the name. A carriage return may stand anywhere in the name.
    for (const std::string& stored :
         {std::string(" \t2\t1.50\tcarriage\rreturn"), std::string("bought\t1\t0.30\t\r"),
          std::string(" \t0\t0.00\t\rboth ends\r"), std::string(" \t3\t2.00\twindows\r")}) {
        const std::vector<Product> read = productsFromText(stored);
        ASSERT_EQ(read.size(), 1u) << stored;
        const FieldTexts texts = fillInTexts(read[0].productName, read[0].quantity, read[0].price);
        const FormValues values = valuesFromTexts(texts.name, texts.quantity, texts.price);
        // Saving replaces the entry, not bought, at the same place.
        const std::string saved =
            textFromProducts({{values.name, values.quantity, values.price, read[0].bought}});
        EXPECT_EQ(saved, stored);
    }
}

}  // namespace
