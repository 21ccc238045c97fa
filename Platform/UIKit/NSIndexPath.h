#pragma once

#include <compare>

// A row of a table: its section and its row within the section, both counted from 0.
class NSIndexPath {
  public:
    constexpr NSIndexPath() = default;
    constexpr NSIndexPath(int row, int section) : section_(section), row_(row) {}

    // indexPathForRow:inSection:
    static constexpr NSIndexPath indexPathForRowInSection(int row, int section) {
        return NSIndexPath(row, section);
    }

    constexpr int row() const { return row_; }
    constexpr int section() const { return section_; }

    // Sections first, then rows: the order in which a table shows them.
    constexpr auto operator<=>(const NSIndexPath&) const = default;

  private:
    int section_ = 0;
    int row_ = 0;
};
