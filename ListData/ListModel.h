#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ListData/ItemEntry.h"
#include "ListData/ListHistory.h"
#include "ListData/Product.h"

// The rules by which the list changes and is shown as table rows. The list screen forwards its
// table callbacks here and binds `onChange` to writing the list, which every change calls once,
// after the change. Values are never validated. Every change that alters the list is also
// recorded in `history`, one step each, so that it can be taken back and made again.
class ListModel {
  public:
    // Editing-style value of a deletion (UITableViewCellEditingStyleDelete).
    static constexpr int32_t kEditingStyleDelete = 1;

    // What selecting a row led to.
    struct Selection {
        enum class Kind { nothing, startEdit, toggled };
        Kind kind = Kind::nothing;
        FormValues fill;      // startEdit: the entry's values for the item form
        bool bought = false;  // toggled: the entry's new mark
    };

    // What an undo or a redo did.
    struct Step {
        bool done = false;  // false: there was nothing to take back or make again
        std::string words;  // the change in the list's own words ("Milk ticked off")
        // The history no longer fitted the list (only a list changed behind its back does
        // that) and was let go.
        bool historyDropped = false;
        // Undo reached a change made on another device, or the mark of an update taken in from
        // one: it takes back only this device's changes since, and stops there.
        bool reachedUpdate = false;
    };

    std::vector<Product> products;
    int32_t editID = -1;  // the position the item form edits, -1 while it adds
    bool edited = false;  // a deletion has happened since the list screen was created
    ListHistory history;
    // The name of this device, kept with every change it records.
    std::string device;
    // Off only where the cost of the history is measured against none.
    bool recordsHistory = true;
    std::function<void()> onChange;

    // Appends a new, not-bought entry, or replaces the one at editID with it.
    void saveInfoFromForm(std::string name, int32_t quantity, float price);
    // Appends the entries, as they are, as one change (a pasted list); returns how many. None:
    // nothing changes and nothing is written.
    std::size_t addProducts(std::vector<Product> added);
    // Starts an add: editID becomes -1; returns the values that fill the empty form.
    FormValues addItem();
    // A tap on a row: an edit in editing mode, otherwise a toggle of the bought mark; nothing
    // while the list is empty.
    Selection didSelectRow(int32_t row, bool tableEditing);
    // Takes the entry out at `from` and inserts it at `to` of the shortened list.
    void moveRow(int32_t from, int32_t to);
    // Deletes the entry at `row` when `style` is the delete style.
    void commitEditingStyle(int32_t style, int32_t row);
    // Removes every bought entry as one change; returns how many went. Sets `edited` as a
    // deletion does. Nothing bought: nothing changes and nothing is written.
    std::size_t removeBought();
    // Unticks every bought entry as one change; returns how many. None: nothing is written.
    std::size_t untickAll();
    // Takes the last change back, or makes the last undone one again. Nothing to do, or a history
    // that no longer fits the list (it is then let go): nothing changes and nothing is written.
    Step undo();
    Step redo();

    int32_t numberOfSectionsInTableView() const { return 1; }
    int32_t numberOfRowsInSection() const;
    bool canEditRow(int32_t row) const;
    bool canMoveRow(int32_t row) const;
    // Whether the table shows the empty-list placeholder instead of product rows.
    bool isPlaceholderRow() const;

    // A product row's texts and mark: "%i. %@" with the running number, and
    // "Price: %.2f, Quantity: %i (%.2f)" with the single-precision line total.
    std::string titleText(int32_t row) const;
    std::string detailText(int32_t row) const;
    bool boughtMark(int32_t row) const;

  private:
    bool holds(int32_t row) const;
    void changed();
    void changed(ListChange change);
};
