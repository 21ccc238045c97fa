#include "ListData/ListMerge.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "ListData/ListStore.h"
#include "ProductTesting.h"

namespace {

using List = std::vector<Product>;

// A list in short: "Milk" is one of quantity 1 at 1.00, "Milk:3" of quantity 3, "Milk@2.5" at
// 2.50, a trailing "*" marks it bought.
List list(std::initializer_list<std::string> entries) {
    List result;
    for (std::string text : entries) {
        Product product{"", 1, 1.0f, false};
        if (!text.empty() && text.back() == '*') {
            product.bought = true;
            text.pop_back();
        }
        if (const auto at = text.find('@'); at != std::string::npos) {
            product.price = std::stof(text.substr(at + 1));
            text.erase(at);
        }
        if (const auto colon = text.find(':'); colon != std::string::npos) {
            product.quantity = std::stoi(text.substr(colon + 1));
            text.erase(colon);
        }
        product.productName = text;
        result.push_back(product);
    }
    return result;
}

// The stored text in one line per entry, readable in a failure message.
std::string shown(const List& products) {
    return "\n" + textFromProducts(products) + "\n";
}

struct MergeCase {
    const char* name;
    List ancestor;
    List ours;
    List theirs;
    List merged;
};

// Each case merged both ways round: the same bytes, and the ones expected.
void expectMerges(const MergeCase& c) {
    SCOPED_TRACE(c.name);
    const List oneWay = mergeLists(c.ancestor, c.ours, c.theirs);
    const List otherWay = mergeLists(c.ancestor, c.theirs, c.ours);
    EXPECT_EQ(shown(oneWay), shown(c.merged));
    EXPECT_EQ(shown(otherWay), shown(oneWay));
}

TEST(ListMerge, TableOfCasesGivesTheSameBytesWhicheverSideMerges) {
    const List start = list({"Milk", "Bread", "Eggs"});
    const MergeCase cases[] = {
        // Two people ticking within the same second both keep their tick.
        {"ticks of different products", start, list({"Milk*", "Bread", "Eggs"}),
         list({"Milk", "Bread*", "Eggs"}), list({"Milk*", "Bread*", "Eggs"})},
        {"ticks of the same product", start, list({"Milk", "Bread*", "Eggs"}),
         list({"Milk", "Bread*", "Eggs"}), list({"Milk", "Bread*", "Eggs"})},
        {"an untick on one side, nothing on the other", list({"Milk*", "Bread"}),
         list({"Milk", "Bread"}), list({"Milk*", "Bread"}), list({"Milk", "Bread"})},
        {"a tick and an edit of the same product", start, list({"Milk*", "Bread", "Eggs"}),
         list({"Milk:3", "Bread", "Eggs"}), list({"Milk:3*", "Bread", "Eggs"})},
        {"edits of different fields of one product", start, list({"Milk:4", "Bread", "Eggs"}),
         list({"Milk@2.5", "Bread", "Eggs"}), list({"Milk:4@2.5", "Bread", "Eggs"})},
        {"the same field edited on both sides: the larger quantity", start,
         list({"Milk:4", "Bread", "Eggs"}), list({"Milk:2", "Bread", "Eggs"}),
         list({"Milk:4", "Bread", "Eggs"})},
        {"a rename on one side, a tick on the other", start, list({"Oat milk", "Bread", "Eggs"}),
         list({"Milk*", "Bread", "Eggs"}), list({"Oat milk*", "Bread", "Eggs"})},
        {"two renames of one product keep both", start, list({"Oat milk", "Bread", "Eggs"}),
         list({"Soy milk", "Bread", "Eggs"}), list({"Oat milk", "Soy milk", "Bread", "Eggs"})},
        {"adds on both sides at the same place", start, list({"Milk", "Jam", "Bread", "Eggs"}),
         list({"Milk", "Butter", "Honey", "Bread", "Eggs"}),
         list({"Milk", "Butter", "Honey", "Jam", "Bread", "Eggs"})},
        {"adds on both sides at the end", start, list({"Milk", "Bread", "Eggs", "Tea"}),
         list({"Milk", "Bread", "Eggs", "Apples"}),
         list({"Milk", "Bread", "Eggs", "Apples", "Tea"})},
        {"the same add on both sides is kept once", start, list({"Milk", "Bread", "Eggs", "Tea"}),
         list({"Milk", "Bread", "Eggs", "Tea"}), list({"Milk", "Bread", "Eggs", "Tea"})},
        {"adds alike but for the mark: the tick wins", start,
         list({"Milk", "Bread", "Eggs", "Tea*", "Jam"}), list({"Milk", "Bread", "Eggs", "Tea"}),
         list({"Milk", "Bread", "Eggs", "Tea*", "Jam"})},
        {"adds alike but for the quantity are both kept", start,
         list({"Milk", "Bread", "Eggs", "Tea:2"}), list({"Milk", "Bread", "Eggs", "Tea:3"}),
         list({"Milk", "Bread", "Eggs", "Tea:2", "Tea:3"})},
        {"delete against edit keeps the edited product", start, list({"Bread", "Eggs"}),
         list({"Milk:3", "Bread", "Eggs"}), list({"Milk:3", "Bread", "Eggs"})},
        {"delete against a tick keeps the ticked product", start, list({"Milk", "Eggs"}),
         list({"Milk", "Bread*", "Eggs"}), list({"Milk", "Bread*", "Eggs"})},
        {"delete against delete of the same product", start, list({"Milk", "Eggs*"}),
         list({"Milk", "Eggs"}), list({"Milk", "Eggs*"})},
        {"deletes of different products", start, list({"Bread", "Eggs"}), list({"Milk", "Bread"}),
         list({"Bread"})},
        {"move against add", start, list({"Bread", "Eggs", "Milk"}),
         list({"Jam", "Milk", "Bread", "Eggs"}), list({"Jam", "Bread", "Eggs", "Milk"})},
        {"move against an add at the same place", start, list({"Bread", "Eggs", "Milk"}),
         list({"Milk", "Bread", "Eggs", "Jam"}), list({"Bread", "Eggs", "Jam", "Milk"})},
        {"move against a tick of the moved product", start, list({"Bread", "Eggs", "Milk"}),
         list({"Milk*", "Bread", "Eggs"}), list({"Bread", "Eggs", "Milk*"})},
        {"a move and a tick on one side, a tick on the other: it stands once, ticked", start,
         list({"Bread", "Eggs", "Milk*"}), list({"Milk*", "Bread", "Eggs"}),
         list({"Bread", "Eggs", "Milk*"})},
        {"move against delete: the product goes", start, list({"Bread", "Eggs", "Milk"}),
         list({"Bread", "Eggs"}), list({"Bread", "Eggs"})},
        // Where the side whose list sorts first put it.
        {"the same product moved to two places: it stands once", list({"A", "B", "C", "D", "E"}),
         list({"B", "C", "D", "E", "A"}), list({"B", "C", "A", "D", "E"}),
         list({"B", "C", "A", "D", "E"})},
        // After the shop one person removes the bought products while the other, still in the
        // shop, unticks one it turns out they could not get and ticks another.
        {"remove-bought against an untick of a removed product", list({"Milk*", "Bread", "Eggs*"}),
         list({"Bread"}), list({"Milk", "Bread*", "Eggs*"}), list({"Milk", "Bread*"})},
        // Both bought the eggs; the one who removed the bought products ticked them first.
        {"remove-bought against a tick of a removed product", start, list({"Milk", "Bread"}),
         list({"Milk", "Bread", "Eggs*"}), list({"Milk", "Bread", "Eggs*"})},
        // The newest list both held was [Milk, Eggs, Bread], but only [Milk] could be reached:
        // what both hold since is taken once, each side's change kept.
        {"a history too short to reach the ancestor", list({"Milk"}),
         list({"Milk", "Eggs*", "Bread"}), list({"Milk", "Eggs", "Bread", "Jam"}),
         list({"Milk", "Eggs*", "Bread", "Jam"})},
        {"no ancestor at all",
         {},
         list({"Milk", "Eggs*", "Bread"}),
         list({"Milk*", "Eggs", "Bread", "Jam"}),
         list({"Milk*", "Eggs*", "Bread", "Jam"})},
        {"duplicate names: each tick lands on its own entry", list({"Milk", "Bread", "Milk"}),
         list({"Milk", "Bread", "Milk*"}), list({"Milk*", "Bread", "Milk"}),
         list({"Milk*", "Bread", "Milk*"})},
        {"duplicate names: a delete of one, a tick of the other", list({"Milk", "Bread", "Milk"}),
         list({"Bread", "Milk"}), list({"Milk", "Bread", "Milk*"}), list({"Bread", "Milk*"})},
        {"duplicate names: one added beside another on both sides", list({"Milk"}),
         list({"Milk", "Milk:2"}), list({"Milk:2", "Milk"}), list({"Milk:2", "Milk", "Milk:2"})},
        {"everything deleted on one side, a tick on the other",
         start,
         {},
         list({"Milk", "Bread*", "Eggs"}),
         list({"Bread*"})},
    };
    for (const MergeCase& c : cases) {
        expectMerges(c);
    }
}

// A name is compared as the stored text keeps it (up to a tab) and a price to the cent, so a list
// held in memory merges as the same list read back from the store would.
TEST(ListMerge, EntriesAreComparedAsTheyAreStored) {
    const List ancestor = {{"Tea", 1, 2.5f, false}, {"Jam", 1, 1.0f, false}};
    const List inMemory = {{"Tea\twith a note", 1, 2.499f, false}, {"Jam", 1, 1.0f, true}};
    const List fromStore = {{"Tea", 1, 2.5f, true}, {"Jam", 1, 1.0f, false}};
    const List merged = mergeLists(ancestor, inMemory, fromStore);
    EXPECT_EQ(textFromProducts(merged), "bought\t1\t2.50\tTea\nbought\t1\t1.00\tJam");
    EXPECT_EQ(textFromProducts(mergeLists(ancestor, fromStore, inMemory)),
              textFromProducts(merged));
}

// Random changes of random lists with many duplicates: every merge gives the same bytes both ways
// round, a side that changed nothing gives the other side's list, and the merge of a list with
// itself is that list.
TEST(ListMerge, RandomChangesMergeAlikeBothWaysAndAnUnchangedSideGivesTheOther) {
    std::mt19937 random(20261213);
    auto pick = [&](std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n)(random);
    };
    auto randomProduct = [&] {
        static const char* const kNames[] = {"Milk", "Bread", "Eggs", "Tea", "Jam"};
        return Product{kNames[pick(4)], static_cast<int32_t>(1 + pick(2)),
                       static_cast<float>(pick(2)) + 0.5f, pick(1) == 0};
    };
    auto changed = [&](List products) {
        const std::size_t changes = pick(4);
        for (std::size_t c = 0; c < changes; ++c) {
            const std::size_t kind = pick(4);
            if (products.empty() || kind == 0) {
                products.insert(
                    products.begin() + static_cast<std::ptrdiff_t>(pick(products.size())),
                    randomProduct());
                continue;
            }
            const std::size_t at = pick(products.size() - 1);
            if (kind == 1) {
                products[at].bought = !products[at].bought;
            } else if (kind == 2) {
                products.erase(products.begin() + static_cast<std::ptrdiff_t>(at));
            } else if (kind == 3) {
                products[at].quantity += 1;
            } else {
                Product moved = products[at];
                products.erase(products.begin() + static_cast<std::ptrdiff_t>(at));
                products.insert(
                    products.begin() + static_cast<std::ptrdiff_t>(pick(products.size())), moved);
            }
        }
        return products;
    };
    for (int trial = 0; trial < 2000; ++trial) {
        List ancestor;
        const std::size_t size = pick(8);
        for (std::size_t i = 0; i < size; ++i) {
            ancestor.push_back(randomProduct());
        }
        const List ours = changed(ancestor);
        const List theirs = changed(ancestor);
        SCOPED_TRACE("ancestor" + shown(ancestor) + "ours" + shown(ours) + "theirs" +
                     shown(theirs));
        ASSERT_EQ(shown(mergeLists(ancestor, ours, theirs)),
                  shown(mergeLists(ancestor, theirs, ours)));
        ASSERT_EQ(shown(mergeLists(ancestor, ancestor, theirs)), shown(theirs));
        ASSERT_EQ(shown(mergeLists(ancestor, ours, ancestor)), shown(ours));
        ASSERT_EQ(shown(mergeLists(ancestor, ours, ours)), shown(ours));
    }
}

// Lists that share nothing in a long stretch take the unique-entry alignment; the result is still
// alike both ways round and keeps every entry of both.
TEST(ListMerge, LongListsThatShareLittleMergeWithoutLosingEntries) {
    List ours;
    List theirs;
    for (int i = 0; i < 3000; ++i) {
        ours.push_back({"ours " + std::to_string(i), 1, 1.0f, false});
        theirs.push_back({"theirs " + std::to_string(i), 1, 1.0f, false});
        if (i % 100 == 0) {
            ours.push_back({"both " + std::to_string(i), 1, 1.0f, false});
            theirs.push_back({"both " + std::to_string(i), 1, 1.0f, i % 200 == 0});
        }
    }
    const List merged = mergeLists({}, ours, theirs);
    EXPECT_EQ(textFromProducts(merged), textFromProducts(mergeLists({}, theirs, ours)));
    EXPECT_EQ(merged.size(), 6000u + 30u);
}

}  // namespace
