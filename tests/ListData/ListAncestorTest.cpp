#include "ListData/ListAncestor.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ListData/ListHistory.h"
#include "ListData/ListMerge.h"
#include "ListData/ListModel.h"
#include "ListData/ListStore.h"
#include "ProductTesting.h"

namespace {

using List = std::vector<Product>;

uint64_t fingerprintOf(const List& list) {
    return listTextFingerprint(textFromProducts(list));
}

// One device's list screen, as far as the history goes: every change is stored at once, and the
// history names the list it led to, as the list screen's write does.
struct Device {
    explicit Device(std::string name) {
        model.device = std::move(name);
        model.onChange = [this] { model.history.noteStored(fingerprintOf(model.products)); };
    }
    // Takes the other device's file as it arrives: its list and the history written beside it.
    void receive(const Device& other) {
        const uint64_t fingerprint = fingerprintOf(other.model.products);
        std::string why;
        std::optional<ListHistory> history =
            ListHistory::fromText(other.model.history.text(fingerprint), fingerprint, &why);
        ASSERT_TRUE(history) << why;
        model.products = other.model.products;
        model.history = std::move(*history);
    }
    // Takes in a version made elsewhere by merging it, as a device does whose list changed too.
    void merge(const Device& other, const List& ancestor) {
        model.products = mergeLists(ancestor, model.products, other.model.products);
        model.history.recordMerge(fingerprintOf(other.model.products), model.device);
        model.history.noteStored(fingerprintOf(model.products));
    }
    ListVersion version() const {
        return ListVersion{model.products, fingerprintOf(model.products), model.history};
    }
    void tick(int32_t row) { model.didSelectRow(row, false); }
    void add(const std::string& name) {
        model.addItem();
        model.saveInfoFromForm(name, 1, 1.0f);
    }

    ListModel model;
};

const List kShared = {
    {"Milk", 2, 1.5f, false}, {"Bread", 1, 2.25f, false}, {"Eggs", 12, 0.3f, false}};

// Both devices start from the shared list, B holding A's file after A's first change.
struct Pair {
    Pair() {
        a.model.products = kShared;
        a.add("Tea");
        b.receive(a);
    }
    Device a{"kitchen"};
    Device b{"phone"};
};

std::optional<List> commonBothWays(const Device& one, const Device& two) {
    std::optional<List> oneWay = newestCommonList(one.version(), two.version());
    std::optional<List> otherWay = newestCommonList(two.version(), one.version());
    EXPECT_EQ(oneWay.has_value(), otherWay.has_value());
    if (oneWay && otherWay) {
        EXPECT_EQ(textFromProducts(*oneWay), textFromProducts(*otherWay));
    }
    return oneWay;
}

TEST(ListAncestor, AVersionThatGrewFromTheOtherHasTheOtherAsAncestor) {
    Pair pair;
    const List held = pair.a.model.products;
    pair.b.tick(0);
    pair.b.add("Jam");
    const std::optional<List> common = commonBothWays(pair.a, pair.b);
    ASSERT_TRUE(common);
    EXPECT_EQ(*common, held);
}

TEST(ListAncestor, VersionsThatGrewApartMeetAtTheNewestListBothHeld) {
    Pair pair;
    const List held = pair.a.model.products;
    pair.a.tick(1);
    pair.a.model.commitEditingStyle(ListModel::kEditingStyleDelete, 2);
    pair.b.tick(0);
    pair.b.add("Jam");
    pair.b.model.moveRow(0, 3);
    const std::optional<List> common = commonBothWays(pair.a, pair.b);
    ASSERT_TRUE(common);
    EXPECT_EQ(*common, held);
    // And the merge from it keeps every change of both: A's tick and deletion, B's tick, move
    // and add.
    const std::string merged =
        textFromProducts(mergeLists(*common, pair.a.model.products, pair.b.model.products));
    EXPECT_EQ(merged,
              "bought\t1\t2.25\tBread\n \t1\t1.00\tTea\nbought\t2\t1.50\tMilk\n \t1\t1.00\tJam");
    EXPECT_EQ(textFromProducts(mergeLists(*common, pair.b.model.products, pair.a.model.products)),
              merged);
}

// After A took in B's list by a merge, B changed on: the list A took in is the ancestor, rebuilt
// from B's side, since A cannot take its merge back.
TEST(ListAncestor, AfterAMergeTheListTakenInIsTheAncestor) {
    Pair pair;
    pair.a.tick(0);
    pair.b.tick(1);
    const std::optional<List> first = commonBothWays(pair.a, pair.b);
    ASSERT_TRUE(first);
    pair.a.merge(pair.b, *first);
    const List taken = pair.b.model.products;
    pair.b.add("Jam");
    pair.a.tick(2);
    const std::optional<List> second = commonBothWays(pair.a, pair.b);
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, taken);
}

