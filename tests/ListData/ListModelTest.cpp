/*
 * Tests the model behind the list screen: row counts and the placeholder row, adding and editing
 * entries through the form, ticking, moving and deleting rows, and the title and detail text of
 * each row. The fixture hooks onChange so that each test can count the writes and keep the text
 * the store would hold after the latest one. This shows both when the model announces a change and
 * which products it held at that moment. Parameterised suites run tables of move cases and row
 * cases through the same checks.
 */
#include "ListData/ListModel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ListData/ListStore.h"
#include "ProductTesting.h"

namespace {

using Kind = ListModel::Selection::Kind;

// A model whose owner writes the list on every change, as the list screen does, so that each test
// can see how often the list was written and what was written.
class ListModelTest : public testing::Test {
  protected:
    // The hook is set in the constructor, so it is in place before a test calls into the model.
    ListModelTest() {
        model.onChange = [this] {
            ++writes;
            stored = textFromProducts(model.products);
        };
    }

    // Pushes straight onto products, bypassing the model's methods, so onChange never runs and
    // writes stays 0. Each entry has quantity 1 and price 1.00 and is not bought.
    void fill(const std::vector<std::string>& names) {
        for (const std::string& name : names) {
            model.products.push_back({name, 1, 1.0f, false});
        }
    }

    std::vector<std::string> names() const {
        std::vector<std::string> result;
        for (const Product& product : model.products) {
            result.push_back(product.productName);
        }
        return result;
    }

