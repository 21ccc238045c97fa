// The list's folder shared with another device by a sync engine: what the other device writes is
// shown as it comes, merged with what is done here, never written over unseen; copies the engine
// made of the list are merged in; this device's own files are kept from travelling.

#include <functional>

#include "ListData/ListHistory.h"
#include "ListData/ListModel.h"
#include "ListData/ListStore.h"
#include "ListData/Totals.h"
#include "Platform/Foundation/NSRunLoop.h"
#include "tests/Application/AppTestSupport.h"

namespace apptest {
namespace {

// Milk bought.
const std::string kWeek = "bought\t2\t1.50\tMilk\n \t1\t2.25\tBread\n \t12\t0.30\tEggs";

class ShareTest : public AppTest {
  protected:
    std::string folder() const { return storePath().substr(0, storePath().rfind('/')); }

    // The other device: what it holds is what this one last stored (the engine brought it
    // there), changed there, then delivered as the engine delivers a file: written under another
    // name and renamed into the store's place.
    // `from`, when given, is what the engine brought there earlier: the store's values then.
    void changeElsewhere(const std::function<void(ListModel&)>& change,
                         const std::string& to = "defaults.json",
                         std::optional<DefaultsJSON::Object> from = std::nullopt) {
        DefaultsJSON::Object values;
        std::string why;
        if (from) {
            values = std::move(*from);
        } else {
            ASSERT_EQ(NSUserDefaults::readWithoutChanging(storePath(), values, why),
                      NSUserDefaults::ReadResult::Read)
                << why;
        }
        ListModel elsewhere;
        elsewhere.device = "kitchen 0123456789abcdef";
        const std::string before = values["productsDB"];
        elsewhere.products = productsFromText(before);
        if (values.count("productsHistory") != 0) {
            std::optional<ListHistory> history =
                ListHistory::fromText(values["productsHistory"], listTextFingerprint(before), &why);
            ASSERT_TRUE(history) << why;
            elsewhere.history = std::move(*history);
        }
        change(elsewhere);
        const std::string list = textFromProducts(elsewhere.products);
        elsewhere.history.noteStored(listTextFingerprint(list));
        deliver(to, nlohmann::json{{"productsDB", list},
                                   {"productsHistory", elsewhere.history.text(list)}}
                        .dump());
    }

    void deliver(const std::string& name, const std::string& text) {
        const std::string incoming = folder() + "/.syncthing." + name + ".tmp";
        writeFile(incoming, text);
        ASSERT_EQ(::rename(incoming.c_str(), (folder() + "/" + name).c_str()), 0);
    }

    // Lets the run loop hear of what happened in the folder (a pass that looks at its files, as
    // the virtual clock's advance does not), then lets the screen settle.
    void settle() {
        NSRunLoop::mainRunLoop().runOnce(0);
        driver().advance(0.05);
    }

    std::optional<std::string> storedValue(const std::string& key) {
        DefaultsJSON::Object values;
        std::string why;
        NSUserDefaults::readWithoutChanging(storePath(), values, why);
        const auto found = values.find(key);
        return found == values.end() ? std::nullopt : std::optional(found->second);
    }

    // The marks of updates taken in, in the stored history.
    int merges() {
        const std::string history = storedValue("productsHistory").value_or("");
        int count = 0;
        for (std::size_t at = history.find("merge"); at != std::string::npos;
             at = history.find("merge", at + 1)) {
            ++count;
        }
        return count;
    }

