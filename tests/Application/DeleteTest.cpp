// Deleting: the row slides out at once and is stored at once, the rows are renumbered half a
// second later; once anything was deleted an empty list shows no placeholder until a restart.

#include "tests/Application/AppTestSupport.h"

namespace apptest {
namespace {

using DeleteTest = AppTest;

TEST_F(DeleteTest, TheRowSlidesOutAndTheRestAreRenumberedHalfASecondLater) {
    seedStore(kThreeEntries);
    launch();
    press("e");
    highlightRow(0);
    driver().key("d");
    driver().advance(0.1);
    ASSERT_TRUE(shows("Delete")) << screen();
    driver().key("d");

    // Stored at once.
    EXPECT_EQ(stored(), " \t2\t2.00\tB\n \t3\t3.00\tC");
    EXPECT_EQ(shownFigure("Overall cost:"), "13.00");
    // Gone after the slide; the others keep their numbers until the delayed reload.
    driver().advance(0.4);
    EXPECT_EQ(titlesOf(shownRows()), (std::vector<std::string>{"2. B", "3. C"}));
    driver().advance(0.11);
    EXPECT_EQ(titlesOf(shownRows()), (std::vector<std::string>{"1. B", "2. C"}));

    press("e");
    expectRestartShowsTheSame();
}

TEST_F(DeleteTest, ASwipeDeletesOutsideEditingMode) {
    seedStore(kThreeEntries);
    launch();
    ASSERT_FALSE(start().table()->isEditing());
    highlightRow(2);
    driver().key("d");
    driver().advance(0.1);
    ASSERT_TRUE(shows("Delete")) << screen();
    driver().key("Enter");
    EXPECT_EQ(stored(), " \t1\t1.00\tA\n \t2\t2.00\tB");
    driver().advance(0.6);
    EXPECT_EQ(titlesOf(shownRows()), (std::vector<std::string>{"1. A", "2. B"}));
    EXPECT_FALSE(start().table()->isEditing());
    // The deletion's message goes by itself; a restart shows no message.
    driver().advance(UIWindow::kMessageSeconds);
    expectRestartShowsTheSame();
}

TEST_F(DeleteTest, AnEscapeHidesTheDeleteButtonWithoutDeleting) {
    seedStore(kThreeEntries);
    launch();
    highlightRow(1);
    driver().key("d");
    driver().advance(0.1);
    ASSERT_TRUE(shows("Delete"));
    driver().key("Escape");
    driver().advance(0.6);
    EXPECT_FALSE(shows("Delete"));
    EXPECT_EQ(stored(), kThreeEntries);
    EXPECT_EQ(shownRows().size(), 3U);
}

TEST_F(DeleteTest, ADeletionSaysWhatWentAndThatUUndoesIt) {
    struct Case {
        const char* name;
        bool editing;
        int row;
        std::string message;
        std::string left;  // what is stored once it is deleted
    };
    const std::string list = " \t1\t1.00\tMilk\n \t2\t2.00\t\nbought\t3\t3.00\tTea 🍵";
    const std::vector<Case> cases = {
        {"a swipe", false, 0, "Milk deleted — u undoes", " \t2\t2.00\t\nbought\t3\t3.00\tTea 🍵"},
        {"the delete control", true, 2, "Tea 🍵 deleted — u undoes",
         " \t1\t1.00\tMilk\n \t2\t2.00\t"},
        {"an unnamed product", true, 1, "An unnamed product deleted — u undoes",
         " \t1\t1.00\tMilk\nbought\t3\t3.00\tTea 🍵"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seedStore(list);
        launch();
        if (c.editing) {
            press("e");
        }
        highlightRow(c.row);
        driver().key("d");
        driver().advance(0.1);
        driver().key("d");
        EXPECT_EQ(stored(), c.left);
        std::string text = screen();
        EXPECT_EQ(text.substr(text.rfind('\n') + 1), c.message);
        // The message stays while the row slides out and the rows are renumbered.
        driver().advance(0.6);
        EXPECT_TRUE(shows(c.message));

        press("u");
        EXPECT_EQ(stored(), list);
        EXPECT_EQ(start().lastMessage(), "Undone: " + c.message.substr(0, c.message.find(" — ")));
        driver().terminate();
        NSUserDefaults::resetStandardUserDefaults();
        NSUserDefaults::unlockStore();
    }
}

TEST_F(DeleteTest, AfterTheLastEntryIsDeletedTheEmptyListShowsNoRowsUntilARestart) {
    seedStore(" \t1\t1.00\tOnly");
    launch();
    press("e");
    highlightRow(0);
    driver().key("d");
    driver().key("d");
    driver().advance(0.6);

    EXPECT_EQ(stored(), "");
    EXPECT_TRUE(start().edited());
    EXPECT_EQ(driver().frontTable()->numberOfRowsInSection(0), 0);
    EXPECT_TRUE(shownRows().empty());
    EXPECT_FALSE(shows("Your shopping list is empty."));
    EXPECT_EQ(shownFigure("Overall cost:"), "0.00");
    EXPECT_EQ(shownFigure("Bought:"), "0%");

    // Adding and deleting again never brings the placeholder back.
    addThroughForm("Again", "1", "1");
    EXPECT_EQ(titlesOf(shownRows()), (std::vector<std::string>{"1. Again"}));
    EXPECT_EQ(stored(), " \t1\t1.00\tAgain");
    highlightRow(0);
    driver().key("d");
    driver().key("d");
    driver().advance(0.6);
    EXPECT_EQ(driver().frontTable()->numberOfRowsInSection(0), 0);
    EXPECT_FALSE(shows("Your shopping list is empty."));
    EXPECT_EQ(stored(), "");

    // A new start shows the placeholder again.
    press("e");
    restart();
    EXPECT_TRUE(shows("Your shopping list is empty."));
    EXPECT_EQ(stored(), "");
}

}  // namespace
}  // namespace apptest
