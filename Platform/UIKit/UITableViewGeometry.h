#pragma once

#include <cstddef>
#include <vector>

#include "Platform/UIKit/NSIndexPath.h"

// A deleted row that is still sliding out holds its place in front of the row `before` (counted
// after the deletion) of its section.
struct UITableViewLeavingRow {
    int section = 0;
    int before = 0;
};

// What is at a line of a table's content: a row, a leaving row, or neither (the header, the blank
// line between sections, the footer, or past the end).
struct UITableViewSlot {
    enum class Kind { none, row, leaving } kind = Kind::none;
    NSIndexPath indexPath;  // a row: where it shows
    size_t leaving = 0;     // a leaving row: its index in UITableViewGeometry::leaving
    int top = 0;            // the content line of its first line
};

// Where the rows of a table lie, in lines from the top of its content: the header, then each
// section's rows (rowHeight lines each, leaving rows in their places among them, sectionGap blank
// lines between sections), then the footer. A plain value that knows nothing of views, so that
// the arithmetic can be checked on its own.
//
// Index paths handed in name an existing section unless a method says otherwise; sums that would
// not fit in an int stop at the largest int.
struct UITableViewGeometry {
    std::vector<int> rowCounts;  // rows of each section, none negative
    // In the order they show: by section, and within a section by line.
    std::vector<UITableViewLeavingRow> leaving;
    int rowHeight = 1;
    int headerHeight = 0;
    int footerHeight = 0;
    int sectionGap = 0;

    bool hasRows() const;
    int totalRows() const;
    // Any index path: false for a section or row that is not there.
    bool isValid(NSIndexPath indexPath) const;
    // Rows counted across sections, from 0 at the first row of the first section, and back (for
    // a flat index from 0 to totalRows() - 1).
    int flatIndex(NSIndexPath indexPath) const;
    NSIndexPath indexPathForFlatIndex(int flat) const;

    int leavingIn(int section) const;
    int sectionTop(int section) const;
    int rowTop(NSIndexPath indexPath) const;
    int leavingRowTop(size_t index) const;
    int contentHeight() const;
    int footerTop() const { return contentHeight() - footerHeight; }
    // How far a view `viewHeight` lines high scrolls at most.
    int maxContentOffset(int viewHeight) const;
    UITableViewSlot slotAtContentLine(int line) const;
};