TEST(ListAncestor, HistoriesThatCannotReachACommonListGiveNone) {
    // Two devices that never shared a list.
    Device kitchen("kitchen");
    Device phone("phone");
    kitchen.model.products = kShared;
    kitchen.tick(0);
    phone.add("Jam");
    EXPECT_FALSE(commonBothWays(kitchen, phone));

    // A history too short: the shared list lies more changes back than the history keeps. (With
    // as many changes as it keeps, taking them all back still reaches the list before them.)
    Pair pair;
    for (std::size_t i = 0; i < ListHistory::kMaxChanges + 1; ++i) {
        pair.a.add("Item " + std::to_string(i));
    }
    pair.b.add("Jam");
    EXPECT_FALSE(commonBothWays(pair.a, pair.b));
}

// Two devices that both began from one list read from a shared folder, with no change before it:
// no change names that list, and it is found by taking each history back to its start.
TEST(ListAncestor, TheListBothStartedFromIsFoundWhereNoChangeNamesIt) {
    Device kitchen("kitchen");
    Device phone("phone");
    kitchen.model.products = kShared;
    phone.model.products = kShared;
    kitchen.tick(0);
    kitchen.model.moveRow(2, 0);
    phone.add("Jam");
    const std::optional<List> common = commonBothWays(kitchen, phone);
    ASSERT_TRUE(common);
    EXPECT_EQ(textFromProducts(*common), textFromProducts(kShared));
}

// A history whose changes do not fit the list beside it (the fingerprints lie) gives no ancestor
// rather than a wrong one.
TEST(ListAncestor, AListThatDoesNotMatchItsFingerprintIsNotTaken) {
    Pair pair;
    pair.a.tick(1);
    pair.b.tick(0);
    ASSERT_TRUE(commonBothWays(pair.a, pair.b));
    for (Device* device : {&pair.a, &pair.b}) {
        device->model.products[3].productName = "Changed behind the history's back";
    }
    EXPECT_FALSE(commonBothWays(pair.a, pair.b));
}

// Undo takes back this device's own changes and stops at a change made elsewhere, or at the mark
// of a list taken in: it never shows a list this screen did not show.
TEST(ListAncestor, UndoStopsAtAChangeMadeElsewhereAndAtAMerge) {
    Pair pair;
    // B started from A's file: the newest change there is A's.
    ListModel::Step step = pair.b.model.undo();
    EXPECT_FALSE(step.done);
    EXPECT_TRUE(step.reachedUpdate);
    EXPECT_EQ(pair.b.model.products.size(), 4u);

    pair.b.tick(0);
    step = pair.b.model.undo();
    EXPECT_TRUE(step.done);
    EXPECT_EQ(step.words, "Milk ticked off");
    step = pair.b.model.undo();
    EXPECT_TRUE(step.reachedUpdate);

    pair.a.tick(1);
    pair.a.merge(pair.b, kShared);
    const List merged = pair.a.model.products;
    step = pair.a.model.undo();
    EXPECT_FALSE(step.done);
    EXPECT_TRUE(step.reachedUpdate);
    EXPECT_EQ(pair.a.model.products, merged);
}

// The device and the list after each change, and the merge mark, are kept through a write and a
// read; a history written before them still reads, its changes this device's own.
TEST(ListAncestor, DevicesAndFingerprintsSurviveAWriteAndARead) {
    Pair pair;
    pair.b.tick(0);
    pair.b.merge(pair.a, kShared);
    pair.b.tick(1);
    const uint64_t fingerprint = fingerprintOf(pair.b.model.products);
    const std::string text = pair.b.model.history.text(fingerprint);
    std::string why;
    const std::optional<ListHistory> read = ListHistory::fromText(text, fingerprint, &why);
    ASSERT_TRUE(read) << why;
    EXPECT_EQ(read->text(fingerprint), text);
    ASSERT_EQ(read->undoCount(), 4u);
    EXPECT_EQ(read->undoable(0)->device, "phone");
    EXPECT_EQ(read->undoable(0)->after, fingerprint);
    EXPECT_EQ(read->undoable(1)->kind, ListChange::Kind::merge);
    EXPECT_EQ(read->undoable(1)->mergedIn, fingerprintOf(pair.a.model.products));
    EXPECT_EQ(read->undoable(3)->device, "kitchen");

    const List older = {{"Milk", 2, 1.5f, true}};
    const uint64_t olderFingerprint = fingerprintOf(older);
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(olderFingerprint));
    const std::optional<ListHistory> version2 = ListHistory::fromText(
        std::string("cestovo-history\t2\t") + hex + "\t1\ntick\t0\t1\t0\n", olderFingerprint, &why);
    ASSERT_TRUE(version2) << why;
    EXPECT_EQ(version2->undoable(0)->device, "");
    EXPECT_FALSE(version2->undoable(0)->after);
    ListModel model;
    model.device = "phone";
    model.products = older;
    model.history = *version2;
    EXPECT_TRUE(model.undo().done);

    for (const char* damaged : {"tick\t0\t1\t0\tnot-hex\tphone\n", "tick\t0\t1\t0\t-\tbad\\q\n",
                                "merge\t0\t0\t1\t-\tphone\nzz\n"}) {
        SCOPED_TRACE(damaged);
        EXPECT_FALSE(ListHistory::fromText(
            std::string("cestovo-history\t3\t") + hex + "\t1\n" + damaged, olderFingerprint, &why));
    }
}

}  // namespace
