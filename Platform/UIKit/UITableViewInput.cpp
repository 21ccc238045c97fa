// What the table does with the keyboard, the mouse wheel and touches: the keyboard highlight,
// scrolling by notches, taps, swipes, the delete control and Delete button, and the reorder drag.

#include <algorithm>
#include <string>

#include "Platform/UIKit/UIKeyCommand.h"
#include "Platform/UIKit/UIKitInternal.h"
#include "Platform/UIKit/UITableView.h"

namespace {

// A drag at least this many cells to the left across a row is a swipe.
constexpr int kSwipeCells = 3;

}  // namespace

// ---------------------------------------------------------------------------------------------
// The keyboard highlight and the wheel

int UITableView::pageRows() const {
    // Whole rows that fit in the view, but at least one: a 10-line view with 3-line rows pages by
    // 3.
    return std::max(1, viewHeight() / geometry_.rowHeight);
}

void UITableView::moveHighlightTo(int flat) {
    // The target is clamped into the table, so keys that overshoot stop on the first or last row:
    // with 5 rows, a flat index of 7 becomes 4.
    const int total = geometry_.totalRows();
    if (total == 0) {
        return;
    }
    highlighted_ = geometry_.indexPathForFlatIndex(std::clamp(flat, 0, total - 1));
    scrollToRowAtIndexPath(*highlighted_);
}

bool UITableView::moveHighlightBy(int rows) {
    if (!geometry_.hasRows()) {
        return false;
    }
    // A highlight that no longer names a row, after rows were deleted for example, restarts at the
    // first row instead of moving from there.
    if (!highlighted_ || !geometry_.isValid(*highlighted_)) {
        moveHighlightTo(0);
    } else {
        moveHighlightTo(geometry_.flatIndex(*highlighted_) + rows);
    }
    return true;
}

