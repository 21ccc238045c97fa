#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ListData/Product.h"

// One change to the list, recorded as what it did rather than as a copy of the list, so that a
// tick of a list of any length costs a few bytes of history. Every record carries what it needs
// to be taken back and made again, and enough of the list around it to tell whether it still
// fits the list it is applied to.
struct ListChange {
    // merge: the list took in a version made elsewhere. It is a mark in the history, not a step:
    // it cannot be taken back, and undo stops there.
    enum class Kind { tick, add, edit, deletion, move, removeBought, untickAll, merge };

    Kind kind = Kind::tick;
    // tick, add, edit, deletion: the position; move: where the entry was taken from.
    int32_t row = 0;
    // move: where it was put, in the shortened list.
    int32_t to = 0;
    // tick: the mark after the change.
    bool bought = false;
    // removeBought, untickAll: the positions in the list before the change, ascending.
    std::vector<int32_t> rows;
    // add: the added entries (one, or the lines of a pasted list), from `row` on; edit: the
    // entry before and after; deletion: the deleted entry;
    // removeBought: the removed entries, in the order of `rows`.
    std::vector<Product> products;
    // The device that made the change; empty in a history written before devices were told
    // apart, which then counts as this device's.
    std::string device;
    // The fingerprint of the stored list text once the change was stored (ListTextFingerprint),
    // unknown until the list is stored and in older histories. Walking back through these finds
    // the newest list two devices both held.
    std::optional<uint64_t> after;
    // merge: the fingerprint of the other device's list that was taken in.
    uint64_t mergedIn = 0;

    // Whether applying the change (or taking it back) to `list` is possible: every position lies
    // in the list and every entry the change expects to find there is there.
    bool fitsForward(const std::vector<Product>& list) const;
    bool fitsBackward(const std::vector<Product>& list) const;
    // Make the change again, or take it back. Call only when the matching fits* said yes.
    void applyForward(std::vector<Product>& list) const;
    void applyBackward(std::vector<Product>& list) const;

    // The change in the list's own words: "Milk ticked off", "2 bought products removed".
    // `list` is the list as it is while the change holds, for the names a record does not keep.
    std::string words(const std::vector<Product>& list) const;
};

// Two entries are the same entry when they read back alike from the stored list: the stored
// text keeps prices to the hundredth and names up to a tab or a line feed.
bool sameStoredEntry(const Product& a, const Product& b);

// The changes that can be taken back (undone) and made again (redone), newest last. Holds at
// most kMaxChanges changes and, beyond the newest, no more than kMaxBytes of stored records:
// the oldest are let go first. A new change drops whatever could have been redone.
class ListHistory {
  public:
    static constexpr std::size_t kMaxChanges = 100;
    static constexpr std::size_t kMaxBytes = std::size_t{256} * 1024;

    // Records a change that has just been made to the list.
    void record(ListChange change);
    // Records that a version of the list made on another device (its stored text's fingerprint)
    // was taken in; undo stops there. Drops whatever could have been redone.
    void recordMerge(uint64_t mergedIn, std::string device);
    // The list whose fingerprint is given has just been stored: it is the list after the newest
    // change that can be undone, which keeps it as that change's `after` if it has none yet.
    void noteStored(uint64_t listFingerprint);

    bool canUndo() const { return !undo_.empty(); }
    bool canRedo() const { return !redo_.empty(); }
    std::size_t undoCount() const { return undo_.size(); }
    std::size_t redoCount() const { return redo_.size(); }
    // The change the next undo (redo) takes back (makes again).
    const ListChange* nextUndo() const;
    const ListChange* nextRedo() const;
    // The change `back` steps before the next undo (0: the next undo itself), or nothing.
    const ListChange* undoable(std::size_t back) const;
    // The change `ahead` steps after the next redo (0: the next redo itself), or nothing.
    const ListChange* redoable(std::size_t ahead) const;
    // Moves the next undo over to the redo side, and back. The caller applies the change.
    void markUndone();
    void markRedone();

    void clear();

    // The history as the store keeps it, tied to the stored list text it belongs to: a history
    // read back beside a different list is refused. Every record is encoded once, when it is
    // recorded, so writing the history after each change costs a copy of bytes. The list is
    // named by its fingerprint (ListTextFingerprint), which its writer takes as the text goes by.
    std::string text(uint64_t listFingerprint) const;
    std::string text(std::string_view listText) const;
    // Reads a stored history back; refuses (nothing, with the reason in `why`) a text that is
    // damaged or belongs to another list than the one fingerprinted. A history written before
    // the fingerprint took the size last needs the older form (see sizeFirstFingerprint).
    static std::optional<ListHistory> fromText(std::string_view text, uint64_t listFingerprint,
                                               std::string* why);
    static std::optional<ListHistory> fromText(std::string_view text, std::string_view listText,
                                               std::string* why);
    // Whether a stored history names its list by the older fingerprint, which needs the size of
    // the list text before its first byte.
    static bool sizeFirstFingerprint(std::string_view text);

    // Bytes of the stored records now held.
    std::size_t recordBytes() const { return bytes_; }

  private:
    struct Entry {
        ListChange change;
        std::string encoded;
    };
    void trim();

    std::deque<Entry> undo_;  // oldest first
    std::deque<Entry> redo_;  // the next redo last
    std::size_t bytes_ = 0;
};

// A short fingerprint of a stored list text, the same on every machine, taken in pieces cut
// anywhere (the same text gives the same value however it is cut). The older form, that of the
// first stored histories, mixes the text's size in first, so it needs the size beforehand.
class ListTextFingerprint {
  public:
    ListTextFingerprint() = default;
    static ListTextFingerprint sizeFirst(std::size_t textSize);

    void add(std::string_view piece);
    uint64_t value() const;

  private:
    void block(const char* p);

    uint64_t a_ = 0x243f6a8885a308d3ull;
    uint64_t b_ = 0x13198a2e03707344ull;
    std::size_t size_ = 0;
    bool sizeFirst_ = false;
    unsigned pending_ = 0;
    char buffer_[16] = {};
};

uint64_t listTextFingerprint(std::string_view text);
