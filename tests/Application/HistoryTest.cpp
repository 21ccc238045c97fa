// Undo and redo of every kind of change, through the keys a user presses; the history across a
// restart and when it is damaged; removing the bought products and unticking all at once.

#include <functional>

#include "ListData/ListModel.h"
#include "ListData/ListStore.h"
#include "tests/Application/AppTestSupport.h"

namespace apptest {
namespace {

// Milk and Eggs bought.
const std::string kWeek = "bought\t2\t1.50\tMilk\n \t1\t2.25\tBread\nbought\t12\t0.30\tEggs";

class HistoryTest : public AppTest {
  public:
    // For the table of changes below.
    using AppTest::addThroughForm;
    using AppTest::driver;
    using AppTest::highlightRow;
    using AppTest::press;

  protected:
    std::string message() { return start().lastMessage(); }

    std::string logText() {
        const std::string store = storePath();
        const std::string folder =
            store.substr(0, store.size() - std::string("/data/cestovo/defaults.json").size());
        return readFile(folder + "/state/cestovo/cestovo.log").value_or("");
    }

    // The paths of the files beside the store that start with `prefix`.
    std::vector<std::string> pathsBesideStore(const std::string& prefix) {
        std::vector<std::string> paths;
        for (const std::string& name : besideStore(prefix)) {
            paths.push_back(storeFolder() + "/" + name);
        }
        return paths;
    }