    ListModel model;
    // Counts onChange calls; stored keeps textFromProducts after the latest call and stays empty
    // until the first one.
    int writes = 0;
    std::string stored;
};

// An empty list still reports one section with one row, the placeholder. It can be neither edited
// nor moved, and selecting it does nothing, whether or not the table is in editing mode.
TEST_F(ListModelTest, EmptyListShowsOnePlaceholderRowThatCannotBeEditedOrSelected) {
    EXPECT_EQ(model.numberOfSectionsInTableView(), 1);
    EXPECT_EQ(model.numberOfRowsInSection(), 1);
    EXPECT_TRUE(model.isPlaceholderRow());
    EXPECT_FALSE(model.canEditRow(0));
    EXPECT_FALSE(model.canMoveRow(0));
    for (const bool editing : {false, true}) {
        EXPECT_EQ(model.didSelectRow(0, editing).kind, Kind::nothing);
    }
    EXPECT_EQ(writes, 0);
    EXPECT_TRUE(model.products.empty());
}

// addItem sets editID to -1 and returns an empty form, so the save appends. The stored line holds
// a space for not bought, then the quantity, the price to the cent and the name, separated by
// tabs. Titles number rows from 1.
TEST_F(ListModelTest, SavingTheFirstEntryReplacesThePlaceholder) {
    const FormValues fill = model.addItem();
    EXPECT_EQ(model.editID, -1);
    EXPECT_EQ(fill.name, "");
    EXPECT_EQ(fill.quantity, 0);
    EXPECT_EQ(fill.price, 0.0f);
    model.saveInfoFromForm("Milk", 3, 2.5f);
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(stored, " \t3\t2.50\tMilk");
    EXPECT_FALSE(model.isPlaceholderRow());
    EXPECT_EQ(model.numberOfRowsInSection(), 1);
    EXPECT_EQ(model.titleText(0), "1. Milk");
    EXPECT_TRUE(model.canEditRow(0));
    EXPECT_TRUE(model.canMoveRow(0));
}

// Empty names and negative quantities or prices are taken as given. Each save with editID -1
// appends one entry and writes once.
TEST_F(ListModelTest, SavingAppendsWithoutValidating) {
    model.addItem();
    model.saveInfoFromForm("", 0, 0.0f);
    model.saveInfoFromForm("Debt", -5, -1.25f);
    EXPECT_EQ(model.products,
              (std::vector<Product>{{"", 0, 0.0f, false}, {"Debt", -5, -1.25f, false}}));
    EXPECT_EQ(writes, 2);
}

// Selecting a row in editing mode returns startEdit, fills the form from that entry and sets
// editID to the row. Saving then replaces the entry in place without its bought mark. editID stays
// 1, so another save would replace the same row again.
TEST_F(ListModelTest, EditingABoughtEntryReplacesItWithANotBoughtOne) {
    fill({"A", "B", "C"});
    model.products[1].bought = true;
    model.products[1].quantity = 4;
    const ListModel::Selection selection = model.didSelectRow(1, true);
    EXPECT_EQ(selection.kind, Kind::startEdit);
    EXPECT_EQ(selection.fill.name, "B");
    EXPECT_EQ(selection.fill.quantity, 4);
    EXPECT_EQ(selection.fill.price, 1.0f);
    EXPECT_EQ(model.editID, 1);
    EXPECT_EQ(writes, 0);  // starting an edit changes nothing
    model.saveInfoFromForm("Beans", 2, 0.75f);
    EXPECT_EQ(model.products[1], (Product{"Beans", 2, 0.75f, false}));
    EXPECT_EQ(names(), (std::vector<std::string>{"A", "Beans", "C"}));
    EXPECT_EQ(model.editID, 1);  // saving leaves it as it was
    EXPECT_EQ(writes, 1);
}

// Because addItem resets editID, an edit left unsaved does not make the next save overwrite row 0.
TEST_F(ListModelTest, AddAfterACancelledEditAppends) {
    fill({"A", "B"});
    model.didSelectRow(0, true);
    EXPECT_EQ(model.editID, 0);
    model.addItem();  // the form was cancelled; the next add starts here
    EXPECT_EQ(model.editID, -1);
    model.saveInfoFromForm("C", 1, 1.0f);
    EXPECT_EQ(names(), (std::vector<std::string>{"A", "B", "C"}));
}

// Outside editing mode, a selection flips bought, reports the new mark and writes each time. A
// ticked entry is stored with "bought" in its first field.
TEST_F(ListModelTest, ToggleFlipsTheMarkAndWritesEachTime) {
    fill({"A", "B"});
    ListModel::Selection selection = model.didSelectRow(1, false);
    EXPECT_EQ(selection.kind, Kind::toggled);
    EXPECT_TRUE(selection.bought);
    EXPECT_TRUE(model.boughtMark(1));
    EXPECT_FALSE(model.boughtMark(0));
    EXPECT_EQ(stored, " \t1\t1.00\tA\nbought\t1\t1.00\tB");
    selection = model.didSelectRow(1, false);
    EXPECT_FALSE(selection.bought);
    EXPECT_FALSE(model.boughtMark(1));
    EXPECT_EQ(stored, " \t1\t1.00\tA\n \t1\t1.00\tB");
    EXPECT_EQ(writes, 2);
}

struct MoveCase {
    int32_t from;
    int32_t to;
    std::vector<std::string> order;
};

class ListModelMoveTest : public ListModelTest, public testing::WithParamInterface<MoveCase> {};

// For {0, 2} on A B C: A is taken out, leaving B C, and inserted at index 2, giving B C A. The
// stored text read back gives the same products.
TEST_P(ListModelMoveTest, TakesOutThenInsertsIntoTheShortenedList) {
    fill({"A", "B", "C"});
    model.moveRow(GetParam().from, GetParam().to);
    EXPECT_EQ(names(), GetParam().order);
    EXPECT_EQ(writes, 1);  // also when nothing moved
    EXPECT_EQ(productsFromText(stored), model.products);
}

INSTANTIATE_TEST_SUITE_P(Examples, ListModelMoveTest,
                         testing::Values(MoveCase{0, 2, {"B", "C", "A"}},
                                         MoveCase{2, 0, {"C", "A", "B"}},
                                         MoveCase{1, 1, {"A", "B", "C"}},
                                         MoveCase{0, 1, {"B", "A", "C"}},
                                         MoveCase{2, 1, {"A", "C", "B"}}));

// With two entries, moving to index 2 is refused as well as moving from -1, so a target must lie
// inside the current list. Text queries for a row past the end give empty strings and no mark.
TEST_F(ListModelTest, MovesAndSelectionsOutsideTheListChangeNothing) {
    fill({"A", "B"});
    model.moveRow(0, 2);
    model.moveRow(-1, 0);
    EXPECT_EQ(model.didSelectRow(2, false).kind, Kind::nothing);
    EXPECT_EQ(model.didSelectRow(-1, true).kind, Kind::nothing);
    model.commitEditingStyle(ListModel::kEditingStyleDelete, 5);
    EXPECT_EQ(names(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(writes, 0);
    EXPECT_FALSE(model.edited);
    EXPECT_EQ(model.titleText(2), "");
    EXPECT_EQ(model.detailText(2), "");
    EXPECT_FALSE(model.boughtMark(2));
}

// Once the only entry is deleted there are zero rows and no placeholder. After one more add and
// delete there are still zero rows. The three writes are the two deletes and the save.
TEST_F(ListModelTest, DeletingTheLastEntryLeavesNoRowsForGood) {
    fill({"A"});
    // Replaces the fixture's hook so that edited can be checked at the moment of the announcement.
    // From here on, stored is no longer updated.
    model.onChange = [this] {
        ++writes;
        EXPECT_TRUE(model.edited);  // set before the change is announced
    };
    model.commitEditingStyle(ListModel::kEditingStyleDelete, 0);
    EXPECT_TRUE(model.edited);
    EXPECT_TRUE(model.products.empty());
    EXPECT_EQ(model.numberOfRowsInSection(), 0);
    EXPECT_FALSE(model.isPlaceholderRow());
    EXPECT_FALSE(model.canEditRow(0));
    EXPECT_EQ(writes, 1);

    model.addItem();
    model.saveInfoFromForm("B", 1, 1.0f);
    EXPECT_EQ(model.numberOfRowsInSection(), 1);
    model.commitEditingStyle(ListModel::kEditingStyleDelete, 0);
    EXPECT_EQ(model.numberOfRowsInSection(), 0);  // never the placeholder again
    EXPECT_EQ(writes, 3);
}

// Styles 2 and 0 leave the list and edited untouched. Only kEditingStyleDelete removes the entry,
// and the entries on either side keep their order.
TEST_F(ListModelTest, DeleteRemovesOnlyThatEntryAndOtherStylesDoNothing) {
    fill({"A", "B", "C"});
    model.commitEditingStyle(2, 1);  // an insertion style never deletes
    model.commitEditingStyle(0, 1);
    EXPECT_EQ(writes, 0);
    EXPECT_FALSE(model.edited);
    model.commitEditingStyle(ListModel::kEditingStyleDelete, 1);
    EXPECT_EQ(names(), (std::vector<std::string>{"A", "C"}));
    EXPECT_EQ(stored, " \t1\t1.00\tA\n \t1\t1.00\tC");
}

struct RowCase {
    int32_t row;
    Product product;
    const char* title;
    const char* detail;
};

// Uses a plain model without the fixture, so there is no onChange hook.
class ListModelRowTest : public testing::TestWithParam<RowCase> {};

TEST_P(ListModelRowTest, ShowsNumberNamePriceQuantityAndLineTotal) {
    ListModel model;
    // The list is padded with default products so that the case's product sits at its row index.
    model.products.resize(static_cast<std::size_t>(GetParam().row) + 1);
    model.products.back() = GetParam().product;
    EXPECT_EQ(model.titleText(GetParam().row), GetParam().title);
    EXPECT_EQ(model.detailText(GetParam().row), GetParam().detail);
    EXPECT_EQ(model.boughtMark(GetParam().row), GetParam().product.bought);
}

INSTANTIATE_TEST_SUITE_P(
    Examples, ListModelRowTest,
    testing::Values(
        RowCase{0, {"Milk", 3, 2.5f, false}, "1. Milk", "Price: 2.50, Quantity: 3 (7.50)"},
        RowCase{4, {"Bread", 0, 1.99f, true}, "5. Bread", "Price: 1.99, Quantity: 0 (0.00)"},
        RowCase{0, {"", 1, 1.0f, false}, "1. ", "Price: 1.00, Quantity: 1 (1.00)"},
        RowCase{0, {"%s %n %@", 1, 1.0f, false}, "1. %s %n %@", "Price: 1.00, Quantity: 1 (1.00)"},
        RowCase{9, {"Neg", -2, 1.5f, true}, "10. Neg", "Price: 1.50, Quantity: -2 (-3.00)"},
        // The line total is the single-precision product; in double it would end in .34.
        RowCase{0,
                {"Big", 10000001, 1.1f, false},
                "1. Big",
                "Price: 1.10, Quantity: 10000001 (11000001.00)"}));

}  // namespace
