// Editing mode: Edit turns to Done and back; a tap opens the entry in the form; saving replaces
// it, not bought, at the same place; the table stays in editing mode; Add works there too.

#include "tests/Application/AppTestSupport.h"

namespace apptest {
namespace {

using EditModeTest = AppTest;

TEST_F(EditModeTest, EditTurnsToDoneAndBack) {
    seedStore(kThreeEntries);
    launch();
    const std::string normal = screen();
    ASSERT_NE(lines().front().find("Edit"), std::string::npos);

    press("e");
    EXPECT_TRUE(start().table()->isEditing());
    EXPECT_NE(lines().front().find("Done"), std::string::npos) << lines().front();
    EXPECT_EQ(lines().front().find("Edit"), std::string::npos) << lines().front();
    EXPECT_NE(lines().front().find("Add"), std::string::npos) << lines().front();
    EXPECT_EQ(start().navigationItem().leftBarButtonItem(), start().doneButton());
    EXPECT_EQ(start().navigationItem().rightBarButtonItem(), start().addButton());
    // Every row offers its delete and reorder controls.
    EXPECT_TRUE(shows("⊖"));
    EXPECT_TRUE(shows("≡"));

    press("e");
    EXPECT_FALSE(start().table()->isEditing());
    EXPECT_EQ(start().navigationItem().leftBarButtonItem(), start().editButton());
    EXPECT_EQ(screen(), normal);
}

TEST_F(EditModeTest, ATapOpensTheEntryAndSavingReplacesItNotBoughtInPlace) {
    seedStore(" \t1\t1.00\tA\nbought\t4\t2.50\tB\n \t3\t3.00\tC");
    launch();
    press("e");
    driver().tapRow(1);
    driver().advance(0.5);

    ASSERT_EQ(topController(), &form());
    EXPECT_EQ(start().editID(), 1);
    EXPECT_EQ(form().nameField()->text(), "B");
    EXPECT_EQ(form().qtyField()->text(), "4");
    EXPECT_EQ(form().priceField()->text(), "2.50");
    EXPECT_TRUE(form().nameField()->isFirstResponder());

    driver().type("utter");
    press("Ctrl-S");

    EXPECT_EQ(topController(), &start());
    EXPECT_EQ(stored(), " \t1\t1.00\tA\n \t4\t2.50\tButter\n \t3\t3.00\tC");
    EXPECT_EQ(shownRows().at(1),
              (ShownRow{"2. Butter", "Price: 2.50, Quantity: 4 (10.00)", false}));
    EXPECT_EQ(shownRows().size(), 3U);
    EXPECT_EQ(shownFigure("Bought:"), "0%");
    // Still in editing mode.
    EXPECT_TRUE(start().table()->isEditing());
    EXPECT_NE(lines().front().find("Done"), std::string::npos);
    EXPECT_TRUE(shows("⊖"));

    press("e");
    expectRestartShowsTheSame();
}

TEST_F(EditModeTest, AnEntryWithoutQuantityOrPriceRoundTripsThroughTheForm) {
    seedStore(" \t0\t0.00\tSalt");
    launch();
    press("e");
    driver().tapRow(0);
    driver().advance(0.5);
    EXPECT_EQ(form().qtyField()->text(), "");
    EXPECT_EQ(form().priceField()->text(), "");
    press("Ctrl-S");
    EXPECT_EQ(stored(), " \t0\t0.00\tSalt");
}

// A carriage return in a stored name is part of the name: opening the entry and saving it unchanged
// stores the very same text, and the row shows it without breaking the screen.
TEST_F(EditModeTest, ANameHoldingACarriageReturnIsStoredUnchangedAfterAnEdit) {
    const std::string list = " \t2\t1.50\tcarriage\rreturn\n \t1\t1.00\tends\r";
    seedStore(list);
    launch();
    EXPECT_EQ(shownRows().size(), 2U);
    press("e");
    for (int row : {0, 1}) {
        driver().tapRow(row);
        driver().advance(0.5);
        ASSERT_EQ(topController(), &form());
        EXPECT_EQ(form().nameField()->text(), row == 0 ? "carriage\rreturn" : "ends\r");
        press("Ctrl-S");
        ASSERT_EQ(topController(), &start());
        EXPECT_EQ(stored(), list) << "after saving row " << row;
    }
    press("e");
    expectRestartShowsTheSame();
}

TEST_F(EditModeTest, AddWorksInEditingModeAndAfterACancelledEditItAppends) {
    seedStore(kThreeEntries);
    launch();
    press("e");

    // An edit started and cancelled ...
    driver().tapRow(0);
    driver().advance(0.5);
    ASSERT_EQ(start().editID(), 0);
    press("Escape");
    EXPECT_EQ(stored(), kThreeEntries);

    // ... then an add appends rather than replacing the entry that was opened.
    press("a");
    EXPECT_EQ(start().editID(), -1);
    EXPECT_EQ(form().nameField()->text(), "");
    driver().type("D");
    press("Ctrl-S");
    EXPECT_EQ(stored(), kThreeEntries + "\n \t0\t0.00\tD");
    EXPECT_EQ(shownRows().size(), 4U);
    EXPECT_EQ(shownRows().at(0).title, "1. A");
    EXPECT_EQ(shownRows().at(3).title, "4. D");
    EXPECT_TRUE(start().table()->isEditing());

    press("e");
    expectRestartShowsTheSame();
}

}  // namespace
}  // namespace apptest