    std::optional<int> highlighted() {
        const std::optional<NSIndexPath> row = start().table()->highlightedRow();
        return row ? std::optional<int>(row->row()) : std::nullopt;
    }
};

void tickBread(ListModel& model) {
    model.didSelectRow(1, false);
}

TEST_F(ShareTest, AChangeMadeElsewhereIsShownAtOnceOnTheSameHighlightedProduct) {
    seedStore(kWeek);
    launch();
    highlightRow(2);  // Eggs

    changeElsewhere([](ListModel& model) {
        tickBread(model);
        model.moveRow(2, 0);  // Eggs to the top
    });
    settle();

    EXPECT_EQ(titlesOf(shownRows()), (std::vector<std::string>{"1. Eggs", "2. Milk", "3. Bread"}));
    EXPECT_TRUE(shownRows()[2].checked);
    EXPECT_EQ(highlighted(), 0);
    EXPECT_EQ(start().lastMessage(), Start::kUpdatedMessage);
    EXPECT_TRUE(shows(std::string(Start::kUpdatedMessage)));
    EXPECT_EQ(stored(), " \t12\t0.30\tEggs\nbought\t2\t1.50\tMilk\nbought\t1\t2.25\tBread");
    const ListFigures figures = listFigures(productsFromText(stored().value_or("")));
    EXPECT_EQ(start().overall()->text(), figures.overall);
    EXPECT_EQ(start().progress()->text(), figures.progress);
    EXPECT_EQ(start().leftToBuy()->text(), figures.leftToBuy);
    // Taken as it is: the file in place is that list already, and is not written back to travel
    // again.
    EXPECT_EQ(merges(), 0);
    const std::optional<std::string> adopted = stored();

    // Its own writes are never taken for another device's. The next change carries the mark of
    // the update, where undo stops, and the list both devices held as the base of a later merge.
    settle();
    highlightRow(0);
    press("Enter");  // Eggs ticked off, here
    settle();
    EXPECT_EQ(stored(), "bought\t12\t0.30\tEggs\nbought\t2\t1.50\tMilk\nbought\t1\t2.25\tBread");
    EXPECT_EQ(merges(), 1);
    EXPECT_EQ(storedValue(std::string(Start::kBaseKey)), adopted);
    EXPECT_EQ(NSUserDefaults::standardUserDefaults().fileInPlace(), SaveFile::InPlace::Held);
}

TEST_F(ShareTest, AMergeIsStoredEvenWhenCestovoEndsBeforeItsWrite) {
    seedStore(kWeek);
    launch();
    DefaultsJSON::Object before;
    std::string why;
    NSUserDefaults::readWithoutChanging(storePath(), before, why);
    highlightRow(2);
    press("Enter");                                       // Eggs ticked off, here
    changeElsewhere(tickBread, "defaults.json", before);  // Bread, there, on the list before
    NSRunLoop::mainRunLoop().runOnce(0);  // merged and shown; written a moment later
    EXPECT_EQ(start().lastMessage(), Start::kUpdatedMessage);
    EXPECT_EQ(stored(), "bought\t2\t1.50\tMilk\nbought\t1\t2.25\tBread\n \t12\t0.30\tEggs");
    driver().terminate();
    EXPECT_EQ(stored(), "bought\t2\t1.50\tMilk\nbought\t1\t2.25\tBread\nbought\t12\t0.30\tEggs");
}

TEST_F(ShareTest, AListFromElsewhereThatCannotBeReadIsKeptAsideAndThisOneWrittenInItsPlace) {
    seedStore(kWeek);
    launch();
    const std::string damaged = "{\"productsDB\": \"half a list";
    deliver("defaults.json", damaged);
    settle();

    EXPECT_TRUE(start().lastMessage().starts_with("The list from another device could not be read"))
        << start().lastMessage();
    EXPECT_EQ(stored(), kWeek);
    const std::vector<std::string> aside = besideStore("defaults.json.unreadable-from-elsewhere-");
    ASSERT_EQ(aside.size(), 1U);
    EXPECT_EQ(readFile(folder() + "/" + aside[0]), damaged);
    EXPECT_EQ(titlesOf(shownRows()), (std::vector<std::string>{"1. Milk", "2. Bread", "3. Eggs"}));
}

TEST_F(ShareTest, AChangeHereNeverWritesOverOneFromElsewhereNotYetSeen) {
    seedStore(kWeek);
    launch();
    highlightRow(2);
    press("Enter");
    press("Enter");  // a list never shared carries no base
    EXPECT_FALSE(storedValue(std::string(Start::kBaseKey)));
    // Delivered, and written over before the run loop hears of it.
    changeElsewhere(tickBread);
    highlightRow(0);
    press("Enter");  // Milk unticked, here

    EXPECT_EQ(stored(), " \t2\t1.50\tMilk\nbought\t1\t2.25\tBread\n \t12\t0.30\tEggs");
    EXPECT_TRUE(shownRows()[1].checked);
    EXPECT_FALSE(shownRows()[0].checked);
    settle();
    EXPECT_EQ(stored(), " \t2\t1.50\tMilk\nbought\t1\t2.25\tBread\n \t12\t0.30\tEggs");
}

TEST_F(ShareTest, UndoAfterAnUpdateTakesBackOnlyTheChangeMadeHere) {
    seedStore(kWeek);
    launch();
    changeElsewhere([](ListModel& model) {
        model.addItem();
        model.saveInfoFromForm("Butter", 1, 2.0f);
    });
    settle();
    highlightRow(2);
    press("Enter");  // Eggs ticked off, here
    ASSERT_EQ(
        stored(),
        "bought\t2\t1.50\tMilk\n \t1\t2.25\tBread\nbought\t12\t0.30\tEggs\n \t1\t2.00\tButter");

    press("u");
    EXPECT_EQ(start().lastMessage(), "Undone: Eggs ticked off");
    EXPECT_EQ(stored(),
              "bought\t2\t1.50\tMilk\n \t1\t2.25\tBread\n \t12\t0.30\tEggs\n \t1\t2.00\tButter");
    press("u");
    EXPECT_EQ(start().lastMessage(),
              "Nothing more to undo: the list was updated from another device");
    EXPECT_EQ(stored(),
              "bought\t2\t1.50\tMilk\n \t1\t2.25\tBread\n \t12\t0.30\tEggs\n \t1\t2.00\tButter");
}

TEST_F(ShareTest, AnOpenFormStaysOnItsProductWhereverTheListMovedIt) {
    seedStore(kWeek);
    launch();
    press("e");
    driver().tapRow(1);  // Bread, in the form
    driver().advance(0.5);
    ASSERT_EQ(topController(), &form());

    changeElsewhere(
        [](ListModel& model) { model.commitEditingStyle(ListModel::kEditingStyleDelete, 0); });
    settle();
    EXPECT_EQ(topController(), &form());

    driver().type(" loaf");
    press("Ctrl-S");
    EXPECT_EQ(stored(), " \t1\t2.25\tBread loaf\n \t12\t0.30\tEggs");
}

TEST_F(ShareTest, CopiesMadeWhenBothDevicesChangedAtOnceAreMergedInAndRemoved) {
    seedStore(kWeek);
    launch();
    const std::string copy = "defaults.sync-conflict-20261213-101010-ABCDEFG.json";
    changeElsewhere(
        [](ListModel& model) {
            model.addItem();
            model.saveInfoFromForm("Butter", 1, 2.0f);
        },
        copy);
    deliver("defaults.sync-conflict-20261213-111111-ABCDEFG.json", "{\"productsDB\": ");
    settle();

    EXPECT_EQ(stored(), kWeek + "\n \t1\t2.00\tButter");
    EXPECT_EQ(besideStore("defaults.sync-conflict-"),
              (std::vector<std::string>{"defaults.sync-conflict-20261213-111111-ABCDEFG.json"}));
    EXPECT_EQ(start().lastMessage(),
              "A copy of the list could not be read and is kept: "
              "defaults.sync-conflict-20261213-111111-ABCDEFG.json");

    // One left from before the start is taken in at the start.
    driver().terminate();
    NSUserDefaults::resetStandardUserDefaults();
    NSUserDefaults::unlockStore();
    changeElsewhere(
        [](ListModel& model) { model.commitEditingStyle(ListModel::kEditingStyleDelete, 1); },
        copy);
    launch();
    EXPECT_EQ(stored(), "bought\t2\t1.50\tMilk\n \t12\t0.30\tEggs\n \t1\t2.00\tButter");
    EXPECT_EQ(besideStore("defaults.sync-conflict-").size(), 1U);
}

// A list edited by hand elsewhere may bring lines that hold no product, in the store's place or in
// a copy: they are kept aside before this device writes the list without them, as its own are.
TEST_F(ShareTest, LinesFromElsewhereThatHoldNoProductAreKeptAsideBeforeTheyAreWrittenOver) {
    seedStore(kWeek);
    launch();
    const auto aside = [&] {
        std::vector<std::string> texts;
        for (const std::string& name : besideStore("defaults.json.unreadable-lines-")) {
            texts.push_back(readFile(folder() + "/" + name).value_or("<unreadable>"));
        }
        return texts;
    };
    deliver("defaults.json",
            nlohmann::json{{"productsDB", kWeek + "\n \t1\t0.80\tTea\nask for oat milk"}}.dump());
    settle();
    EXPECT_EQ(stored(), kWeek + "\n \t1\t0.80\tTea");
    EXPECT_EQ(aside(), std::vector<std::string>{"ask for oat milk\n"});

    // A copy that adds nothing but such a line: the line is kept before the copy goes.
    deliver(
        "defaults.sync-conflict-20261213-121212-ABCDEFG.json",
        nlohmann::json{{"productsDB", "from the kitchen\n" + kWeek + "\n \t1\t0.80\tTea"}}.dump());
    settle();
    EXPECT_TRUE(besideStore("defaults.sync-conflict-").empty());
    const std::vector<std::string> both = aside();
    ASSERT_EQ(both.size(), 2U);
    EXPECT_NE(std::find(both.begin(), both.end(), "from the kitchen\n"), both.end());
    EXPECT_EQ(stored(), kWeek + "\n \t1\t0.80\tTea");
}

TEST_F(ShareTest, ASyncedFolderKeepsThisDevicesOwnFilesFromTravelling) {
    seedStore(kWeek);
    ::mkdir((folder() + "/.stfolder").c_str(), 0700);
    writeFile(folder() + "/.stignore", "*.bak");
    launch();
    const std::string ignores =
        "*.bak\n// Cestovo: the spare, temporary files and copies set aside stay on this device\n"
        "defaults.json.*\n";
    EXPECT_EQ(readFile(folder() + "/.stignore"), ignores);
    restart();
    EXPECT_EQ(readFile(folder() + "/.stignore"), ignores);
}

}  // namespace
}  // namespace apptest
