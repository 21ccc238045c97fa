#include "ListData/Totals.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <vector>

namespace {

using Products = std::vector<Product>;

Products boughtOf(int bought, int total) {
    Products products(static_cast<std::size_t>(total), Product{"x", 1, 1.0f, false});
    for (int i = 0; i < bought; ++i) {
        products[static_cast<std::size_t>(i)].bought = true;
    }
    return products;
}

struct TotalsCase {
    const char* name;
    Products products;
    const char* overall;
    const char* progress;
};

class TotalsTest : public testing::TestWithParam<TotalsCase> {};

TEST_P(TotalsTest, GivesBothTexts) {
    EXPECT_EQ(overallText(GetParam().products), GetParam().overall);
    EXPECT_EQ(progressText(GetParam().products), GetParam().progress);
}

INSTANTIATE_TEST_SUITE_P(
    Examples, TotalsTest,
    testing::Values(
        TotalsCase{"Empty", {}, "0.00", "0%"},
        TotalsCase{"ZeroPricesNothingBought",
                   {{"a", 3, 0.0f, false}, {"b", 1, 0.0f, false}},
                   "0.00",
                   "0%"},
        TotalsCase{"WorkedExample", {{"a", 2, 1.5f, false}, {"b", 3, 0.99f, true}}, "5.97", "50%"},
        TotalsCase{"BoughtEntriesCount", {{"a", 2, 1.5f, true}}, "3.00", "100%"},
        TotalsCase{"NegativeQuantity", {{"a", -2, 1.5f, false}}, "-3.00", "0%"},
        TotalsCase{"ExactHalfCent", {{"a", 1, 0.125f, false}}, "0.12", "0%"},
        TotalsCase{"OneOfThree", boughtOf(1, 3), "3.00", "33%"},
        TotalsCase{"TwoOfThree", boughtOf(2, 3), "3.00", "67%"},
        TotalsCase{"AllOfThree", boughtOf(3, 3), "3.00", "100%"},
        TotalsCase{"OneOfEightIsAHalfDown", boughtOf(1, 8), "8.00", "12%"},
        TotalsCase{"ThreeOfEightIsAHalfUp", boughtOf(3, 8), "8.00", "38%"},
        TotalsCase{"OneOfTwoHundred", boughtOf(1, 200), "200.00", "0%"},
        TotalsCase{"AllButOneOfTwoHundred", boughtOf(199, 200), "200.00", "100%"}),
    [](const auto& info) { return info.param.name; });

TEST(TotalsTest, SumStaysInSinglePrecision) {
    // 2^24 + 1 is not a float: the small amount is lost, where a double sum would keep it.
    EXPECT_EQ(overallText({{"big", 1, 16777216.0f, false}, {"small", 1, 1.0f, false}}),
              "16777216.00");
    // The quantity is rounded to single precision before it is multiplied: 16777217 -> 16777216.
    EXPECT_EQ(overallText({{"a", 16777217, 1.0f, false}}), "16777216.00");
    // The line amount is rounded to single precision; in double it would be 11000001.34.
    EXPECT_EQ(overallText({{"a", 10000001, 1.1f, false}}), "11000001.00");
    // Ten thousand additions of 0.1f drift in single precision; a double sum would give 1000.00.
    EXPECT_EQ(overallText(Products(10000, Product{"a", 1, 0.1f, false})), "999.90");
}

}  // namespace

// What is left to buy: the overall cost's sum over the entries not bought, with its money rules.
struct LeftToBuyCase {
    const char* name;
    Products products;
    const char* left;
};

class LeftToBuyTest : public testing::TestWithParam<LeftToBuyCase> {};

TEST_P(LeftToBuyTest, SumsWhatIsNotBought) {
    EXPECT_EQ(leftToBuyText(GetParam().products), GetParam().left);
}

INSTANTIATE_TEST_SUITE_P(
    Examples, LeftToBuyTest,
    testing::Values(
        LeftToBuyCase{"Empty", {}, "0.00"},
        LeftToBuyCase{"AllBought", {{"a", 2, 1.5f, true}, {"b", 3, 0.99f, true}}, "0.00"},
        LeftToBuyCase{"NoneBought", {{"a", 2, 1.5f, false}, {"b", 3, 0.99f, false}}, "5.97"},
        LeftToBuyCase{"SomeBought", {{"a", 2, 1.5f, false}, {"b", 3, 0.99f, true}}, "3.00"},
        LeftToBuyCase{"ExactHalfCentGoesToEven", {{"a", 1, 0.125f, false}}, "0.12"},
        // 2.675 is held just below itself in single precision, so it rounds down.
        LeftToBuyCase{"RoundsTheSinglePrecisionValue", {{"a", 1, 2.675f, false}}, "2.67"},
        LeftToBuyCase{"NegativeQuantity", {{"a", -2, 1.5f, false}, {"b", 1, 9.0f, true}}, "-3.00"},
        // A small amount vanishes next to a big one, as in the overall cost.
        LeftToBuyCase{"SinglePrecisionSum",
                      {{"big", 1, 16777216.0f, false}, {"small", 1, 1.0f, false}},
                      "16777216.00"}),
    [](const auto& info) { return info.param.name; });

TEST(LeftToBuyTest, EqualsTheOverallCostWhenNothingIsBought) {
    Products products;
    for (int i = 0; i < 50; ++i) {
        products.push_back(Product{"x", i, 0.01f * static_cast<float>(i) + 0.33f, false});
    }
    EXPECT_EQ(leftToBuyText(products), overallText(products));
}

// The figures a change shows, from one pass: each the same as its own function gives, down to
// the single-precision order of the sums, whichever entries are bought.
TEST(ListFiguresTest, AreWhatEachFigureGivesOnItsOwn) {
    std::vector<Products> lists = {
        {},
        {{"a", 2, 1.5f, false}, {"b", 3, 0.99f, true}},
        {{"big", 1, 16777216.0f, true}, {"small", 1, 1.0f, false}, {"more", 1, 1.0f, false}},
        {{"a", -2, 1.5f, false}, {"b", 1, 9.0f, true}},
        {{"a", 1, std::numeric_limits<float>::infinity(), false}, {"b", 1, 1.0f, true}},
        boughtOf(3, 8),
        boughtOf(0, 200),
        boughtOf(200, 200),
    };
    std::mt19937 random(7);
    std::uniform_int_distribution<int> quantity(-3, 40);
    std::uniform_real_distribution<float> price(0.0f, 300.0f);
    Products drifting;
    for (int i = 0; i < 20000; ++i) {
        drifting.push_back({"x", quantity(random), price(random), random() % 3 == 0});
    }
    lists.push_back(drifting);
    for (const Products& products : lists) {
        SCOPED_TRACE(products.size());
        const ListFigures figures = listFigures(products);
        EXPECT_EQ(figures.overall, overallText(products));
        EXPECT_EQ(figures.leftToBuy, leftToBuyText(products));
        EXPECT_EQ(figures.progress, progressText(products));
    }
}