    std::optional<std::string> storedHistory() {
        std::optional<std::string> file = readFile(storePath());
        if (!file) {
            return std::nullopt;
        }
        nlohmann::json object = nlohmann::json::parse(*file);
        if (!object.contains("productsHistory")) {
            return std::nullopt;
        }
        return object.at("productsHistory").get<std::string>();
    }
};

struct ScreenCase {
    const char* name;
    std::function<void(HistoryTest&)> change;
    std::string storedAfter;
    const char* words;
};

TEST_F(HistoryTest, EveryKindOfChangeIsUndoneAndRedoneOnScreenAndInTheStore) {
    const std::vector<ScreenCase> cases = {
        {"tick",
         [](HistoryTest& t) {
             t.highlightRow(1);
             t.press("Enter");
         },
         "bought\t2\t1.50\tMilk\nbought\t1\t2.25\tBread\nbought\t12\t0.30\tEggs",
         "Bread ticked off"},
        {"untick", [](HistoryTest& t) { t.driver().tapRow(0); },
         " \t2\t1.50\tMilk\n \t1\t2.25\tBread\nbought\t12\t0.30\tEggs", "Milk unticked"},
        {"add", [](HistoryTest& t) { t.addThroughForm("Jam", "4.10", "3"); },
         kWeek + "\n \t3\t4.10\tJam", "Jam added"},
        {"edit",
         [](HistoryTest& t) {
             t.press("e");
             t.driver().tapRow(2);
             t.driver().advance(0.5);
             t.driver().type(" large");
             t.press("Ctrl-S");
             t.press("e");
         },
         "bought\t2\t1.50\tMilk\n \t1\t2.25\tBread\n \t12\t0.30\tEggs large", "Eggs edited"},
        {"deletion",
         [](HistoryTest& t) {
             t.highlightRow(1);
             t.press("d", 0.1);
             t.press("d", 0.6);
         },
         "bought\t2\t1.50\tMilk\nbought\t12\t0.30\tEggs", "Bread deleted"},
        {"move",
         [](HistoryTest& t) {
             t.press("e");
             t.highlightRow(0);
             t.driver().key("m");
             t.driver().key("Down");
             t.driver().key("Down");
             t.press("Enter", 0.6);
             t.press("e");
         },
         " \t1\t2.25\tBread\nbought\t12\t0.30\tEggs\nbought\t2\t1.50\tMilk", "Milk moved"},
        {"remove bought", [](HistoryTest& t) { t.press("c"); }, " \t1\t2.25\tBread",
         "2 bought products removed"},
        {"untick all", [](HistoryTest& t) { t.press("U"); },
         " \t2\t1.50\tMilk\n \t1\t2.25\tBread\n \t12\t0.30\tEggs", "2 products unticked"},
    };
    for (const ScreenCase& c : cases) {
        SCOPED_TRACE(c.name);
        seedStore(kWeek);
        launch();
        const std::vector<ShownRow> rowsBefore = shownRows();
        const std::string overallBefore = shownFigure("Overall cost:");
        const std::string boughtBefore = shownFigure("Bought:");

        c.change(*this);
        ASSERT_EQ(stored(), c.storedAfter);
        const std::vector<ShownRow> rowsAfter = shownRows();
        const std::string boughtAfter = shownFigure("Bought:");

        // Undone at once: rows, their numbers and the figures, and the store.
        driver().key("u");
        EXPECT_EQ(stored(), kWeek);
        EXPECT_EQ(shownRows(), rowsBefore);
        EXPECT_EQ(shownFigure("Overall cost:"), overallBefore);
        EXPECT_EQ(shownFigure("Bought:"), boughtBefore);
        EXPECT_EQ(message(), std::string("Undone: ") + c.words);

        driver().key("Ctrl-R");
        EXPECT_EQ(stored(), c.storedAfter);
        EXPECT_EQ(shownRows(), rowsAfter);
        EXPECT_EQ(shownFigure("Bought:"), boughtAfter);
        EXPECT_EQ(message(), std::string("Redone: ") + c.words);

        driver().terminate();
        NSUserDefaults::resetStandardUserDefaults();
        NSUserDefaults::unlockStore();
    }
}

// Keys pressed while the table is in the middle of something that names a row.
TEST_F(HistoryTest, UndoInTheMiddleOfADeletionOrAMoveLeavesNoStaleRowBehind) {
    seedStore(kWeek);
    launch();
    highlightRow(0);
    press("Enter");  // Milk unticked
    // Undo while the deleted row is still sliding out.
    highlightRow(1);
    press("d", 0.1);
    driver().key("d");
    driver().advance(0.05);
    driver().key("u");
    EXPECT_EQ(message(), "Undone: Bread deleted");
    driver().advance(1.0);
    EXPECT_EQ(titlesOf(shownRows()), (std::vector<std::string>{"1. Milk", "2. Bread", "3. Eggs"}));

    // Undo while a row is carried: the carry ends, nothing is moved afterwards.
    press("e");
    highlightRow(2);
    driver().key("m");
    driver().key("Up");
    driver().key("u");
    EXPECT_EQ(message(), "Undone: Milk unticked");
    EXPECT_EQ(stored(), kWeek);
    EXPECT_FALSE(start().table()->reorderingRow()) << "the carry ended";
    driver().advance(1.0);
    EXPECT_EQ(stored(), kWeek);
    EXPECT_EQ(titlesOf(shownRows()), (std::vector<std::string>{"1. Milk", "2. Bread", "3. Eggs"}));

    // A Delete button showing: undo hides it, so a second d or Enter cannot delete a row it no
    // longer belongs to.
    press("e");
    highlightRow(0);
    press("d", 0.1);
    ASSERT_TRUE(shows("Delete"));
    press("Ctrl-R");
    EXPECT_EQ(message(), "Redone: Milk unticked");
    EXPECT_FALSE(shows("Delete"));
}

TEST_F(HistoryTest, TheMessageShowsOnTheBottomLineAndGoesAfterAFewSeconds) {
    seedStore(kWeek);
    launch();
    const std::string keys = lines().back();
    press("c");
    EXPECT_NE(lines().back().find("2 bought products removed — u undoes"), std::string::npos)
        << screen();
    driver().advance(5.0);
    EXPECT_EQ(lines().back(), keys);
    press("u");
    EXPECT_NE(lines().back().find("Undone: 2 bought products removed"), std::string::npos);
    driver().key("Down");
    driver().advance(0.1);
    EXPECT_EQ(lines().back(), keys) << "gone at the next key";
}

TEST_F(HistoryTest, NothingToUndoOrRedoWritesNothingAndSaysSo) {
    seedStore(kWeek);
    launch();
    const ino_t file = storeInode();
    press("u");
    EXPECT_EQ(message(), "Nothing to undo");
    press("Ctrl-R");
    EXPECT_EQ(message(), "Nothing to redo");
    EXPECT_EQ(storeInode(), file);
    EXPECT_EQ(stored(), kWeek);
}

// A list shared with another device arrives with that device's history beside it: a freshly
// started Cestovo takes back none of the other device's changes, only its own.
TEST_F(HistoryTest, UndoTakesBackOnlyThisDevicesChanges) {
    ListModel elsewhere;
    elsewhere.device = "kitchen 0123456789abcdef";
    elsewhere.products = productsFromText(kWeek);
    elsewhere.addItem();
    elsewhere.saveInfoFromForm("Butter", 1, 2.0f);
    const std::string list = textFromProducts(elsewhere.products);
    elsewhere.history.noteStored(listTextFingerprint(list));
    ::mkdir((storePath().substr(0, storePath().rfind('/'))).c_str(), 0700);
    writeFile(storePath(), nlohmann::json{{"productsDB", list},
                                          {"productsHistory", elsewhere.history.text(list)}}
                               .dump());
    launch();

    press("u");
    EXPECT_EQ(message(), "Nothing more to undo: the list was updated from another device");
    EXPECT_EQ(stored(), list);
    highlightRow(1);
    press("Enter");  // Bread ticked off, here
    press("u");
    EXPECT_EQ(message(), "Undone: Bread ticked off");
    EXPECT_EQ(stored(), list);
    press("u");
    EXPECT_EQ(message(), "Nothing more to undo: the list was updated from another device");
    EXPECT_EQ(stored(), list);

    // After a restart it is still this device, and its own change is still its to redo.
    restart();
    press("Ctrl-R");
    EXPECT_EQ(message(), "Redone: Bread ticked off");
    press("u");
    press("u");
    EXPECT_EQ(message(), "Nothing more to undo: the list was updated from another device");
    EXPECT_EQ(stored(), list);
}

TEST_F(HistoryTest, UndoAndRedoSurviveARestart) {
    seedStore(kWeek);
    launch();
    addThroughForm("Jam", "4.10", "3");
    highlightRow(3);
    press("Enter");  // Jam ticked off
    press("c");      // Milk, Eggs, Jam removed
    ASSERT_EQ(stored(), " \t1\t2.25\tBread");
    press("u");
    ASSERT_EQ(stored(), kWeek + "\nbought\t3\t4.10\tJam");

    restart();
    press("Ctrl-R");
    EXPECT_EQ(message(), "Redone: 3 bought products removed");
    EXPECT_EQ(stored(), " \t1\t2.25\tBread");
    press("u");
    press("u");
    EXPECT_EQ(message(), "Undone: Jam ticked off");
    EXPECT_EQ(stored(), kWeek + "\n \t3\t4.10\tJam");

    restart();
    press("u");
    EXPECT_EQ(message(), "Undone: Jam added");
    EXPECT_EQ(stored(), kWeek);
    EXPECT_EQ(titlesOf(shownRows()), (std::vector<std::string>{"1. Milk", "2. Bread", "3. Eggs"}));
    press("u");
    EXPECT_EQ(message(), "Nothing to undo");
    press("Ctrl-R");
    press("Ctrl-R");
    EXPECT_EQ(stored(), kWeek + "\nbought\t3\t4.10\tJam");
}

// The store keeps no invalid UTF-8; the history must still fit the list as the store keeps it.
TEST_F(HistoryTest, ANameWithInvalidUTF8KeepsItsHistoryAcrossARestart) {
    seedStore(kWeek);
    launch();
    press("a");
    driver().paste("Caf\xe9 au lait");
    press("Ctrl-S");
    restart();
    press("u");
    EXPECT_TRUE(message().starts_with("Undone: Caf")) << message();
    EXPECT_TRUE(message().ends_with(" au lait added")) << message();
    EXPECT_EQ(stored(), kWeek);
}

TEST_F(HistoryTest, ANewChangeAfterAnUndoDropsTheRedoAlsoAfterARestart) {
    seedStore(kWeek);
    launch();
    press("U");
    press("u");
    highlightRow(1);
    press("Enter");
    press("Ctrl-R");
    EXPECT_EQ(message(), "Nothing to redo");
    restart();
    press("Ctrl-R");
    EXPECT_EQ(message(), "Nothing to redo");
    press("u");
    EXPECT_EQ(message(), "Undone: Bread ticked off");
    EXPECT_EQ(stored(), kWeek);
}

TEST_F(HistoryTest, ADamagedHistoryIsKeptAsideAndTheListStillLoads) {
    struct Case {
        const char* name;
        std::string history;
        const char* reason;
        // A value of another type than text under the history's key, in place of `history`.
        std::optional<nlohmann::json> notText = std::nullopt;
    };
    const std::vector<Case> cases = {
        {"not a history", "garbage \x01 here", "header line"},
        {"another list's", "cestovo-history\t1\t0123456789abcdef\t0\n", "another list"},
        {"cut short", "", "cut short"},
        {"a number", "", "is number, not a string", nlohmann::json(12)},
        {"an array", "", "is array, not a string", nlohmann::json::array({"tick", 1, nullptr})},
        {"an object", "", "is object, not a string", nlohmann::json{{"undo", "Milk"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string history = c.history;
        if (c.notText) {
            // Not a text: the file as a whole is more than this store's reader takes.
            history = c.notText->dump();
            ::mkdir((storePath().substr(0, storePath().rfind('/'))).c_str(), 0700);
            writeFile(
                storePath(),
                nlohmann::json{{"productsDB", kWeek}, {"productsHistory", *c.notText}}.dump());
        } else if (history.empty()) {
            // A real history of this list with its last line cut.
            seedStore(kWeek);
            launch();
            press("U");
            history = storedHistory().value();
            history.pop_back();
            driver().terminate();
            NSUserDefaults::resetStandardUserDefaults();
            NSUserDefaults::unlockStore();
            ::mkdir((storePath().substr(0, storePath().rfind('/'))).c_str(), 0700);
            writeFile(storePath(),
                      nlohmann::json{
                          {"productsDB", " \t2\t1.50\tMilk\n \t1\t2.25\tBread\n \t12\t0.30\tEggs"},
                          {"productsHistory", history}}
                          .dump());
        } else {
            ::mkdir((storePath().substr(0, storePath().rfind('/'))).c_str(), 0700);
            writeFile(storePath(),
                      nlohmann::json{{"productsDB", kWeek}, {"productsHistory", history}}.dump());
        }
        const std::string list = stored().value();
        for (const std::string& old :
             pathsBesideStore("defaults.json.productsHistory.unreadable-")) {
            ::unlink(old.c_str());
        }
        launch();
        EXPECT_EQ(shownRows().size(), 3U);
        EXPECT_EQ(stored(), list) << "the list is never touched";
        const std::vector<std::string> aside =
            pathsBesideStore("defaults.json.productsHistory.unreadable-");
        ASSERT_EQ(aside.size(), 1U);
        EXPECT_EQ(readFile(aside[0]), history);
        EXPECT_NE(logText().find(c.reason), std::string::npos) << logText();
        EXPECT_EQ(storedHistory(), std::nullopt);

        press("u");
        EXPECT_EQ(message(), "Nothing to undo");
        // The history starts afresh with the next change.
        highlightRow(0);
        press("Enter");
        press("u");
        EXPECT_EQ(stored(), list);
        driver().terminate();
        NSUserDefaults::resetStandardUserDefaults();
        NSUserDefaults::unlockStore();
    }
}

TEST_F(HistoryTest, RemoveBoughtWithNoneOneOrAllBought) {
    struct Case {
        const char* name;
        std::string start;
        std::string after;
        const char* message;
        std::vector<std::string> titles;
    };
    const std::vector<Case> cases = {
        {"none", kThreeEntries, kThreeEntries, "No bought products", {"1. A", "2. B", "3. C"}},
        {"one",
         " \t1\t1.00\tA\nbought\t2\t2.00\tB\n \t3\t3.00\tC",
         " \t1\t1.00\tA\n \t3\t3.00\tC",
         "1 bought product removed — u undoes",
         {"1. A", "2. C"}},
        {"all",
         "bought\t1\t1.00\tA\nbought\t2\t2.00\tB",
         "",
         "2 bought products removed — u undoes",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seedStore(c.start);
        launch();
        const ino_t file = storeInode();
        press("c");
        EXPECT_EQ(message(), c.message);
        EXPECT_EQ(stored(), c.after);
        EXPECT_EQ(titlesOf(shownRows()), c.titles);
        if (c.start == c.after) {
            EXPECT_EQ(storeInode(), file) << "nothing to remove: nothing written";
        } else {
            EXPECT_NE(storeInode(), file);
            // As after deleting: an emptied list shows no placeholder.
            EXPECT_TRUE(start().edited());
            EXPECT_FALSE(shows("Your shopping list is empty."));
            EXPECT_EQ(shownFigure("Bought:"), "0%");
            press("u");
            EXPECT_EQ(stored(), c.start);
        }
        driver().terminate();
        NSUserDefaults::resetStandardUserDefaults();
        NSUserDefaults::unlockStore();
    }
}

TEST_F(HistoryTest, UntickAllIsOneWriteAndOneStep) {
    seedStore(kWeek);
    launch();
    press("U");
    EXPECT_EQ(message(), "2 products unticked — u undoes");
    EXPECT_EQ(stored(), " \t2\t1.50\tMilk\n \t1\t2.25\tBread\n \t12\t0.30\tEggs");
    EXPECT_EQ(shownFigure("Bought:"), "0%");
    for (const ShownRow& row : shownRows()) {
        EXPECT_FALSE(row.checked) << row;
    }
    const ino_t file = storeInode();
    press("U");
    EXPECT_EQ(message(), "No bought products");
    EXPECT_EQ(storeInode(), file);
    press("u");
    EXPECT_EQ(stored(), kWeek);
    EXPECT_EQ(shownFigure("Bought:"), "67%");
}

}  // namespace
}  // namespace apptest
