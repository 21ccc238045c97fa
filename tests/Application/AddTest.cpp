// Adding through the item form: the empty form, the delayed focus, the price rule, the two price
// buttons, Return in the name field, Save and Cancel.

#include "tests/Application/AppTestSupport.h"

namespace apptest {
namespace {

using AddTest = AppTest;

TEST_F(AddTest, AddOpensTheEmptyFormAndFocusesTheNameATenthLater) {
    // A stored entry is a mark, the quantity, the price and the name, separated by tabs; here a
    // space mark, 2 of Milk at 1.50.
    seedStore(" \t2\t1.50\tMilk");
    launch();
    driver().key("a");
    ASSERT_EQ(topController(), &form());
    EXPECT_EQ(form().nameField()->text(), "");
    EXPECT_EQ(form().qtyField()->text(), "");
    EXPECT_EQ(form().priceField()->text(), "");
    // The list's edit ID stays -1 while the form adds a new entry.
    EXPECT_EQ(start().editID(), -1);

    // The focus lands between 0.09 and 0.11 s after the key, a tenth of a second.
    driver().advance(0.09);
    EXPECT_FALSE(form().nameField()->isFirstResponder());
    driver().advance(0.02);
    EXPECT_TRUE(form().nameField()->isFirstResponder());

    // Lets the transition end so the form is drawn on screen.
    driver().advance(0.5);
    EXPECT_TRUE(shows("Product"));
    EXPECT_TRUE(shows("Name:"));
    EXPECT_TRUE(shows("Price:"));
    EXPECT_TRUE(shows("Quantity:"));
    EXPECT_FALSE(shows("1. Milk"));
    // Save at the left of the bar, Cancel at the right.
    const std::string bar = lines().front();
    ASSERT_NE(bar.find("Save"), std::string::npos) << bar;
    ASSERT_NE(bar.find("Cancel"), std::string::npos) << bar;
    EXPECT_LT(bar.find("Save"), bar.find("Product"));
    EXPECT_LT(bar.find("Product"), bar.find("Cancel"));
    EXPECT_EQ(form().navigationItem().leftBarButtonItem(), form().saveButton());
    EXPECT_EQ(form().navigationItem().rightBarButtonItem(), form().cancelButton());
}

TEST_F(AddTest, ReturnInTheNameFieldMovesToThePriceAndNowhereElse) {
    launch();
    press("a");
    // press waits 0.5 s, well past the tenth-second focus delay.
    ASSERT_TRUE(form().nameField()->isFirstResponder());
    driver().key("Enter");
    EXPECT_TRUE(form().priceField()->isFirstResponder());
    // In the price field Return keeps the focus there; below, the quantity field keeps it too, and
    // no Return saves the form.
    driver().key("Enter");
    EXPECT_TRUE(form().priceField()->isFirstResponder());
    driver().tap(*form().qtyField());
    ASSERT_TRUE(form().qtyField()->isFirstResponder());
    driver().key("Enter");
    EXPECT_TRUE(form().qtyField()->isFirstResponder());
    EXPECT_EQ(topController(), &form());
}

TEST_F(AddTest, ThePriceTakesTwoDecimalsAtMostWhenTyped) {
    launch();
    press("a");
    driver().key("Enter");
    ASSERT_TRUE(form().priceField()->isFirstResponder());

    // Typed one key at a time, so the final 5 is refused as a third decimal.
    driver().type("12.345");
    EXPECT_EQ(form().priceField()->text(), "12.34");
    // Refused wherever the cursor stands, also before the point.
    driver().key("Home");
    // Typing 9 at the start would give 912.34, still two decimals, yet it is refused: the text
    // before the edit already has two.
    driver().type("9");
    EXPECT_EQ(form().priceField()->text(), "12.34");
    // A deletion is always taken, and then one more digit.
    driver().key("End");
    driver().key("Backspace");
    // Backspace leaves 12.3, with one decimal, so the 9 is taken: 12.39.
    driver().type("9");
    EXPECT_EQ(form().priceField()->text(), "12.39");

    // A paste is one edit, judged by the text before it.
    form().priceField()->setText("1.2");
    // setText is not judged by the rule; the paste into 1.2, with one decimal, goes in whole as
    // 1.2345.
    driver().paste("345");
    EXPECT_EQ(form().priceField()->text(), "1.2345");

    // The quantity is not judged by the price rule; its keyboard has digits only.
    driver().tap(*form().qtyField());
    driver().type("12.345x6");
    // The point and the letter are dropped, leaving digits only.
    EXPECT_EQ(form().qtyField()->text(), "123456");
    driver().advance(0.5);
    EXPECT_TRUE(shows("1.2345"));
    EXPECT_TRUE(shows("123456"));
}

TEST_F(AddTest, PastedNumbersAreReadLenientlyOnSaving) {
    launch();
    press("a");
    driver().type("Eggs");
    driver().tap(*form().priceField());
    // Kept as pasted; on saving, 1.5.9 reads as 1.50 and " 12 eggs" as 12, so the row shows 1.50
    // times 12, 18.00.
    driver().paste("1.5.9");
    driver().tap(*form().qtyField());
    driver().paste(" 12 eggs");
    EXPECT_EQ(form().priceField()->text(), "1.5.9");
    press("Ctrl-S");
    EXPECT_EQ(stored(), " \t12\t1.50\tEggs");
    EXPECT_EQ(shownRows(),
              (std::vector<ShownRow>{{"1. Eggs", "Price: 1.50, Quantity: 12 (18.00)", false}}));
}

TEST_F(AddTest, ThePointAndNinetyNineButtonsSetThePriceDirectly) {
    launch();
    press("a");
    driver().key("Enter");
    driver().advance(0.5);
    // The button labels are drawn once the transition has ended.
    ASSERT_TRUE(shows(".99"));

    // F2 and Alt-. act as the point button, F3 and Alt-9 as the ninety-nine button; settle 0.0 so
    // no time passes between presses.
    press("F2", 0.0);
    EXPECT_EQ(form().priceField()->text(), ".");
    // A second point is not added.
    press("F2", 0.0);
    EXPECT_EQ(form().priceField()->text(), ".");
    driver().type("5");
    // The buttons set the decimals to 99, putting a 0 before an empty whole part, so .5 becomes
    // 0.99.
    press("F3", 0.0);
    EXPECT_EQ(form().priceField()->text(), "0.99");

    // Typing is refused in a price with two decimals; the buttons are not judged by that rule.
    form().priceField()->setText("12.34");
    driver().type("5");
    EXPECT_EQ(form().priceField()->text(), "12.34");
    press("Alt-9", 0.0);
    EXPECT_EQ(form().priceField()->text(), "12.99");
    // A price with a point already gets no second one.
    press("Alt-.", 0.0);
    EXPECT_EQ(form().priceField()->text(), "12.99");

    form().priceField()->setText("7");
    press("Alt-.", 0.0);
    EXPECT_EQ(form().priceField()->text(), "7.");
    driver().advance(0.1);
    EXPECT_TRUE(shows("7."));
}

TEST_F(AddTest, SaveReturnsToTheListWhichAppendsStoresAndShowsTheEntry) {
    launch();
    ASSERT_TRUE(shows("Your shopping list is empty."));
    // Price 2.5 is stored and shown as 2.50, and the row total is 2.50 times 3, 7.50.
    addThroughForm("Milk", "2.5", "3");

    EXPECT_EQ(topController(), &start());
    EXPECT_FALSE(shows("Your shopping list is empty."));
    EXPECT_EQ(shownRows(), (std::vector<ShownRow>{
                               {"1. Milk", "Price: 2.50, Quantity: 3 (7.50)", false},
                           }));
    EXPECT_EQ(shownFigure("Overall cost:"), "7.50");
    EXPECT_EQ(shownFigure("Bought:"), "0%");
    EXPECT_EQ(stored(), " \t3\t2.50\tMilk");

    addThroughForm("Bread", "1.99", "2");
    EXPECT_EQ(shownRows().size(), 2U);
    EXPECT_EQ(shownRows().at(1), (ShownRow{"2. Bread", "Price: 1.99, Quantity: 2 (3.98)", false}));
    // Each new entry is appended after a newline; 1.99 times 2 gives 3.98.
    EXPECT_EQ(stored(), " \t3\t2.50\tMilk\n \t2\t1.99\tBread");

    expectRestartShowsTheSame();
}

TEST_F(AddTest, SavingEmptyFieldsStoresAnEmptyEntry) {
    launch();
    press("a");
    press("Ctrl-S");
    // Empty fields save as quantity 0, price 0.00 and an empty name, so the title is just "1.".
    EXPECT_EQ(stored(), " \t0\t0.00\t");
    EXPECT_EQ(shownRows(),
              (std::vector<ShownRow>{{"1.", "Price: 0.00, Quantity: 0 (0.00)", false}}));
    expectRestartShowsTheSame();
}

TEST_F(AddTest, ANameWithATabIsStoredAsOneEntry) {
    launch();
    press("a");
    // Tabs separate the stored fields, so the pasted tab is saved as a space.
    driver().paste("Oat\tmilk");
    press("Ctrl-S");
    EXPECT_EQ(stored(), " \t0\t0.00\tOat milk");
    expectRestartShowsTheSame();
    EXPECT_EQ(shownRows().at(0).title, "1. Oat milk");
}

TEST_F(AddTest, CancelChangesNothing) {
    seedStore(" \t2\t1.50\tMilk");
    launch();
    const std::string before = screen();
    // Every write replaces the store by a new file, so an unchanged inode shows nothing was
    // written.
    const ino_t inode = storeInode();

    // "+" opens the same form as "a".
    press("+");
    ASSERT_EQ(topController(), &form());
    driver().type("Cheese");
    driver().tap(*form().priceField());
    driver().type("4");
    // Escape cancels the form and goes back to the list.
    press("Escape");

    EXPECT_EQ(topController(), &start());
    EXPECT_EQ(screen(), before);
    EXPECT_EQ(storeInode(), inode);
    EXPECT_EQ(stored(), " \t2\t1.50\tMilk");
    expectRestartShowsTheSame();
}

}  // namespace
}  // namespace apptest
