// A comma typed or pasted into the price field is the decimal point, as the decimal key would
// type it; the price rule then judges the edit as it always does.

#include "tests/Application/AppTestSupport.h"

namespace apptest {
namespace {

struct CommaCase {
    const char* name;
    bool pasted;
    const char* input;
    const char* shown;   // the price field afterwards
    const char* stored;  // the stored price after Save
};

class PriceComma : public AppTest, public ::testing::WithParamInterface<CommaCase> {};

TEST_P(PriceComma, IsThePoint) {
    launch();
    press("a");
    driver().type("Tea");
    driver().key("Enter");
    ASSERT_TRUE(form().priceField()->isFirstResponder());
    if (GetParam().pasted) {
        driver().paste(GetParam().input);
    } else {
        driver().type(GetParam().input);
    }
    EXPECT_EQ(form().priceField()->text(), GetParam().shown);
    press("Ctrl-S");
    EXPECT_EQ(stored(), std::string(" \t0\t") + GetParam().stored + "\tTea");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PriceComma,
    ::testing::Values(CommaCase{"Typed", false, "2,49", "2.49", "2.49"},
                      // The rule refuses a third decimal, as after a typed point.
                      CommaCase{"TypedThirdDecimalRefused", false, "2,499", "2.49", "2.49"},
                      CommaCase{"TypedLeadingComma", false, ",5", ".5", "0.50"},
                      CommaCase{"Pasted", true, "2,49", "2.49", "2.49"},
                      // A paste is one edit: judged by the text before it, then read leniently.
                      CommaCase{"PastedTwoCommas", true, "1,5,9", "1.5.9", "1.50"},
                      CommaCase{"PointStillAPoint", false, "3.25", "3.25", "3.25"}),
    [](const auto& info) { return info.param.name; });

using PriceCommaTest = AppTest;

TEST_F(PriceCommaTest, TheNameAndQuantityFieldsKeepTheirCommas) {
    launch();
    press("a");
    driver().type("Salt, fine");
    driver().tap(*form().qtyField());
    driver().paste("1,5");
    EXPECT_EQ(form().nameField()->text(), "Salt, fine");
    EXPECT_EQ(form().qtyField()->text(), "1,5");
    press("Ctrl-S");
    EXPECT_EQ(stored(), " \t1\t0.00\tSalt, fine");
}

}  // namespace
}  // namespace apptest
