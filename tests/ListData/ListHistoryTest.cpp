/*
 * Drives a ListModel through every kind of change and checks that its ListHistory records each as
 * one step. Undo and redo must restore the list exactly, and each of them writes through onChange
 * once. A history written as text next to its stored list must read back and still undo and redo
 * there. The tests also check that redo is dropped after a new change, that writes which change
 * nothing record no step, and that a list changed outside the model is not undone. Other cases
 * cover the kMaxChanges and kMaxBytes bounds, why a damaged history text is refused, how
 * sameStoredEntry compares entries, and the words each step reports. Counted stands in for the
 * list screen by counting writes and keeping the stored text.
 */
#include "ListData/ListHistory.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ListData/ListModel.h"
#include "ListData/ListStore.h"
#include "ProductTesting.h"

namespace {

using List = std::vector<Product>;

// Two entries are bought, so removeBought and untickAll each touch two. Tea's name holds a tab and
// its price has three decimals, so the stored form of this list differs from the list in memory.
const List kStart = {
    {"Milk", 2, 1.5f, true},
    {"Bread", 1, 2.25f, false},
    {"Eggs", 12, 0.3f, true},
    {"Tea\twith a tab", 1, 3.999f, false},
};

// A model that counts its writes and keeps what the store would hold, as the list screen does.
struct Counted {
    // onChange runs after each write the model makes. Counting its calls shows how many writes a
    // change, undo or redo caused, and stored keeps the text a store would hold after the last
    // one.
    Counted() {
        model.onChange = [this] {
            ++writes;
            stored = textFromProducts(model.products);
        };
    }
    ListModel model;
    int writes = 0;
    std::string stored;
};

// One kind of change: a name for the trace, the action applied to kStart, the list expected after
// it, and the words undo and redo report for it.
struct ChangeCase {
    const char* name;
    std::function<void(ListModel&)> change;
    List after;
    const char* words;
};

std::vector<ChangeCase> changeCases() {
    return {
        {"tick",
         [](ListModel& m) { m.didSelectRow(1, false); },
         {kStart[0], {"Bread", 1, 2.25f, true}, kStart[2], kStart[3]},
         "Bread ticked off"},
        {"untick",
         [](ListModel& m) { m.didSelectRow(0, false); },
         {{"Milk", 2, 1.5f, false}, kStart[1], kStart[2], kStart[3]},
         "Milk unticked"},
        {"add",
         [](ListModel& m) {
             // Adding an empty row and then saving the form counts as one step, and the step is
             // named after the saved name.
             m.addItem();
             m.saveInfoFromForm("Jam", 3, 4.1f);
         },
         {kStart[0], kStart[1], kStart[2], kStart[3], {"Jam", 3, 4.1f, false}},
         "Jam added"},
        {"pasted list",
         [](ListModel& m) {
             // addProducts returns how many it added, and the step words give that count.
             EXPECT_EQ(m.addProducts({{"Jam", 3, 4.1f, false}, {"Oats", 0, 0.0f, true}}), 2u);
         },
         {kStart[0],
          kStart[1],
          kStart[2],
          kStart[3],
          {"Jam", 3, 4.1f, false},
          {"Oats", 0, 0.0f, true}},
         "2 products added"},
        {"edit of a bought entry",
         [](ListModel& m) {
             // Selecting with true opens the bought Eggs entry for editing rather than ticking it.
             // The saved entry comes back not bought.
             m.didSelectRow(2, true);
             m.saveInfoFromForm("Brown eggs", 6, 0.45f);
         },
         {kStart[0], kStart[1], {"Brown eggs", 6, 0.45f, false}, kStart[3]},
         "Eggs edited"},
        {"deletion",
         [](ListModel& m) { m.commitEditingStyle(ListModel::kEditingStyleDelete, 1); },
         {kStart[0], kStart[2], kStart[3]},
         "Bread deleted"},
        {"move down",
         [](ListModel& m) { m.moveRow(0, 2); },
         {kStart[1], kStart[2], kStart[0], kStart[3]},
         "Milk moved"},
        {"move up",
         [](ListModel& m) { m.moveRow(3, 0); },
         {kStart[3], kStart[0], kStart[1], kStart[2]},
         "Tea\twith a tab moved"},
        {"remove bought",
         [](ListModel& m) { EXPECT_EQ(m.removeBought(), 2u); },
         {kStart[1], kStart[3]},
         "2 bought products removed"},
        {"untick all",
         [](ListModel& m) { EXPECT_EQ(m.untickAll(), 2u); },
         {{"Milk", 2, 1.5f, false}, kStart[1], {"Eggs", 12, 0.3f, false}, kStart[3]},
         "2 products unticked"},
    };
}

TEST(ListHistory, EveryKindOfChangeIsOneStepThatUndoAndRedoTakeBackAndMakeAgain) {
    for (const ChangeCase& c : changeCases()) {
        SCOPED_TRACE(c.name);
        Counted counted;
        ListModel& model = counted.model;
        model.products = kStart;
        c.change(model);
        ASSERT_EQ(model.products, c.after);
        // Exactly one write and one recorded step per change, whatever its kind.
        EXPECT_EQ(counted.writes, 1);
        EXPECT_EQ(model.history.undoCount(), 1u);

        // Undo must bring back kStart both in memory and in what was stored, at the cost of one
        // more write.
        const ListModel::Step undone = model.undo();
        EXPECT_TRUE(undone.done);
        EXPECT_EQ(undone.words, c.words);
        EXPECT_EQ(model.products, kStart);
        EXPECT_EQ(counted.writes, 2);
        EXPECT_EQ(counted.stored, textFromProducts(kStart));

        const ListModel::Step redone = model.redo();
        EXPECT_TRUE(redone.done);
        EXPECT_EQ(redone.words, c.words);
        EXPECT_EQ(model.products, c.after);
        EXPECT_EQ(counted.writes, 3);

        // Undo and redo are steps of the history, not changes: they add none.
        EXPECT_EQ(model.history.undoCount(), 1u);
        // After the redo the step is back on the undo side, so nothing is left to redo.
        EXPECT_EQ(model.history.redoCount(), 0u);
        // A redo with nothing to redo reports not done and writes nothing.
        EXPECT_FALSE(model.redo().done);
        EXPECT_EQ(counted.writes, 3);
    }
}

// The history written after a change and read back beside the stored list (a restart) takes the
// change back to the list as it was stored before it, and makes it again.
TEST(ListHistory, EveryKindOfChangeSurvivesAWriteAndARead) {
    // The list as it reads back after storing: Tea's name is cut at the tab and its price becomes
    // two decimals. The history is built on this form so that a restart sees the same entries.
    const List storedStart = productsFromText(textFromProducts(kStart));
    for (const ChangeCase& c : changeCases()) {
        SCOPED_TRACE(c.name);
        ListModel before;
        before.products = storedStart;
        c.change(before);
        const std::string listText = textFromProducts(before.products);
        // The history text is written against the list text it sits beside. fromText refuses it
        // for any other list text.
        const std::string historyText = before.history.text(listText);

        std::string why;
        std::optional<ListHistory> read = ListHistory::fromText(historyText, listText, &why);
        ASSERT_TRUE(read) << why;
        EXPECT_EQ(read->text(listText), historyText);

        ListModel after;
        after.products = productsFromText(listText);
        after.history = *read;
        ASSERT_TRUE(after.undo().done);
        // Compared as stored texts, since only what the store holds survives a restart.
        EXPECT_EQ(textFromProducts(after.products), textFromProducts(storedStart));
        ASSERT_TRUE(after.redo().done);
        EXPECT_EQ(textFromProducts(after.products), listText);
    }
}

// A tick, a move and a deletion are three steps, undone newest first.
TEST(ListHistory, UndoAndRedoWalkSeveralStepsInOrder) {
    Counted counted;
    ListModel& model = counted.model;
    model.products = kStart;
    model.didSelectRow(1, false);
    model.moveRow(1, 3);
    model.commitEditingStyle(ListModel::kEditingStyleDelete, 0);
    const List last = model.products;

    EXPECT_EQ(model.undo().words, "Milk deleted");
    EXPECT_EQ(model.undo().words, "Bread moved");
    EXPECT_EQ(model.undo().words, "Bread ticked off");
    EXPECT_EQ(model.products, kStart);
    const int writes = counted.writes;
    // With every step undone, a further undo reports not done and causes no write.
    EXPECT_FALSE(model.undo().done);
    EXPECT_EQ(counted.writes, writes) << "nothing to undo writes nothing";

    EXPECT_TRUE(model.redo().done);
    EXPECT_TRUE(model.redo().done);
    EXPECT_TRUE(model.redo().done);
    EXPECT_EQ(model.products, last);
}

// Undoing the second tick leaves a redo. The move that follows clears it, so undo then walks the
// move and the first tick.
TEST(ListHistory, ANewChangeAfterAnUndoDropsTheRedo) {
    ListModel model;
    model.products = kStart;
    model.didSelectRow(1, false);
    model.didSelectRow(2, false);
    ASSERT_TRUE(model.undo().done);
    EXPECT_TRUE(model.history.canRedo());
    model.moveRow(0, 1);
    EXPECT_FALSE(model.history.canRedo());
    EXPECT_FALSE(model.redo().done);
    EXPECT_EQ(model.undo().words, "Milk moved");
    EXPECT_EQ(model.undo().words, "Bread ticked off");
    EXPECT_EQ(model.products, kStart);
}

// A move onto its own row and a save of unchanged values are each written, but neither records a
// step. Selecting for editing writes nothing, which leaves exactly two writes.
TEST(ListHistory, WritesThatChangeNothingAreNoSteps) {
    Counted counted;
    ListModel& model = counted.model;
    model.products = {{"Milk", 2, 1.5f, false}};
    model.moveRow(0, 0);
    model.didSelectRow(0, true);
    model.saveInfoFromForm("Milk", 2, 1.5f);
    EXPECT_EQ(counted.writes, 2) << "both are written, as every move and save is";
    EXPECT_FALSE(model.history.canUndo());
}

// Removing bought entries from an empty list, or from one with none bought, changes nothing,
// writes nothing and records no step.
TEST(ListHistory, RemoveBoughtWithNoneOneOrAllBought) {
    struct Case {
        const char* name;
        List start;
        std::size_t removed;
        List after;
    };
    const Product milk{"Milk", 1, 1.0f, false};
    const Product boughtMilk{"Milk", 1, 1.0f, true};
    const Product bread{"Bread", 2, 2.0f, false};
    const Product boughtBread{"Bread", 2, 2.0f, true};
    const std::vector<Case> cases = {
        {"none bought", {milk, bread}, 0, {milk, bread}},
        {"one bought", {milk, boughtBread}, 1, {milk}},
        {"all bought", {boughtMilk, boughtBread}, 2, {}},
        {"empty list", {}, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Counted counted;
        ListModel& model = counted.model;
        model.products = c.start;
        EXPECT_EQ(model.removeBought(), c.removed);
        EXPECT_EQ(model.products, c.after);
        EXPECT_EQ(counted.writes, c.removed == 0 ? 0 : 1);
        // A removal sets edited as a deletion does, and stays false when nothing went.
        EXPECT_EQ(model.edited, c.removed != 0) << "set as by a deletion";
        EXPECT_EQ(model.history.canUndo(), c.removed != 0);
        if (c.removed == 0) {
            continue;
        }
        // All gone and `edited` set: no placeholder row, as after deleting the last entry.
        EXPECT_EQ(model.numberOfRowsInSection(), static_cast<int32_t>(c.after.size()));
        ASSERT_TRUE(model.undo().done);
        EXPECT_EQ(model.products, c.start);
    }
}

// The tick states of kStart are all cleared in one write and one step. A second call finds nothing
// bought and returns 0.
TEST(ListHistory, UntickAllIsOneWriteAndOneStep) {
    Counted counted;
    ListModel& model = counted.model;
    model.products = kStart;
    EXPECT_EQ(model.untickAll(), 2u);
    for (const Product& product : model.products) {
        EXPECT_FALSE(product.bought);
    }
    EXPECT_EQ(counted.writes, 1);
    EXPECT_EQ(model.untickAll(), 0u);
    EXPECT_EQ(counted.writes, 1) << "nothing bought: nothing written";
    EXPECT_EQ(model.undo().words, "2 products unticked");
    EXPECT_EQ(model.products, kStart);
}

// The list is replaced directly, without the model recording it. Undo finds the entries it expects
// missing, so it reports historyDropped, leaves the list alone, writes nothing and leaves nothing
// to undo.
TEST(ListHistory, AListChangedBehindTheHistorysBackIsNotUndoneIntoAListNeverShown) {
    Counted counted;
    ListModel& model = counted.model;
    model.products = kStart;
    model.commitEditingStyle(ListModel::kEditingStyleDelete, 0);
    model.didSelectRow(0, false);
    // Someone else's list: the entries the history expects are not where it expects them.
    model.products = {{"Soap", 1, 1.0f, false}};
    const int writes = counted.writes;
    const ListModel::Step step = model.undo();
    EXPECT_FALSE(step.done);
    EXPECT_TRUE(step.historyDropped);
    EXPECT_EQ(model.products, (List{{"Soap", 1, 1.0f, false}}));
    EXPECT_EQ(counted.writes, writes);
    EXPECT_FALSE(model.history.canUndo());
}

// 150 ticks leave only the newest 100 as steps. Undoing all of them therefore reaches the list
// after the first 50 ticks, rebuilt separately for comparison.
TEST(ListHistory, KeepsTheLast100ChangesAndStaysWithinItsByteBound) {
    ListModel model;
    model.products = kStart;
    for (int i = 0; i < 150; ++i) {
        model.didSelectRow(i % 4, false);
    }
    EXPECT_EQ(model.history.undoCount(), ListHistory::kMaxChanges);
    int undone = 0;
    while (model.undo().done) {
        ++undone;
    }
    EXPECT_EQ(undone, 100);
    // Back to the list after the first 50 ticks, which have been let go.
    ListModel first50;
    first50.products = kStart;
    for (int i = 0; i < 50; ++i) {
        first50.didSelectRow(i % 4, false);
    }
    EXPECT_EQ(model.products, first50.products);

    // Large records push the oldest out, but the newest stays whatever its size.
    ListModel big;
    // Removing 20000 bought entries makes one record larger than kMaxBytes. It stays as the only
    // step, and the next change pushes it out so the total falls back within the bound.
    for (int i = 0; i < 20000; ++i) {
        big.products.push_back({"Product number " + std::to_string(i), 1, 1.0f, true});
    }
    big.didSelectRow(0, false);
    big.didSelectRow(0, false);
    ASSERT_EQ(big.removeBought(), 20000u);
    EXPECT_GT(big.history.recordBytes(), ListHistory::kMaxBytes);
    EXPECT_EQ(big.history.undoCount(), 1u) << "the older changes made room for the newest";
    big.addItem();
    big.saveInfoFromForm("Tea", 1, 1.0f);
    EXPECT_LE(big.history.recordBytes(), ListHistory::kMaxBytes);
    EXPECT_EQ(big.history.undoCount(), 1u);
}

// Each damaged text is refused, and the reason must contain the expected phrase. The good text
// holds a tick and a deletion, and the header counts two changes.
TEST(ListHistory, ADamagedOrForeignHistoryIsRefusedWithItsReason) {
    ListModel model;
    model.products = kStart;
    model.didSelectRow(1, false);
    model.commitEditingStyle(ListModel::kEditingStyleDelete, 2);
    const std::string list = textFromProducts(model.products);
    const std::string good = model.history.text(list);
    ASSERT_TRUE(ListHistory::fromText(good, list, nullptr));

    // Replaces the first occurrence of from in the good text. The check guards against a pattern
    // that no longer appears, which would test the good text by mistake.
    auto replaced = [&](std::string_view from, std::string_view to) {
        std::string text = good;
        const std::size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return text.replace(at, from.size(), to);
    };
    struct Case {
        std::string text;
        std::string list;
        const char* reason;
    };
    // A missing header, an unknown version, a list text that differs from the one written against,
    // an unknown change kind, a flag other than 0 or 1, a wrong count of entry lines, a damaged
    // entry, a missing final line feed and a header counting more changes than follow are each
    // refused.
    const std::vector<Case> cases = {
        {"", list, "no header"},
        {"not a history\n", list, "header line"},
        {replaced("history\t3\t", "history\t7\t"), list, "unknown version"},
        {good, list + "x", "another list"},
        {replaced("tick\t", "tock\t"), list, "line 2: not a change"},
        {replaced("tick\t1\t1\t0", "tick\t1\t2\t0"), list, "neither 0 nor 1"},
        {replaced("delete\t2\t0\t1", "delete\t2\t0\t2"), list, "wrong number of lines"},
        {replaced("\tEggs", "\tEg\\gs"), list, "entry is damaged"},
        {good.substr(0, good.size() - 1), list, "cut short"},
        {replaced("\t2\n", "\t3\n"), list, "counts more changes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string why;
        EXPECT_FALSE(ListHistory::fromText(c.text, c.list, &why));
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    }
}

// Entries compare as they would read back from the store. 2.499f and 2.5f both store as 2.50, and
// a name is cut at its tab. Name case, quantity, bought state and a different stored price still
// tell entries apart.
TEST(ListHistory, AnEntryIsTheSameWhenItReadsBackAlike) {
    const Product milk{"Milk", 2, 2.499f, false};
    EXPECT_TRUE(sameStoredEntry(milk, {"Milk", 2, 2.5f, false}));
    EXPECT_TRUE(sameStoredEntry({"Milk\tfull fat", 2, 2.5f, false}, {"Milk", 2, 2.5f, false}));
    EXPECT_FALSE(sameStoredEntry(milk, {"Milk", 2, 2.51f, false}));
    EXPECT_FALSE(sameStoredEntry(milk, {"Milk", 3, 2.5f, false}));
    EXPECT_FALSE(sameStoredEntry(milk, {"Milk", 2, 2.5f, true}));
    EXPECT_FALSE(sameStoredEntry(milk, {"milk", 2, 2.5f, false}));
}

// An empty name is reported as "An unnamed product", and a count of one takes the singular.
TEST(ListHistory, WordsNameTheProductOrCountTheProducts) {
    ListModel model;
    model.products = {{"", 1, 1.0f, true}};
    model.didSelectRow(0, false);
    EXPECT_EQ(model.undo().words, "An unnamed product unticked");
    EXPECT_EQ(model.removeBought(), 1u);
    EXPECT_EQ(model.undo().words, "1 bought product removed");
}

}  // namespace
