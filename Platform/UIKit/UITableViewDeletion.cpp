// The table's deletions: the Delete button, the check of the data source's counts, and the rows
// that slide out while the rows that stay move into their places.

#include <algorithm>
#include <map>
#include <string>

#include "Platform/Foundation/NSRunLoop.h"
#include "Platform/Foundation/NSTimer.h"
#include "Platform/UIKit/UIKitInternal.h"
#include "Platform/UIKit/UITableView.h"

namespace {

using RowsBySection = std::vector<std::vector<int>>;

// The rows a deletion names, by section, sorted and each once. A row that is not there is a
// programming error of the caller.
RowsBySection deletedRowsBySection(const std::vector<NSIndexPath>& indexPaths,
                                   const std::vector<int>& counts) {
    const int sections = static_cast<int>(counts.size());
    RowsBySection deleted(counts.size());
    // The function throws on the first bad path, before it returns anything.
    for (NSIndexPath p : indexPaths) {
        if (p.section() < 0 || p.section() >= sections) {
            throw NSInternalInconsistencyException(
                "attempt to delete row " + std::to_string(p.row()) + " from section " +
                std::to_string(p.section()) + ", but there are only " + std::to_string(sections) +
                " sections before the update");
        }
        const int before = counts[static_cast<size_t>(p.section())];
        if (p.row() < 0 || p.row() >= before) {
            throw NSInternalInconsistencyException(
                "attempt to delete row " + std::to_string(p.row()) + " from section " +
                std::to_string(p.section()) + " which only contains " + std::to_string(before) +
                " rows before the update");
        }
        deleted[static_cast<size_t>(p.section())].push_back(p.row());
    }
    // Duplicates collapse, so a row named twice counts once as removed; checkedCountsAfterDeletion
    // uses these sizes as the removed counts.
    for (auto& rows : deleted) {
        std::sort(rows.begin(), rows.end());
        rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    }
    return deleted;
}

bool isDeleted(const RowsBySection& deleted, NSIndexPath p) {
    const auto& rows = deleted[static_cast<size_t>(p.section())];
    // Relies on the sorted rows from deletedRowsBySection and on p.section being in range.
    return std::binary_search(rows.begin(), rows.end(), p.row());
}

// Where a row that stays lands, and where a deleted one's place goes: the rows below move up by
// the number of deleted rows above them.
NSIndexPath afterDeletion(const RowsBySection& deleted, NSIndexPath p) {
    const auto& rows = deleted[static_cast<size_t>(p.section())];
    // Example: deleted rows {1,3}. Row 4 has two deleted rows above it and lands at 2. Deleted row
    // 3 has one below it in lower_bound's count, so its place also maps to 2, which row 4 now
    // holds.
    const auto above = std::lower_bound(rows.begin(), rows.end(), p.row()) - rows.begin();
    return NSIndexPath(p.row() - static_cast<int>(above), p.section());
}

// A cell that has left goes back to the table's left edge, ready to be reused.
void returnToLeftEdge(UITableViewCell& cell) {
    // Only x is reset; the size, and any alpha a fade left behind, stay as they are.
    const CGRect f = cell.frame();
    cell.setFrame(CGRectMake(0, f.origin.y, f.size.width, f.size.height));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The Delete button

void UITableView::revealDeleteButtonForRowAtIndexPath(NSIndexPath indexPath) {
    // Refuses an invalid row, a row that cannot be deleted, and any request during a reorder. The
    // row also takes the keyboard highlight and is scrolled into view.
    ensureCounts();
    if (!geometry().isValid(indexPath) || reorderFrom_ || !canDeleteRow(indexPath)) {
        return;
    }
    deleteButtonRow_ = indexPath;
    highlighted_ = indexPath;
    scrollToRowAtIndexPath(indexPath);
}

void UITableView::hideDeleteButton() {
    if (!deleteButtonRow_) {
        return;
    }
    deleteButtonRow_.reset();
    setNeedsRowLayout();
}

void UITableView::tapDeleteButton() {
    if (!deleteButtonRow_ || dataSource_ == nullptr) {
        return;
    }
    // The row is copied and the button cleared before the data source is called, so whatever its
    // handler does to the table starts with no Delete button shown.
    const NSIndexPath row = *deleteButtonRow_;
    deleteButtonRow_.reset();
    setNeedsRowLayout();
    dataSource_->tableViewCommitEditingStyleForRowAtIndexPath(
        *this, UITableViewCellEditingStyleDelete, row);
}

// ---------------------------------------------------------------------------------------------
// Rows sliding out

void UITableView::placeGhosts(std::vector<Ghost> ghosts) {
    // geometry_.leaving mirrors ghosts_ as (section, before) pairs in the same order. The methods
    // here change ghosts_ only through this function, so the two stay in step.
    ghosts_ = std::move(ghosts);
    geometry_.leaving.clear();
    for (const Ghost& g : ghosts_) {
        geometry_.leaving.push_back({g.section, g.before});
    }
}

void UITableView::clearGhosts() {
    // Every ghost's cell returns to the reuse queue at once, without waiting for its timer.
    for (Ghost& g : ghosts_) {
        returnToLeftEdge(*g.cell);
        enqueue(g.cell);
    }
    placeGhosts({});
}

void UITableView::removeGhosts(unsigned long firstId, unsigned long lastId) {
    std::vector<Ghost> staying;
    for (Ghost& g : ghosts_) {
        // The ids from one deletion are consecutive, so a range picks out exactly the ghosts of
        // one slideOut.
        if (g.id >= firstId && g.id <= lastId) {
            returnToLeftEdge(*g.cell);
            enqueue(g.cell);
        } else {
            staying.push_back(std::move(g));
        }
    }
    // Nothing is laid out when the range was already gone, for example after clearGhosts.
    if (staying.size() != ghosts_.size()) {
        placeGhosts(std::move(staying));
        // The rows below close up.
        setNeedsRowLayout();
    }
}

// ---------------------------------------------------------------------------------------------
// Deletion

std::vector<int> UITableView::checkedCountsAfterDeletion(const RowsBySection& deleted) {
    // Requires the same section count and, in each section, the old count minus the distinct
    // deleted rows. Negative answers count as 0. Example: 10 rows before and rows {2,2,5} named,
    // so 8 are expected.
    const int sections = static_cast<int>(geometry_.rowCounts.size());
    const int sectionsAfter = std::max(0, dataSource_->numberOfSectionsInTableView(*this));
    if (sectionsAfter != sections) {
        throw NSInternalInconsistencyException(
            "Invalid update: invalid number of sections. The number of sections contained in the "
            "table view after the update (" +
            std::to_string(sectionsAfter) +
            ") must be equal to the number of sections contained in the table view before the "
            "update (" +
            std::to_string(sections) + ").");
    }
    std::vector<int> countsAfter(static_cast<size_t>(sections));
    for (int s = 0; s < sections; ++s) {
        const auto ss = static_cast<size_t>(s);
        const int after = std::max(0, dataSource_->tableViewNumberOfRowsInSection(*this, s));
        const int before = geometry_.rowCounts[ss];
        const int removed = static_cast<int>(deleted[ss].size());
        if (after != before - removed) {
            throw NSInternalInconsistencyException(
                "Invalid update: invalid number of rows in section " + std::to_string(s) +
                ". The number of rows contained in an existing section after the update (" +
                std::to_string(after) +
                ") must be equal to the number of rows contained in that section before the "
                "update (" +
                std::to_string(before) + "), minus " + std::to_string(removed) +
                " deleted (expected " + std::to_string(before - removed) + ").");
        }
        countsAfter[ss] = after;
    }
    return countsAfter;
}

std::vector<std::shared_ptr<UITableViewCell>> UITableView::takeOutDeletedRows(
    const RowsBySection& deleted, UITableViewRowAnimation animation) {
    // The leaving rows, old and new, in the order they show: sort them by their line now.
    struct Ordered {
        Ghost ghost;
        int line;
    };
    std::vector<Ordered> order;
    {
        // passed counts the older ghosts already seen in each section. ghosts_ is kept in line
        // order, so a ghost's line is its slot plus the ghosts above it.
        std::vector<int> passed(deleted.size(), 0);
        for (Ghost& g : ghosts_) {
            int line = g.before + passed[static_cast<size_t>(g.section)]++;
            // Its stored position moves up past the rows deleted now, like any staying row.
            g.before = afterDeletion(deleted, NSIndexPath(g.before, g.section)).row();
            order.push_back({std::move(g), line});
        }
    }
    // Ghosts made by this call take ids from firstId upward; the slot loop below uses this to tell
    // older ghosts from new ones.
    const unsigned long firstId = nextGhostId_;
    std::map<NSIndexPath, std::shared_ptr<UITableViewCell>> next;
    std::vector<std::shared_ptr<UITableViewCell>> leaving;
    for (auto& [path, cell] : visible_) {
        if (!isDeleted(deleted, path)) {
            next[afterDeletion(deleted, path)] = cell;
            continue;
        }
        // With no animation a deleted row's cell goes straight back to the queue and leaves no
        // ghost.
        if (animation == UITableViewRowAnimationNone) {
            enqueue(cell);
            continue;
        }
        Ghost g;
        g.section = path.section();
        g.before = afterDeletion(deleted, path).row();
        g.cell = cell;
        g.id = nextGhostId_++;
        // Each ghost lasts rowAnimationSeconds on the run loop's clock.
        g.ends = NSRunLoop::mainRunLoop().now() + rowAnimationSeconds;
        // Its line among the section's slots: the row plus the older leaving rows above it
        // (those come first in `order`, by line).
        int slot = path.row();
        for (const Ordered& o : order) {
            if (o.ghost.section == path.section() && o.ghost.id < firstId && o.line <= slot) {
                ++slot;
            }
        }
        order.push_back({g, slot});
        leaving.push_back(cell);
    }
    // Stable, so an older and a newer ghost on the same line keep their order.
    std::stable_sort(order.begin(), order.end(), [](const Ordered& a, const Ordered& b) {
        if (a.ghost.section != b.ghost.section) {
            return a.ghost.section < b.ghost.section;
        }
        return a.line < b.line;
    });
    std::vector<Ghost> ghosts;
    ghosts.reserve(order.size());
    for (Ordered& o : order) {
        ghosts.push_back(std::move(o.ghost));
    }
    placeGhosts(std::move(ghosts));
    // Staying cells are keyed by their new paths; deleted cells leave visible_ and are held by a
    // ghost or the queue.
    visible_ = std::move(next);
    return leaving;
}

void UITableView::followDeletion(const RowsBySection& deleted, std::vector<int> countsAfter) {
    // A selected row follows its move, or the selection is cleared if the row was deleted. The
    // counts switch before the highlight is placed, so the geometry checks against the new rows.
    if (selected_) {
        if (isDeleted(deleted, *selected_)) {
            selected_.reset();
        } else {
            selected_ = afterDeletion(deleted, *selected_);
        }
    }
    const std::optional<NSIndexPath> highlightedBefore = highlighted_;
    geometry_.rowCounts = std::move(countsAfter);
    const UITableViewGeometry& rows = geometry();
    if (highlightedBefore) {
        // A deleted highlighted row hands the highlight to the row that takes its place.
        NSIndexPath h = afterDeletion(deleted, *highlightedBefore);
        if (rows.isValid(h)) {
            highlighted_ = h;
        } else if (rows.hasRows()) {
            // Example: the highlight sat on a row past the section's new end. It keeps the same
            // flat offset, which falls into a later section or, clamped, onto the table's last
            // row.
            const int flat = std::min(rows.flatIndex(NSIndexPath(0, h.section())) + h.row(),
                                      rows.totalRows() - 1);
            highlighted_ = rows.indexPathForFlatIndex(std::max(0, flat));
        } else {
            highlighted_.reset();
        }
    } else if (rows.hasRows()) {
        // With no highlight before, the first row takes it if any rows remain.
        highlighted_ = rows.indexPathForFlatIndex(0);
    }
}

void UITableView::slideOut(const std::vector<std::shared_ptr<UITableViewCell>>& cells,
                           UITableViewRowAnimation animation, unsigned long firstId) {
    // No cells means no ghosts were made, so no timer is needed.
    if (cells.empty()) {
        return;
    }
    // The deleted rows leave by their animation, on the run loop's clock.
    const int width = UICellCoordinate(bounds().size.width);
    for (const auto& cell : cells) {
        CGRect f = cell->frame();
        UIView::beginAnimationsContext("UITableViewRowLeaves", nullptr);
        UIView::setAnimationDuration(rowAnimationSeconds);
        switch (animation) {
            case UITableViewRowAnimationLeft:
                cell->setFrame(CGRectMake(-width, f.origin.y, f.size.width, f.size.height));
                break;
            case UITableViewRowAnimationRight:
                cell->setFrame(CGRectMake(width, f.origin.y, f.size.width, f.size.height));
                break;
            default:
                cell->setAlpha(0.0);
                break;
        }
        UIView::commitAnimations();
    }
    // The last id takeOutDeletedRows handed out, so the timer covers exactly this deletion's
    // ghosts.
    const unsigned long lastId = nextGhostId_ - 1;
    // Expired timers are pruned before one is added, so timers_ does not grow with every deletion.
    timers_.erase(std::remove_if(timers_.begin(), timers_.end(),
                                 [](const std::weak_ptr<NSTimer>& t) { return t.expired(); }),
                  timers_.end());
    // After rowAnimationSeconds the ghosts in this id range go back to the queue and the rows
    // below close up.
    timers_.push_back(NSTimer::scheduledTimerWithTimeInterval(
        rowAnimationSeconds, [this, firstId, lastId](NSTimer&) { removeGhosts(firstId, lastId); }));
}

void UITableView::deleteRowsAtIndexPathsWithRowAnimation(const std::vector<NSIndexPath>& indexPaths,
                                                         UITableViewRowAnimation animation) {
    // Without a data source nothing can be checked, and the call does nothing.
    if (dataSource_ == nullptr) {
        return;
    }
    if (!loaded_ || needsReload_) {
        // Nothing shown yet: there is nothing to check against or animate.
        needsReload_ = true;
        setNeedsRowLayout();
        return;
    }
    // Check everything before changing anything.
    const RowsBySection deleted = deletedRowsBySection(indexPaths, geometry_.rowCounts);
    std::vector<int> countsAfter = checkedCountsAfterDeletion(deleted);

    // A reorder in progress is cancelled, and the Delete button and any pending press are dropped,
    // since their row paths may no longer hold.
    if (reorderFrom_) {
        cancelReorder();
    }
    deleteButtonRow_.reset();
    press_ = {};
    // Read before takeOutDeletedRows advances nextGhostId_, so slideOut's timer covers only this
    // call's ghosts.
    const unsigned long firstId = nextGhostId_;
    const std::vector<std::shared_ptr<UITableViewCell>> leaving =
        takeOutDeletedRows(deleted, animation);
    // Ghosts are placed and visible_ re-keyed against the old counts first; then the counts
    // switch, then the animations start.
    followDeletion(deleted, std::move(countsAfter));
    slideOut(leaving, animation, firstId);
    setNeedsRowLayout();
}
