/*
 * Computes where a table's header, rows, leaving rows, section gaps and footer fall along a column
 * of content lines, and maps a line or a flat row number back to what is there. rowCounts and
 * leaving are the shared inputs: each vertical method treats section s as rowCounts[s] +
 * leavingIn(s) slots of rowHeight lines. sectionTop, rowTop, leavingRowTop, contentHeight and
 * slotAtContentLine agree with each other only while leaving stays ordered by section and then by
 * line. The long sums in sectionTop, contentHeight and totalRows are capped at kLargestInt on the
 * way out.
 */
#include "Platform/UIKit/UITableViewGeometry.h"

#include <algorithm>

namespace {

constexpr long kLargestInt = 0x7fffffff;

// Only the upper end is capped; a negative value passes through unchanged.
int clampedToInt(long value) {
    return static_cast<int>(std::min(value, kLargestInt));
}

}  // namespace

bool UITableViewGeometry::hasRows() const {
    // A table with no sections, or with only empty ones, has no rows.
    return std::any_of(rowCounts.begin(), rowCounts.end(), [](int n) { return n > 0; });
}

int UITableViewGeometry::totalRows() const {
    // Summed in long so that many large sections stop at kLargestInt instead of wrapping.
    long total = 0;
    for (int n : rowCounts) {
        total += n;
    }
    return clampedToInt(total);
}

bool UITableViewGeometry::isValid(NSIndexPath indexPath) const {
    // The section is range-checked first, and && stops at the first false, so rowCounts is never
    // indexed with a bad section.
    return indexPath.section() >= 0 && indexPath.section() < static_cast<int>(rowCounts.size()) &&
           indexPath.row() >= 0 &&
           indexPath.row() < rowCounts[static_cast<size_t>(indexPath.section())];
}

int UITableViewGeometry::flatIndex(NSIndexPath indexPath) const {
    // With rowCounts {3, 2}, row 1 of section 1 gives 3 + 1 = 4.
    int flat = 0;
    for (int s = 0; s < indexPath.section(); ++s) {
        flat += rowCounts[static_cast<size_t>(s)];
    }
    return flat + indexPath.row();
}

NSIndexPath UITableViewGeometry::indexPathForFlatIndex(int flat) const {
    // Tracing 4 against {3, 2}: 4 is not below 3, so flat becomes 1; 1 is below 2, giving row 1 of
    // section 1. A flat index past the last row falls out of the loop and gets row 0 of section 0.
    for (size_t s = 0; s < rowCounts.size(); ++s) {
        if (flat < rowCounts[s]) {
            return NSIndexPath(flat, static_cast<int>(s));
        }
        flat -= rowCounts[s];
    }
    return NSIndexPath(0, 0);
}

int UITableViewGeometry::leavingIn(int section) const {
    // Scans the whole leaving list on each call, so the methods that call it per section are
    // quadratic in the worst case.
    return static_cast<int>(
        std::count_if(leaving.begin(), leaving.end(),
                      [&](const UITableViewLeavingRow& l) { return l.section == section; }));
}

int UITableViewGeometry::sectionTop(int section) const {
    // With headerHeight 1, rowHeight 2, sectionGap 1 and rowCounts {3, 2}, sectionTop(1) = 1 + 3 *
    // 2 + 1 = 8. A section number past the last stops the loop at the sections that exist.
    long top = headerHeight;
    for (int s = 0; s < section && s < static_cast<int>(rowCounts.size()); ++s) {
        top += static_cast<long>(rowCounts[static_cast<size_t>(s)] + leavingIn(s)) * rowHeight;
        top += sectionGap;
    }
    return clampedToInt(top);
}

int UITableViewGeometry::rowTop(NSIndexPath indexPath) const {
    // Each leaving row in this section placed before or at this row pushes it down one slot: with
    // one leaving row whose before is 1, row 0 stays in slot 0 and row 1 moves to slot 2.
    int slot = indexPath.row();
    for (const UITableViewLeavingRow& l : leaving) {
        if (l.section == indexPath.section() && l.before <= indexPath.row()) {
            ++slot;
        }
    }
    return sectionTop(indexPath.section()) + slot * rowHeight;
}

int UITableViewGeometry::leavingRowTop(size_t index) const {
    // The j-th leaving row of a section is in slot before + j.
    const UITableViewLeavingRow& row = leaving.at(index);
    // passed counts the entries just before this one in the same section, which relies on leaving
    // being grouped by section: two entries of section 0, both with before 1, land in slots 1 and
    // 2.
    int passed = 0;
    for (size_t i = index; i > 0 && leaving[i - 1].section == row.section; --i) {
        ++passed;
    }
    return sectionTop(row.section) + (row.before + passed) * rowHeight;
}

int UITableViewGeometry::contentHeight() const {
    // Gaps fall only between sections: with the numbers above, 1 + footerHeight + (3 + 2) * 2 + 1
    // gap = 12 + footerHeight.
    long height = headerHeight + footerHeight;
    for (size_t s = 0; s < rowCounts.size(); ++s) {
        height += static_cast<long>(rowCounts[s] + leavingIn(static_cast<int>(s))) * rowHeight;
    }
    if (!rowCounts.empty()) {
        height += static_cast<long>(rowCounts.size() - 1) * sectionGap;
    }
    return clampedToInt(height);
}

int UITableViewGeometry::maxContentOffset(int viewHeight) const {
    // A view taller than the content scrolls not at all.
    return std::max(0, contentHeight() - viewHeight);
}

UITableViewSlot UITableViewGeometry::slotAtContentLine(int line) const {
    UITableViewSlot slot;
    // Lines in the header give a slot of kind none.
    long top = headerHeight;
    if (line < top) {
        return slot;
    }
    for (size_t s = 0; s < rowCounts.size(); ++s) {
        if (s > 0) {
            top += sectionGap;
        }
        const int section = static_cast<int>(s);
        // Each section is walked in the same order as contentHeight adds it up, so the two never
        // disagree about where a section ends.
        const long slots = rowCounts[s] + leavingIn(section);
        if (line < top) {
            return slot;  // the blank line between sections
        }
        if (line < top + slots * rowHeight) {
            // k is the slot within the section; top is moved to that slot's first line so callers
            // can snap to it.
            const int k = static_cast<int>((line - top) / rowHeight);
            slot.top = static_cast<int>(top + static_cast<long>(k) * rowHeight);
            // The j-th leaving row of a section is in slot before + j.
            int passed = 0;
            // With 3 rows and one leaving row whose before is 1, the slots are row 0, leaving, row
            // 1, row 2. For k = 2 the leaving slot 1 is below k, so passed becomes 1 and the row
            // is 2 - 1 = 1.
            for (size_t i = 0; i < leaving.size(); ++i) {
                const UITableViewLeavingRow& l = leaving[i];
                if (l.section != section) {
                    continue;
                }
                const int leavingSlot = l.before + passed;
                if (leavingSlot == k) {
                    slot.kind = UITableViewSlot::Kind::leaving;
                    slot.leaving = i;
                    return slot;
                }
                // Entries are ordered within the section, so once one lies below k no later one
                // can match.
                if (leavingSlot > k) {
                    break;
                }
                ++passed;
            }
            slot.kind = UITableViewSlot::Kind::row;
            slot.indexPath = NSIndexPath(k - passed, section);
            return slot;
        }
        top += slots * rowHeight;
    }
    // Lines in the footer or past the content also give kind none.
    return slot;
}