bool UITableView::scrollWheel(int delta) {
    // The counts must be current before geometry() is read and before the target is measured
    // against maxContentOffset().
    ensureCounts();
    if (deleteButtonRow_) {
        hideDeleteButton();
    }
    // A notch moves about three lines, in whole rows: the top line is then a row's first line,
    // never the second line of a row whose first has scrolled away.
    const UITableViewGeometry& rows = geometry();
    const int rowHeight = rows.rowHeight;
    // kWheelLines is rounded to the nearest whole number of rows, with at least one row per notch.
    const int rowsPerNotch = std::max(1, (kWheelLines + rowHeight / 2) / rowHeight);
    int target = contentOffset_ + delta * rowsPerNotch * rowHeight;
    // Offsets at or beyond either end are left as they are; only a target strictly inside the
    // range is snapped.
    if (target > 0 && target < maxContentOffset()) {
        const UITableViewSlot slot = rows.slotAtContentLine(target);
        // A target inside the header jumps past it when scrolling down and to the very top when
        // scrolling up.
        if (target < rows.headerHeight) {
            target = delta > 0 ? rows.headerHeight : 0;
        } else if (slot.kind != UITableViewSlot::Kind::none && slot.top != target) {
            // With rowHeight 2 and a target of 11 inside a row whose top is 10, scrolling down
            // lands on 12 and scrolling up on 10. Blank lines between sections have kind none and
            // are left as they are.
            target = delta > 0 ? slot.top + rowHeight : slot.top;
        }
    }
    setContentOffset(target);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Touches

UITableViewCellPart UITableView::partAtPoint(NSIndexPath indexPath, CGPoint point) const {
    // Without a cell for the row, the whole row counts as content.
    auto cell = cellForRowAtIndexPath(indexPath);
    if (!cell) {
        return UITableViewCellPart::content;
    }
    // The point is made relative to the cell by taking off the cell's frame origin.
    return cell->partAtPoint(
        CGPointMake(point.x - cell->frame().origin.x, point.y - cell->frame().origin.y));
}

std::optional<NSIndexPath> UITableView::reorderTargetAtPoint(CGPoint point) const {
    // Only a drag that is carrying a row has a target.
    if (!reorderFrom_) {
        return std::nullopt;
    }
    const int section = reorderFrom_->section();
    const int line = contentLineAtPoint(point);
    const UITableViewGeometry& rows = geometry();
    const UITableViewSlot slot = rows.slotAtContentLine(line);
    // A row line gives that row directly; a leaving row, the gap, the header or the footer falls
    // through to the nearest end of the carried row's section.
    if (slot.kind == UITableViewSlot::Kind::row) {
        return slot.indexPath;
    }
    // Above the section's rows: its first row; below them: its last.
    if (line < rows.sectionTop(section)) {
        return NSIndexPath(0, section);
    }
    return NSIndexPath(rows.rowCounts[static_cast<size_t>(section)] - 1, section);
}

bool UITableView::touchDown(CGPoint point) {
    ensureLaidOut();
    // Each touch starts from a cleared press, so nothing from the last touch carries over.
    press_ = {};
    press_.start = point;
    std::optional<NSIndexPath> row = indexPathForRowAtPoint(point);
    if (deleteButtonRow_) {
        // While a Delete button shows, a touch that lands on that button in its own row presses
        // it.
        if (row && *row == *deleteButtonRow_ &&
            partAtPoint(*row, point) == UITableViewCellPart::deleteButton) {
            press_.kind = Press::Kind::deleteButton;
            press_.indexPath = *row;
            return true;
        }
        // Any other touch only takes the Delete button away.
        hideDeleteButton();
        // The dismiss kind makes touchUp and touchMove do nothing for the rest of this touch.
        press_.kind = Press::Kind::dismiss;
        return true;
    }
    // A touch off every row, or one made while a row is already being carried, is left to others.
    if (!row || reorderFrom_) {
        return false;
    }
    press_.indexPath = *row;
    switch (partAtPoint(*row, point)) {
        case UITableViewCellPart::deleteControl:
            press_.kind = Press::Kind::deleteControl;
            break;
        case UITableViewCellPart::reorderControl:
            // If the reorder cannot begin, the touch is handled as an ordinary row press.
            press_.kind = beginReorderAtIndexPath(*row) ? Press::Kind::reorder : Press::Kind::row;
            break;
        default:
            press_.kind = Press::Kind::row;
            break;
    }
    return true;
}

void UITableView::touchMove(CGPoint point) {
    switch (press_.kind) {
        case Press::Kind::reorder:
            if (auto target = reorderTargetAtPoint(point)) {
                moveReorderTo(*target);
            }
            break;
        case Press::Kind::row:
            // The swipe fires at most once per press and never while editing: starting at x 10, a
            // move to x 7 is 3 cells left and reveals the Delete button.
            if (!press_.swiped && !editing_ && press_.start.x - point.x >= kSwipeCells) {
                press_.swiped = true;
                revealDeleteButtonForRowAtIndexPath(press_.indexPath);
            }
            break;
        default:
            break;
    }
}

void UITableView::touchUp(CGPoint point) {
    // press_ is cleared before any action runs, so the actions below see no press in progress.
    Press press = press_;
    press_ = {};
    std::optional<NSIndexPath> row = indexPathForRowAtPoint(point);
    switch (press.kind) {
        case Press::Kind::reorder:
            // The release point gets one last move before the row is dropped.
            if (auto target = reorderTargetAtPoint(point)) {
                moveReorderTo(*target);
            }
            endReorder();
            break;
        case Press::Kind::deleteButton:
            // The Delete button and the delete control act only when the release is on the same
            // part of the same row; sliding off cancels.
            if (row && *row == press.indexPath &&
                partAtPoint(*row, point) == UITableViewCellPart::deleteButton) {
                tapDeleteButton();
            }
            break;
        case Press::Kind::deleteControl:
            if (row && *row == press.indexPath &&
                partAtPoint(*row, point) == UITableViewCellPart::deleteControl) {
                revealDeleteButtonForRowAtIndexPath(press.indexPath);
            }
            break;
        case Press::Kind::row:
            // A press that already swiped has shown the Delete button and must not also tap the
            // row.
            if (press.swiped) {
                break;
            }
            // A leftward drag that touchMove did not see, or that reached kSwipeCells only at the
            // release, still counts as a swipe.
            if (!editing_ && press.start.x - point.x >= kSwipeCells) {
                revealDeleteButtonForRowAtIndexPath(press.indexPath);
            } else if (row && *row == press.indexPath) {
                tapRowAtIndexPath(press.indexPath);
            }
            break;
        case Press::Kind::dismiss:
        case Press::Kind::none:
            break;
    }
}

// ---------------------------------------------------------------------------------------------
// Keys

// While a row is carried, only the keys that carry, drop or put it back work.
bool UITableView::carryKeyPressed(const std::string& key) {
    namespace N = UIKeyCommandName;
    auto is = [&key](const char* command) { return UIKeyTable::handles(command, key); };
    // Keys outside the carry, drop and put-back commands return false so other handlers may take
    // them.
    if (!is(N::listCarry) && !is(N::listDrop) && !is(N::listPutBack)) {
        return false;
    }
    // reorderTo_ is read without a check; keyPressed calls this only while reorderFrom_ is set.
    const int row = reorderTo_->row();
    const int section = reorderTo_->section();
    const int last = geometry_.rowCounts[static_cast<size_t>(section)] - 1;
    if (is(N::listUp) || is(N::listDown)) {
        // Targets are the carried row's position plus or minus one row or one page, kept in the
        // same section; moveReorderTo receives them as computed.
        moveReorderTo(NSIndexPath(row + (is(N::listDown) ? 1 : -1), section));
    } else if (is(N::listPageUp) || is(N::listPageDown)) {
        moveReorderTo(NSIndexPath(row + (is(N::listPageDown) ? pageRows() : -pageRows()), section));
    } else if (is(N::listFirst) || is(N::listLast)) {
        moveReorderTo(NSIndexPath(is(N::listLast) ? last : 0, section));
    } else if (is(N::listDrop)) {
        endReorder();
    } else {
        // Anything else from the three commands puts the row back where it was.
        cancelReorder();
    }
    return true;
}

bool UITableView::keyPressed(const std::string& key) {
    namespace N = UIKeyCommandName;
    auto is = [&key](const char* command) { return UIKeyTable::handles(command, key); };
    // Layout has to be current before the highlight, page size and offsets are used.
    ensureLaidOut();
    // While a row is carried every key goes to carryKeyPressed, and the other commands are not
    // tried.
    if (reorderFrom_) {
        return carryKeyPressed(key);
    }
    const bool up = is(N::listUp);
    const bool down = is(N::listDown);
    if (is(N::listKeepRow)) {
        // The keep-row command only takes away a showing Delete button; with none, the key is left
        // to others.
        if (deleteButtonRow_) {
            hideDeleteButton();
            return true;
        }
        return false;
    }
    if (!geometry_.hasRows()) {
        return false;
    }
    if (up || down || is(N::listPageUp) || is(N::listPageDown) || is(N::listFirst) ||
        is(N::listLast)) {
        // Any navigation key takes away a showing Delete button.
        deleteButtonRow_.reset();
        if (up || down) {
            moveHighlightBy(down ? 1 : -1);
        } else if (is(N::listFirst)) {
            moveHighlightTo(0);
        } else if (is(N::listLast)) {
            moveHighlightTo(geometry_.totalRows() - 1);
        } else {
            const int page = pageRows();
            const int sign = is(N::listPageDown) ? 1 : -1;
            // The content scrolls by a page first and then the highlight moves by the same number
            // of rows: with a page of 5 and rowHeight 1, offset 3 goes to 8 (capped at
            // maxContentOffset()) and flat row 2 goes to 7.
            contentOffset_ = std::clamp(contentOffset_ + sign * page * geometry_.rowHeight, 0,
                                        maxContentOffset());
            moveHighlightBy(sign * page);
        }
        return true;
    }
    // Enter taps a Delete button that shows, else the row, as Space does.
    if (deleteButtonRow_ && key == UIKey::enter && is(N::listConfirmDelete)) {
        tapDeleteButton();
        return true;
    }
    if (is(N::listSelect)) {
        // The key is consumed even when no row is highlighted.
        if (highlighted_) {
            tapRowAtIndexPath(*highlighted_);
        }
        return true;
    }
    if (is(N::listDelete)) {
        if (!highlighted_) {
            return false;
        }
        // A second delete on the row whose Delete button shows confirms it; the first press only
        // reveals the button.
        if (deleteButtonRow_ && *deleteButtonRow_ == *highlighted_ && is(N::listConfirmDelete)) {
            tapDeleteButton();
            return true;
        }
        if (!canDeleteRow(*highlighted_)) {
            return false;
        }
        revealDeleteButtonForRowAtIndexPath(*highlighted_);
        return true;
    }
    if (is(N::listPickUp)) {
        // Fails, leaving the key unhandled, when nothing is highlighted or the reorder cannot
        // begin.
        return highlighted_ && beginReorderAtIndexPath(*highlighted_);
    }
    return false;
}

void UITableView::collectKeyHints(std::vector<UIKeyHint>& hints) const {
    // The view's own hints come first; the table adds its own after them only when its highlight
    // shows and it has a data source.
    UIView::collectKeyHints(hints);
    if (!showsKeyboardHighlight() || dataSource_ == nullptr) {
        return;
    }
    namespace N = UIKeyCommandName;
    auto add = [&hints](const char* command) {
        const auto& shown = UIKeyTable::command(command).hints;
        hints.insert(hints.end(), shown.begin(), shown.end());
    };
    // The hints follow the same modes as keyPressed: carrying a row, then a showing Delete button,
    // then the ordinary keys.
    if (reorderFrom_) {
        add(N::listCarry);
        add(N::listDrop);
        add(N::listPutBack);
        return;
    }
    if (deleteButtonRow_) {
        add(N::listConfirmDelete);
        add(N::listKeepRow);
        return;
    }
    if (!geometry_.hasRows()) {
        return;
    }
    add(N::listUp);
    // Select is offered while editing only when selection is allowed then.
    if (!editing_ || allowsSelectionDuringEditing_) {
        add(N::listSelect);
    }
    // Delete and pick-up are offered only for what the data source answers to.
    if (dataSource_->respondsToCommitEditingStyle()) {
        add(N::listDelete);
    }
    if (editing_ && dataSource_->respondsToMoveRow()) {
        add(N::listPickUp);
    }
    add(N::listPageUp);
}
