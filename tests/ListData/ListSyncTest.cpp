#include "ListData/ListSync.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "ListData/ListStore.h"
#include "ProductTesting.h"

namespace {

using List = std::vector<Product>;

uint64_t fingerprintOf(const List& list) {
    return listTextFingerprint(textFromProducts(list));
}

// What one device writes to the shared folder: the list's text and the history beside it.
struct File {
    std::string list;
    std::string history;
};

// One device: its list model, stored after every change as the list screen stores it, and the
// base it keeps.
struct Device {
    explicit Device(std::string name) {
        model.device = std::move(name);
        model.onChange = [this] { store(); };
    }
    void store() { model.history.noteStored(fingerprintOf(model.products)); }
    File file() const {
        const std::string text = textFromProducts(model.products);
        return File{text, model.history.text(text)};
    }
    TakenIn receive(const File& file) {
        const List list = productsFromText(file.list);
        const uint64_t fingerprint = listTextFingerprint(file.list);
        std::string why;
        std::optional<ListHistory> history = ListHistory::fromText(file.history, fingerprint, &why);
        EXPECT_TRUE(history) << why;
        const TakenIn taken =
            takeIn(model, ListVersion{list, fingerprint, history.value_or(ListHistory{})}, base);
        base = taken.base;
        if (taken.how != TakenIn::How::nothingNew) {
            store();
        }
        return taken;
    }

