/*
 * Checks that the list's number texts are written and read with a point even while the C locale
 * uses a comma. A fixture switches every locale category to German UTF-8 before each test and
 * restores the earlier locale afterwards. When neither German locale name is available, the
 * fixture hands over to MISSING_TOOL. One test checks the writers (rows, totals, progress, fill-in
 * texts, detail line) and one checks the readers.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "ListData/ItemEntry.h"
#include "ListData/ListModel.h"
#include "ListData/ListStore.h"
#include "ListData/NumberText.h"
#include "ListData/Totals.h"
#include "tests/Support/MissingTool.h"

namespace {

// Under a locale whose decimal separator is "," every text keeps ".", in both directions.
class GermanLocaleTest : public testing::Test {
  protected:
    void SetUp() override {
        // A null name only queries the current locale. The result is copied into a string because
        // the pointer setlocale returns may be overwritten by the next setlocale call.
        previous_ = std::setlocale(LC_ALL, nullptr);
        // Both spellings are tried, since either may be the one installed.
        if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr &&
            std::setlocale(LC_ALL, "de_DE.utf8") == nullptr) {
            MISSING_TOOL("the de_DE.UTF-8 locale is not installed");
        }
        // Confirms the comma really is the decimal point, so the tests below prove something.
        ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    }
    void TearDown() override { std::setlocale(LC_ALL, previous_.c_str()); }

  private:
    std::string previous_;
};

TEST_F(GermanLocaleTest, TextsKeepThePoint) {
    const std::vector<Product> products = {{"Milch", 2, 1.5f, false}, {"Brot", 1, 2.25f, true}};
    // An unbought row starts with a space in place of "bought". Fields are tab-separated, and rows
    // are joined by a newline with none after the last.
    EXPECT_EQ(textFromProducts(products), " \t2\t1.50\tMilch\nbought\t1\t2.25\tBrot");
    // 2 × 1.5 + 1 × 2.25 = 5.25.
    EXPECT_EQ(overallText(products), "5.25");
    // One of the two entries is bought, so 50%.
    EXPECT_EQ(progressText(products), "50%");
    // No thousands grouping appears in either text.
    EXPECT_EQ(fillInTexts("x", 1234567, 1234.5f).price, "1234.50");
    EXPECT_EQ(fillInTexts("x", 1234567, 1234.5f).quantity, "1234567");
    ListModel model;
    model.products = products;
    // The bracketed figure is quantity times price: 2 × 1.50 = 3.00.
    EXPECT_EQ(model.detailText(0), "Price: 1.50, Quantity: 2 (3.00)");
}

TEST_F(GermanLocaleTest, ReadersTakeThePointNotTheComma) {
    EXPECT_EQ(floatValue("1.5"), 1.5f);
    // The comma ends the number, so only the 1 is read.
    EXPECT_EQ(floatValue("1,5"), 1.0f);
    // Both sides round the same decimal to the same float.
    EXPECT_EQ(floatValue("123456789.125"), 123456789.125f);
    EXPECT_EQ(intValue("1.234"), 1);
    EXPECT_EQ(productsFromText(" \t2\t1.50\tMilch")[0].price, 1.5f);
}

}  // namespace
