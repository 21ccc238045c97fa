// Keys are never lost: what is typed while the screens slide, or before the item form has given
// its name field the focus, reaches the screen in order once it is ready. The form's focus timer
// and the slides keep their times; Ctrl-Q still acts at once and touches during a slide are
// still ignored.

#include "tests/Application/AppTestSupport.h"

namespace apptest {
namespace {

using TypeAheadTest = AppTest;

std::string entries(int count) {
    std::string text;
    for (int i = 1; i <= count; ++i) {
        text += (i > 1 ? "\n" : "") + std::string(" \t1\t1.00\tItem ") + std::to_string(i);
    }
    return text;
}

TEST_F(TypeAheadTest, ANameTypedRightAfterAddArrivesWhole) {
    launch();
    driver().key("a");
    driver().type("Milk");
    // Nothing has reached a field yet; the focus comes at its usual time.
    driver().advance(0.09);
    EXPECT_FALSE(form().nameField()->isFirstResponder());
    driver().advance(0.02);
    EXPECT_TRUE(form().nameField()->isFirstResponder());
    driver().advance(0.5);
    EXPECT_EQ(form().nameField()->text(), "Milk");
}

TEST_F(TypeAheadTest, AWholeEntryTypedAheadIsStoredAsTyped) {
    launch();
    driver().key("a");
    driver().type("Milk");
    driver().paste(" and honey");
    driver().key("Tab");
    driver().type("2,49");
    driver().key("Tab");
    driver().type("3");
    driver().key("Ctrl-S");
    // A key right after Save acts on the list once it is back.
    driver().key("Home");
    driver().advance(1.0);
    EXPECT_EQ(topController(), &start());
    EXPECT_EQ(stored(), " \t3\t2.49\tMilk and honey");
    EXPECT_EQ(start().table()->highlightedRow(), NSIndexPath(0, 0));
}

// The toolbar's keys, sent in one burst with "a", the name and the Enter that brings the price
// field and its toolbar: they wait for the toolbar and tap its buttons.
struct ToolbarAhead {
    const char* name;
    const char* key;
    const char* thenTyped;
    const char* stored;
};

class ToolbarKeysTypedAhead : public AppTest, public ::testing::WithParamInterface<ToolbarAhead> {};

TEST_P(ToolbarKeysTypedAhead, AreHeldUntilTheToolbarShows) {
    launch();
    driver().key("a");
    driver().type("Coffee");
    driver().key("Enter");
    driver().type("8");
    driver().key(GetParam().key);
    driver().type(GetParam().thenTyped);
    driver().key("Tab");
    driver().type("2");
    driver().key("Ctrl-S");
    driver().advance(1.5);
    EXPECT_EQ(topController(), &start());
    EXPECT_EQ(stored(), GetParam().stored);
}

INSTANTIATE_TEST_SUITE_P(Cases, ToolbarKeysTypedAhead,
                         ::testing::Values(ToolbarAhead{"F3", "F3", "", " \t2\t8.99\tCoffee"},
                                           ToolbarAhead{"Alt9", "Alt-9", "", " \t2\t8.99\tCoffee"},
                                           ToolbarAhead{"F2", "F2", "5", " \t2\t8.50\tCoffee"},
                                           ToolbarAhead{"AltPeriod", "Alt-.", "25",
                                                        " \t2\t8.25\tCoffee"}),
                         [](const auto& info) { return info.param.name; });

// Once the form is there, the same burst typed into its name field works alike.
TEST_F(TypeAheadTest, AToolbarKeyRightAfterTheEnterIntoThePriceWaitsForIt) {
    launch();
    press("a");
    driver().type("Tea");
    driver().key("Enter");
    driver().type("3");
    driver().key("F3");
    EXPECT_EQ(form().priceField()->text(), "3");  // the toolbar is only starting to show
    driver().advance(0.1);
    EXPECT_EQ(form().priceField()->text(), "3.99");
}

// A toolbar key in a field without the toolbar is not held: it does nothing, as before.
TEST_F(TypeAheadTest, AToolbarKeyWithoutTheToolbarIsNotHeld) {
    launch();
    driver().key("a");
    driver().type("Tea");
    driver().key("F3");
    driver().type("s");
    driver().advance(1.0);
    EXPECT_EQ(form().nameField()->text(), "Teas");
    EXPECT_EQ(form().priceField()->text(), "");
}

struct AfterLeaving {
    const char* name;
    const char* leave;     // the key that leaves the form
    const char* then;      // pressed at once after it
    int highlightedAfter;  // of 30 entries (31 after a save)
};

class KeysAfterLeavingTheForm : public AppTest,
                                public ::testing::WithParamInterface<AfterLeaving> {};

TEST_P(KeysAfterLeavingTheForm, ActOnceTheListIsBack) {
    seedStore(entries(30));
    launch();
    highlightRow(5);
    press("a");
    driver().type("New");
    driver().key(GetParam().leave);
    driver().key(GetParam().then);
    driver().advance(1.0);
    EXPECT_EQ(topController(), &start());
    EXPECT_EQ(start().table()->highlightedRow(), NSIndexPath(GetParam().highlightedAfter, 0));
}

INSTANTIATE_TEST_SUITE_P(Cases, KeysAfterLeavingTheForm,
                         ::testing::Values(AfterLeaving{"EndAfterCancel", "Escape", "End", 29},
                                           AfterLeaving{"DownAfterCancel", "Escape", "Down", 6},
                                           AfterLeaving{"HomeAfterSave", "Ctrl-S", "Home", 0},
                                           AfterLeaving{"UpAfterSave", "Ctrl-S", "Up", 29}),
                         [](const auto& info) { return info.param.name; });

TEST_F(TypeAheadTest, CtrlQEndsAtOnceEvenWhileTheScreensSlide) {
    launch();
    driver().key("a");
    driver().type("Mi");
    driver().key("Ctrl-Q");
    EXPECT_FALSE(driver().isRunning());
}

TEST_F(TypeAheadTest, ATapWhileTheScreensSlideIsStillIgnored) {
    seedStore(kThreeEntries);
    launch();
    driver().key("Home");
    driver().key("a");
    // Where the first row was: during the slide nothing is tapped, and the tap is not kept.
    driver().tapAt(3, 4);
    driver().advance(1.0);
    EXPECT_EQ(topController(), &form());
    EXPECT_EQ(stored(), kThreeEntries);
    EXPECT_EQ(form().nameField()->text(), "");
}

TEST_F(TypeAheadTest, KeysTypedAtOnceAfterAnEditTapGoToTheNameField) {
    seedStore(kThreeEntries);
    launch();
    press("e");
    driver().tapRow(1);
    // The filled-in name takes what follows at its end.
    driver().type("2");
    driver().key("Ctrl-S");
    driver().advance(1.0);
    EXPECT_EQ(stored(), " \t1\t1.00\tA\n \t2\t2.00\tB2\n \t3\t3.00\tC");
}

}  // namespace
}  // namespace apptest