    ListModel model;
    std::optional<List> base;
};

// Sends each device's file to the other until neither has anything new: at most a few rounds.
void settle(Device& a, Device& b) {
    for (int round = 0; round < 6; ++round) {
        const bool aNew = b.receive(a.file()).how != TakenIn::How::nothingNew;
        const bool bNew = a.receive(b.file()).how != TakenIn::How::nothingNew;
        if (!aNew && !bNew &&
            textFromProducts(a.model.products) == textFromProducts(b.model.products)) {
            return;
        }
    }
    ADD_FAILURE() << "the two devices never agreed:\n"
                  << textFromProducts(a.model.products) << "\n--\n"
                  << textFromProducts(b.model.products);
}

TEST(ListSync, AVersionThatWentOnFromThisOneIsAdoptedAndUndoStopsThere) {
    Device kitchen("kitchen");
    Device phone("phone");
    kitchen.model.addItem();
    kitchen.model.saveInfoFromForm("Milk", 2, 1.5f);
    EXPECT_EQ(phone.receive(kitchen.file()).how, TakenIn::How::adopted);
    phone.model.didSelectRow(0, false);
    EXPECT_EQ(kitchen.receive(phone.file()).how, TakenIn::How::adopted);
    EXPECT_EQ(textFromProducts(kitchen.model.products), "bought\t2\t1.50\tMilk");
    // The kitchen takes back none of it: the tick was the phone's, the add came before it.
    EXPECT_TRUE(kitchen.model.undo().reachedUpdate);
    // The phone's own file, back again, is nothing new to it.
    EXPECT_EQ(phone.receive(kitchen.file()).how, TakenIn::How::nothingNew);
}

TEST(ListSync, AChangeUndoneOnOneDeviceStaysUndoneOnBoth) {
    Device kitchen("kitchen");
    Device phone("phone");
    kitchen.model.addItem();
    kitchen.model.saveInfoFromForm("Milk", 2, 1.5f);
    kitchen.model.addItem();
    kitchen.model.saveInfoFromForm("Eggs", 12, 0.3f);
    kitchen.model.didSelectRow(0, false);  // Milk ticked off in the kitchen
    ASSERT_EQ(phone.receive(kitchen.file()).how, TakenIn::How::adopted);
    phone.model.didSelectRow(1, false);  // Eggs ticked off on the phone
    ASSERT_EQ(kitchen.receive(phone.file()).how, TakenIn::How::adopted);
    const File ticked = kitchen.file();

    ASSERT_TRUE(phone.model.undo().done);  // and taken back there
    const std::string undone = "bought\t2\t1.50\tMilk\n \t12\t0.30\tEggs";
    ASSERT_EQ(textFromProducts(phone.model.products), undone);
    // The list the undo went back to is alike in bytes to the one before the tick; it is still
    // the newer one, whichever way the two meet.
    EXPECT_EQ(phone.receive(ticked).how, TakenIn::How::nothingNew);
    EXPECT_EQ(textFromProducts(phone.model.products), undone);
    EXPECT_EQ(kitchen.receive(phone.file()).how, TakenIn::How::adopted);
    settle(kitchen, phone);
    EXPECT_EQ(textFromProducts(kitchen.model.products), undone);
    EXPECT_EQ(textFromProducts(phone.model.products), undone);
}

TEST(ListSync, BothWentOnTheMergeIsTheSameOnBothDevices) {
    Device kitchen("kitchen");
    Device phone("phone");
    kitchen.model.products =
        productsFromText(" \t2\t1.50\tMilk\n \t1\t2.25\tBread\n \t12\t0.30\tEggs");
    kitchen.store();
    phone.receive(kitchen.file());
    kitchen.model.didSelectRow(0, false);  // both tick within the same second
    phone.model.didSelectRow(1, false);
    const File kitchenFile = kitchen.file();
    EXPECT_EQ(kitchen.receive(phone.file()).how, TakenIn::How::merged);
    EXPECT_EQ(phone.receive(kitchenFile).how, TakenIn::How::merged);
    EXPECT_EQ(textFromProducts(kitchen.model.products),
              "bought\t2\t1.50\tMilk\nbought\t1\t2.25\tBread\n \t12\t0.30\tEggs");
    EXPECT_EQ(textFromProducts(phone.model.products), textFromProducts(kitchen.model.products));
    // Undo on either takes back nothing the screen did not show since.
    EXPECT_TRUE(kitchen.model.undo().reachedUpdate);
    EXPECT_TRUE(phone.model.undo().reachedUpdate);
}

// One device makes more changes offline than its history keeps: the base it kept from the last
// exchange stands in for the ancestor, and nothing is lost or doubled.
TEST(ListSync, AHistoryTooShortFallsBackOnTheBase) {
    Device kitchen("kitchen");
    Device phone("phone");
    kitchen.model.products = productsFromText(" \t1\t1.00\tMilk\n \t1\t1.00\tBread");
    kitchen.store();
    phone.receive(kitchen.file());
    kitchen.receive(phone.file());
    for (std::size_t i = 0; i <= ListHistory::kMaxChanges; ++i) {
        kitchen.model.addItem();
        kitchen.model.saveInfoFromForm("Item " + std::to_string(i), 1, 1.0f);
    }
    phone.model.commitEditingStyle(ListModel::kEditingStyleDelete, 1);  // Bread
    ASSERT_TRUE(phone.base);
    EXPECT_EQ(phone.receive(kitchen.file()).how, TakenIn::How::merged);
    settle(kitchen, phone);
    const List& merged = kitchen.model.products;
    ASSERT_EQ(merged.size(), 1 + ListHistory::kMaxChanges + 1);
    EXPECT_EQ(merged[0].productName, "Milk");
    EXPECT_EQ(merged[1].productName, "Item 0");
}

// Random changes on two devices, files exchanged at random moments in either direction: the two
// always come to the same list, every product added and never deleted is there once, and none
// deleted comes back.
TEST(ListSync, RandomChangesAndExchangesAlwaysComeToOneListWithNothingLostOrDoubled) {
    std::mt19937 random(42);
    auto pick = [&](std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n)(random);
    };
    for (int trial = 0; trial < 40; ++trial) {
        Device devices[2] = {Device("kitchen"), Device("phone")};
        std::set<std::string> added;
        std::set<std::string> deleted;
        int next = 0;
        for (int step = 0; step < 60; ++step) {
            Device& device = devices[pick(1)];
            ListModel& model = device.model;
            const std::size_t what = pick(5);
            const std::size_t size = model.products.size();
            if (what == 0 || size == 0) {
                const std::string name = "P" + std::to_string(next++);
                model.addItem();
                model.saveInfoFromForm(name, 1, 1.0f);
                added.insert(name);
            } else if (what == 1) {
                model.didSelectRow(static_cast<int32_t>(pick(size - 1)), false);
            } else if (what == 2) {
                const auto row = static_cast<int32_t>(pick(size - 1));
                deleted.insert(model.products[static_cast<std::size_t>(row)].productName);
                model.commitEditingStyle(ListModel::kEditingStyleDelete, row);
            } else if (what == 3) {
                model.moveRow(static_cast<int32_t>(pick(size - 1)),
                              static_cast<int32_t>(pick(size - 1)));
            } else {
                Device& other = &device == &devices[0] ? devices[1] : devices[0];
                other.receive(device.file());
            }
        }
        settle(devices[0], devices[1]);
        std::map<std::string, int> seen;
        for (const Product& product : devices[0].model.products) {
            ++seen[product.productName];
        }
        for (const std::string& name : added) {
            SCOPED_TRACE("trial " + std::to_string(trial) + ": " + name);
            // A product deleted on one side and ticked on the other stays: only the untouched
            // deleted ones are sure to go.
            if (deleted.count(name) == 0) {
                EXPECT_EQ(seen[name], 1);
            } else {
                EXPECT_LE(seen[name], 1);
            }
        }
    }
}

// The highlight and an open form follow their product through a merge.
TEST(ListSync, AProductIsFoundAgainWhereTheListPutIt) {
    const Product milk{"Milk", 2, 1.5f, false};
    const Product tickedMilk{"Milk", 2, 1.5f, true};
    const Product bread{"Bread", 1, 2.25f, false};
    const Product eggs{"Eggs", 12, 0.3f, false};
    struct Case {
        const char* name;
        List list;
        Product product;
        std::size_t near;
        std::optional<std::size_t> found;
    };
    const std::vector<Case> cases = {
        {"moved", {bread, eggs, milk}, milk, 0, 2},
        {"ticked elsewhere: found by its name", {bread, tickedMilk, eggs}, milk, 0, 1},
        {"the same entry twice: the one nearest where it was", {milk, bread, milk}, milk, 2, 2},
        {"alike beats named, however far", {tickedMilk, bread, eggs, milk}, milk, 0, 3},
        {"gone", {bread, eggs}, milk, 0, std::nullopt},
        {"an empty list", {}, milk, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sameProductIn(c.list, c.product, c.near), c.found);
    }
}

}  // namespace
