// The item form over several visits: the toolbar's fade and how it carries over, the one form
// that serves every visit, the delayed focus, and a memory warning while the form is shown.

#include "tests/Application/AppTestSupport.h"

namespace apptest {
namespace {

using FormTest = AppTest;

TEST_F(FormTest, TheToolbarFadesInWithThePriceFieldAndOutWithTheOthers) {
    launch();
    press("a");
    ASSERT_TRUE(form().nameField()->isFirstResponder());
    UIToolbar& toolbar = *form().decimalToolbar();
    EXPECT_EQ(toolbar.presentationAlpha(), 0.0);
    EXPECT_FALSE(shows(".99"));

    driver().tap(*form().priceField());
    ASSERT_TRUE(form().priceField()->isFirstResponder());
    driver().advance(0.25);
    EXPECT_NEAR(toolbar.presentationAlpha(), 0.5, 0.05);
    driver().advance(0.25);
    EXPECT_DOUBLE_EQ(toolbar.presentationAlpha(), 1.0);
    EXPECT_TRUE(shows(".99"));

    driver().tap(*form().qtyField());
    ASSERT_TRUE(form().qtyField()->isFirstResponder());
    driver().advance(0.25);
    EXPECT_NEAR(toolbar.presentationAlpha(), 0.5, 0.05);
    driver().advance(0.25);
    EXPECT_DOUBLE_EQ(toolbar.presentationAlpha(), 0.0);
    EXPECT_FALSE(shows(".99"));

    // An invisible toolbar's buttons do nothing.
    form().priceField()->setText("12");
    press("F2", 0.0);
    EXPECT_EQ(form().priceField()->text(), "12");

    // Back to the price field, then to the name.
    driver().tap(*form().priceField());
    driver().advance(0.5);
    EXPECT_DOUBLE_EQ(toolbar.presentationAlpha(), 1.0);
    driver().tap(*form().nameField());
    driver().advance(0.5);
    EXPECT_DOUBLE_EQ(toolbar.presentationAlpha(), 0.0);
}

// The keys that walk the fields, as a user without a mouse moves through the form.
TEST_F(FormTest, TabAndShiftTabWalkTheFields) {
    launch();
    press("a");
    ASSERT_TRUE(form().nameField()->isFirstResponder());
    driver().key("Tab");
    EXPECT_TRUE(form().priceField()->isFirstResponder());
    driver().advance(0.5);
    EXPECT_DOUBLE_EQ(form().decimalToolbar()->presentationAlpha(), 1.0);
    driver().key("Tab");
    EXPECT_TRUE(form().qtyField()->isFirstResponder());
    driver().key("Shift-Tab");
    EXPECT_TRUE(form().priceField()->isFirstResponder());
    driver().key("Up");
    EXPECT_TRUE(form().nameField()->isFirstResponder());
    driver().advance(0.5);
    EXPECT_DOUBLE_EQ(form().decimalToolbar()->presentationAlpha(), 0.0);
}

// Name, Enter, price, Tab, quantity, Ctrl-S: each "|" below is the next of those three keys, the
// rest is typed.
struct FlowCase {
    const char* name;
    const char* keys;
    const char* stored;  // the list afterwards
};

class KeyFlow : public AppTest, public ::testing::WithParamInterface<FlowCase> {};

TEST_P(KeyFlow, TypesAWholeEntryFromTheKeyboard) {
    launch();
    press("a");
    const char* const moves[] = {"Enter", "Tab", "Ctrl-S"};
    std::size_t next = 0;
    std::string typed;
    for (const char* k = GetParam().keys; *k != '\0'; ++k) {
        if (*k != '|') {
            typed += *k;
            continue;
        }
        driver().type(typed);
        typed.clear();
        ASSERT_LT(next, std::size(moves));
        driver().key(moves[next++]);
    }
    driver().type(typed);
    driver().advance(1.0);
    EXPECT_EQ(stored(), GetParam().stored);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KeyFlow,
    ::testing::Values(FlowCase{"WholeEntry", "Coffee|8,5|2|", " \t2\t8.50\tCoffee"},
                      // A coupon line: the price takes a typed minus.
                      FlowCase{"NegativePrice", "Coupon|-2,5|1|", " \t1\t-2.50\tCoupon"},
                      FlowCase{"EmptyQuantityIsZero", "Tea|1.5||", " \t0\t1.50\tTea"},
                      FlowCase{"EmptyFormSavesAnEmptyProduct", "|||", " \t0\t0.00\t"},
                      // Moving on saves nothing yet.
                      FlowCase{"UntilSavedNothingIsStored", "Tea|1.5|", ""}),
    [](const auto& info) { return info.param.name; });

TEST_F(FormTest, EnterInTheQuantityMovesNothingCtrlSSavesAndEscStillCancels) {
    seedStore(kThreeEntries);
    launch();
    highlightRow(0);
    press("F4");
    ASSERT_EQ(topController(), &form());
    driver().key("Escape");
    driver().advance(1.0);
    EXPECT_EQ(stored(), kThreeEntries);

    press("F4");
    driver().tap(*form().qtyField());
    driver().key("Backspace");
    driver().type("5");
    press("Enter", 1.0);
    EXPECT_EQ(topController(), &form());
    EXPECT_TRUE(form().qtyField()->isFirstResponder());
    EXPECT_EQ(stored(), kThreeEntries);
    press("Ctrl-S", 1.0);
    EXPECT_EQ(topController(), &start());
    EXPECT_EQ(stored(), " \t5\t1.00\tA\n \t2\t2.00\tB\n \t3\t3.00\tC");
}

TEST_F(FormTest, TheToolbarCarriesOverToTheNextVisitUntilTheNameTakesTheFocus) {
    launch();
    press("a");
    driver().tap(*form().priceField());
    driver().advance(0.6);
    ASSERT_DOUBLE_EQ(form().decimalToolbar()->presentationAlpha(), 1.0);
    press("Escape");
    ASSERT_EQ(topController(), &start());

    driver().key("a");
    driver().advance(0.05);
    EXPECT_DOUBLE_EQ(form().decimalToolbar()->presentationAlpha(), 1.0);
    driver().advance(0.1);
    ASSERT_TRUE(form().nameField()->isFirstResponder());
    driver().advance(0.5);
    EXPECT_DOUBLE_EQ(form().decimalToolbar()->presentationAlpha(), 0.0);
}

TEST_F(FormTest, OneFormServesEveryAddAndEdit) {
    seedStore(kThreeEntries);
    launch();
    EXPECT_EQ(start().form(), nullptr);
    press("a");
    const std::shared_ptr<Form> first = start().form();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->start().get(), &start());
    press("Escape");

    press("a");
    EXPECT_EQ(start().form(), first);
    press("Escape");
    press("e");
    driver().tapRow(2);
    driver().advance(0.5);
    EXPECT_EQ(start().form(), first);
    EXPECT_EQ(topController(), first.get());
    EXPECT_EQ(first->nameField()->text(), "C");
}

TEST_F(FormTest, TwoFillInsWithinATenthFocusTheNameFieldTwice) {
    launch();
    driver().key("a");
    driver().advance(0.02);
    form().autofill("Tea", 2, 1.5f);
    EXPECT_EQ(form().nameField()->text(), "Tea");
    EXPECT_EQ(form().qtyField()->text(), "2");
    EXPECT_EQ(form().priceField()->text(), "1.50");

    driver().advance(0.09);  // the first fill-in's timer has fired
    ASSERT_TRUE(form().nameField()->isFirstResponder());
    ASSERT_TRUE(form().priceField()->becomeFirstResponder());
    driver().advance(0.02);  // and now the second one's
    EXPECT_TRUE(form().nameField()->isFirstResponder());
}

TEST_F(FormTest, AMemoryWarningUnloadsTheHiddenListWhichReloadsFromTheStore) {
    seedStore(" \t1\t1.00\tOnly");
    launch();
    // Delete the only entry: from now on an empty list shows no rows.
    press("e");
    highlightRow(0);
    driver().key("d");
    driver().key("d");
    driver().advance(0.6);
    press("e");
    ASSERT_TRUE(start().edited());
    ASSERT_EQ(driver().frontTable()->numberOfRowsInSection(0), 0);

    press("a");
    driver().memoryWarning();
    EXPECT_FALSE(start().isViewLoaded());
    EXPECT_TRUE(form().isViewLoaded());
    press("Escape");

    EXPECT_TRUE(start().isViewLoaded());
    EXPECT_TRUE(start().edited());
    EXPECT_EQ(driver().frontTable()->numberOfRowsInSection(0), 0);
    EXPECT_FALSE(shows("Your shopping list is empty."));
    EXPECT_EQ(shownFigure("Overall cost:"), "0.00");
    EXPECT_TRUE(shows("Cestovo"));

    // Again, and this time save: the entry is added to the list read back from the store.
    press("a");
    driver().type("Jam");
    driver().memoryWarning();
    press("Ctrl-S");
    EXPECT_EQ(titlesOf(shownRows()), (std::vector<std::string>{"1. Jam"}));
    EXPECT_EQ(stored(), " \t0\t0.00\tJam");
    expectRestartShowsTheSame();
}

TEST_F(FormTest, TheListReloadsWhatTheStoreHoldsAfterAMemoryWarning) {
    seedStore(kThreeEntries);
    launch();
    press("a");
    driver().memoryWarning();
    ASSERT_FALSE(start().isViewLoaded());
    // The store is the list's only source when its view loads again.
    NSUserDefaults::standardUserDefaults().setObjectForKey("bought\t5\t1.00\tZ", "productsDB");
    press("Escape");
    EXPECT_EQ(shownRows(),
              (std::vector<ShownRow>{{"1. Z", "Price: 1.00, Quantity: 5 (5.00)", true}}));
    EXPECT_EQ(shownFigure("Bought:"), "100%");
}

}  // namespace
}  // namespace apptest
