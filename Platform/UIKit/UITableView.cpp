/*
 * Keeps a scrolling list of rows in step with its data source. Counts are loaded only when needed,
 * by loadCounts. layoutRows then picks the rows that fall within the visible lines, returns cells
 * that left to the reuse pool and asks the data source only for rows that came on screen, and it
 * also places the header, the footer and any rows still sliding out. Most mutators change state
 * and then call setNeedsRowLayout. During a reorder drag, visible_ stays keyed by source paths,
 * and sourceForDisplay and displayForSource translate between those and the order shown.
 */
#include "Platform/UIKit/UITableView.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "Platform/Foundation/NSRunLoop.h"
#include "Platform/Foundation/NSTimer.h"
#include "Platform/UIKit/UIKeyCommand.h"
#include "Platform/UIKit/UIKitInternal.h"
#include "Platform/UIKit/UINibConnections.h"
#include "Platform/UIKit/UINibProperties.h"
#include "Platform/UIKit/UISymbol.h"
#include "Platform/UIKit/UITextField.h"
#include "Platform/UIKit/UIWindow.h"

namespace {

int lineOf(CGFloat v) {
    return static_cast<int>(std::floor(v));
}

// Marks a layout in progress; a data source that calls back into the table while it is asked
// for a cell does not start a second layout inside the first.
class LayoutGuard {
  public:
    // Sets the flag for the guard's whole scope and clears it on any way out, including an
    // exception. layoutRows only builds one when the flag was false.
    explicit LayoutGuard(bool& flag) : flag_(flag) { flag_ = true; }
    ~LayoutGuard() { flag_ = false; }
    LayoutGuard(const LayoutGuard&) = delete;
    LayoutGuard& operator=(const LayoutGuard&) = delete;

  private:
    bool& flag_;
};

}  // namespace

UITableView::UITableView() = default;

UITableView::UITableView(CGRect frame, UITableViewStyle style) : UIView(frame), style_(style) {
    // A grouped table leaves one blank line between sections; a plain one leaves none.
    geometry_.sectionGap = style_ == UITableViewStyleGrouped ? 1 : 0;
}

UITableView::~UITableView() {
    // A row still sliding out would otherwise call back into a table that is gone.
    for (auto& weak : timers_) {
        // Timers that have already gone are skipped; the table holds them only weakly.
        if (auto timer = weak.lock()) {
            timer->invalidate();
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Configuration

void UITableView::setDataSource(UITableViewDataSource* dataSource) {
    // The old cells are dropped, not pooled, and the pool is emptied too.
    dataSource_ = dataSource;
    // Cells of another data source are of no use to this one.
    for (auto& [path, cell] : visible_) {
        cell->removeFromSuperview();
    }
    visible_.clear();
    reusePool_.clear();
    clearGhosts();
    reorderFrom_.reset();
    reorderTo_.reset();
    deleteButtonRow_.reset();
    selected_.reset();
    highlighted_.reset();
    press_ = {};
    geometry_.rowCounts.clear();
    loaded_ = false;
    needsReload_ = true;
    // The counts are asked for when the table shows, not now: an interface file connects the data
    // source before its owner has anything to show.
    needsLayout_ = true;
    setNeedsLayout();
}

void UITableView::setRowHeight(int cells) {
    // A height of 0 or less becomes 1, so every row takes at least one line.
    geometry_.rowHeight = std::max(1, cells);
    setNeedsRowLayout();
}

bool UITableView::setTableHeaderView(std::shared_ptr<UIView> view) {
    // A table cannot hold itself or a view it is inside: it would own itself and move with it.
    if (view && isDescendantOfView(view.get())) {
        return false;
    }
    // The old header is detached only while it is still this table's subview, so a view moved
    // elsewhere in the meantime is left where it is.
    if (header_ && header_->superview() == this) {
        header_->removeFromSuperview();
    }
    header_ = std::move(view);
    if (header_) {
        // Placed at -contentOffset_, so the header scrolls with the content from the first frame
        // on.
        header_->setFrame(
            CGRectMake(0, -contentOffset_, bounds().size.width, header_->frame().size.height));
        insertSubviewAtIndex(header_, 0);
    }
    setNeedsRowLayout();
    return true;
}

bool UITableView::setTableFooterView(std::shared_ptr<UIView> view) {
    if (view && isDescendantOfView(view.get())) {
        return false;
    }
    if (footer_ && footer_->superview() == this) {
        footer_->removeFromSuperview();
    }
    footer_ = std::move(view);
    if (footer_) {
        // Unlike the header, its frame is left to layoutRows, which puts it below the last row.
        insertSubviewAtIndex(footer_, 0);
    }
    setNeedsRowLayout();
    return true;
}

void UITableView::setFrame(CGRect frame) {
    UIView::setFrame(frame);
    setNeedsRowLayout();
}

void UITableView::layoutSubviews() {
    // A table with no window that has never loaded only notes the layout, so the data source is
    // not asked before it is shown.
    if (window() != nullptr || loaded_) {
        layoutRows();
    } else {
        needsLayout_ = true;
    }
}

void UITableView::didMoveToWindow() {
    if (window() != nullptr) {
        needsLayout_ = true;
        setNeedsLayout();
    }
}

// ---------------------------------------------------------------------------------------------
// Counts and geometry

void UITableView::ensureCounts() {
    // Skipped during a layout: layoutRows loads the counts itself, and a data source calling back
    // from within it must not reload the rows under it.
    if (dataSource_ != nullptr && needsReload_ && !inLayout_) {
        loadCounts();
    }
}

void UITableView::ensureLaidOut() const {
    // Lets const queries such as cellForRowAtIndexPath bring the cells up to date before they
    // answer.
    auto* self = const_cast<UITableView*>(this);
    if (dataSource_ != nullptr && !inLayout_ && (needsReload_ || needsLayout_)) {
        self->layoutRows();
    }
}

void UITableView::setNeedsRowLayout() {
    needsLayout_ = true;
    setNeedsLayout();
    // Once the table has shown its rows, changes show at once, so that what code asks of it
    // right after (visible cells, the cell at a row) is already true.
    if (loaded_ || window() != nullptr) {
        layoutRows();
    }
}

void UITableView::loadCounts() {
    clearGhosts();
    reorderFrom_.reset();
    reorderTo_.reset();
    deleteButtonRow_.reset();
    press_ = {};
    // Every visible row is asked for again.
    for (auto& [path, cell] : visible_) {
        // Pooled, not dropped, so the data source can dequeue them again for the same rows.
        enqueue(cell);
    }
    visible_.clear();

    // A negative count from the data source is taken as 0, for sections and rows alike.
    int sections = std::max(0, dataSource_->numberOfSectionsInTableView(*this));
    std::vector<int>& counts = geometry_.rowCounts;
    counts.assign(static_cast<size_t>(sections), 0);
    for (int s = 0; s < sections; ++s) {
        counts[static_cast<size_t>(s)] =
            std::max(0, dataSource_->tableViewNumberOfRowsInSection(*this, s));
    }
    needsReload_ = false;
    loaded_ = true;
    // layoutRows clears this again when it is the caller, because it lays out right after.
    needsLayout_ = true;

    // As on the platform, reloading drops the selection; the keyboard highlight stays on its row
    // or the nearest one.
    selected_.reset();
    const UITableViewGeometry& rows = geometry();
    if (!rows.hasRows()) {
        highlighted_.reset();
    } else if (!highlighted_) {
        highlighted_ = rows.indexPathForFlatIndex(0);
    } else if (!rows.isValid(*highlighted_)) {
        // Keeps the highlight at the same place in the flat order, e.g. with new counts [3,2] a
        // highlight at row 4 of section 1 gives 3+4=7, clamped to 4, that is row 1 of section 1. A
        // section past the end adds every row and is clamped to the last row.
        int flat = 0;
        for (int s = 0; s < highlighted_->section() && s < sections; ++s) {
            flat += counts[static_cast<size_t>(s)];
        }
        if (highlighted_->section() < sections) {
            flat += highlighted_->row();
        }
        highlighted_ = rows.indexPathForFlatIndex(std::clamp(flat, 0, rows.totalRows() - 1));
    }
}

int UITableView::numberOfSections() const {
    const_cast<UITableView*>(this)->ensureCounts();
    return static_cast<int>(geometry_.rowCounts.size());
}

int UITableView::numberOfRowsInSection(int section) const {
    const_cast<UITableView*>(this)->ensureCounts();
    const std::vector<int>& counts = geometry_.rowCounts;
    // A section outside the counts has no rows rather than failing.
    if (section < 0 || section >= static_cast<int>(counts.size())) {
        return 0;
    }
    return counts[static_cast<size_t>(section)];
}

const UITableViewGeometry& UITableView::geometry() const {
    // The header and footer are views that code may resize without telling the table.
    geometry_.headerHeight = headerHeight();
    geometry_.footerHeight = footerHeight();
    return geometry_;
}

int UITableView::headerHeight() const {
    // A negative height counts as 0.
    return header_ ? std::max(0, UICellCoordinate(header_->frame().size.height)) : 0;
}

int UITableView::footerHeight() const {
    return footer_ ? std::max(0, UICellCoordinate(footer_->frame().size.height)) : 0;
}

int UITableView::viewHeight() const {
    return UICellCoordinate(bounds().size.height);
}

int UITableView::contentHeight() const {
    const_cast<UITableView*>(this)->ensureCounts();
    return geometry().contentHeight();
}

int UITableView::maxContentOffset() const {
    return std::max(0, contentHeight() - viewHeight());
}

int UITableView::contentLineAtPoint(CGPoint point) const {
    return contentOffset_ + lineOf(point.y);
}

NSIndexPath UITableView::sourceForDisplay(NSIndexPath display) const {
    // A display path maps to the source row it shows. With from 2 and to 5, display 5 shows source
    // 2, displays 2 to 4 show sources 3 to 5, and display 6 is unchanged. Other sections are never
    // shifted, and reorderTo_ is always set together with reorderFrom_.
    if (!reorderFrom_ || display.section() != reorderFrom_->section()) {
        return display;
    }
    const int from = reorderFrom_->row();
    const int to = reorderTo_->row();
    const int d = display.row();
    if (d == to) {
        return *reorderFrom_;
    }
    if (from < to && d >= from && d < to) {
        return NSIndexPath(d + 1, display.section());
    }
    if (to < from && d > to && d <= from) {
        return NSIndexPath(d - 1, display.section());
    }
    return display;
}

NSIndexPath UITableView::displayForSource(NSIndexPath source) const {
    if (!reorderFrom_ || source.section() != reorderFrom_->section()) {
        return source;
    }
    const int from = reorderFrom_->row();
    const int to = reorderTo_->row();
    const int s = source.row();
    // The inverse of sourceForDisplay. With from 2 and to 5, source 2 shows at 5 and sources 3 to
    // 5 show at 2 to 4.
    if (s == from) {
        return *reorderTo_;
    }
    if (from < to && s > from && s <= to) {
        return NSIndexPath(s - 1, source.section());
    }
    if (to < from && s >= to && s < from) {
        return NSIndexPath(s + 1, source.section());
    }
    return source;
}

// ---------------------------------------------------------------------------------------------
// Placing the rows

bool UITableView::showsKeyboardHighlight() const {
    // While a text field takes the keys, the table does not: no highlight.
    UIWindow* w = window();
    // With no window there is no text field to take the keys, so the highlight shows.
    return w == nullptr || dynamic_cast<UITextField*>(w->firstResponder()) == nullptr;
}

bool UITableView::canDeleteRow(NSIndexPath indexPath) const {
    // The Delete control needs all three: the data source commits deletions, the row can be
    // edited, and the editing style is Delete, which is also the default without a delegate.
    if (dataSource_ == nullptr || !dataSource_->respondsToCommitEditingStyle()) {
        return false;
    }
    auto& self = const_cast<UITableView&>(*this);
    if (!dataSource_->tableViewCanEditRowAtIndexPath(self, indexPath)) {
        return false;
    }
    UITableViewCellEditingStyle style =
        delegate_ != nullptr ? delegate_->tableViewEditingStyleForRowAtIndexPath(self, indexPath)
                             : UITableViewCellEditingStyleDelete;
    return style == UITableViewCellEditingStyleDelete;
}

bool UITableView::canMoveRow(NSIndexPath indexPath) const {
    return dataSource_ != nullptr && dataSource_->respondsToMoveRow() &&
           dataSource_->tableViewCanMoveRowAtIndexPath(const_cast<UITableView&>(*this), indexPath);
}

void UITableView::configureCell(UITableViewCell& cell, NSIndexPath display,
                                bool showKeyboardHighlight) {
    // Questions to the data source use the source row, while highlight, selection and the Delete
    // button follow the row shown.
    const NSIndexPath source = sourceForDisplay(display);
    cell.setEditing(editing_);
    cell.setShowsDeleteControl(editing_ && canDeleteRow(source));
    cell.setShowsReorderControl(editing_ && canMoveRow(source));
    cell.setShowsDeleteButton(deleteButtonRow_ && *deleteButtonRow_ == display);
    cell.setKeyboardHighlighted(showKeyboardHighlight && highlighted_ && *highlighted_ == display);
    const bool selected = selected_ && *selected_ == display;
    // Only a cell whose state differs is set, so a cell already right is left untouched.
    if (cell.isSelected() != selected) {
        cell.setSelected(selected, false);
    }
}

void UITableView::enqueue(const std::shared_ptr<UITableViewCell>& cell) {
    cell->removeFromSuperview();
    cell->setKeyboardHighlighted(false);
    cell->setShowsDeleteButton(false);
    // Also ends a deselection that was still fading: the next row starts plain.
    cell->setSelected(false, false);
    // A cell without an identifier is not reused, as on the platform.
    if (!cell->reuseIdentifier().empty()) {
        reusePool_[cell->reuseIdentifier()].push_back(cell);
    }
}

std::shared_ptr<UITableViewCell> UITableView::dequeueReusableCellWithIdentifier(
    const std::string& identifier) {
    auto it = reusePool_.find(identifier);
    if (it == reusePool_.end() || it->second.empty()) {
        return nullptr;
    }
    std::shared_ptr<UITableViewCell> cell = std::move(it->second.back());
    it->second.pop_back();
    // enqueue does not restore alpha, so a cell reused after it was faded starts fully opaque.
    cell->setAlpha(1.0);
    cell->prepareForReuse();
    return cell;
}

void UITableView::layoutRows() {
    // Any layout asked for while one runs returns here. needsLayout_ stays set, so the next
    // ensureLaidOut or draw lays out again.
    if (inLayout_) {
        return;
    }
    LayoutGuard guard(inLayout_);
    needsLayout_ = false;
    if (dataSource_ != nullptr && needsReload_) {
        loadCounts();
        needsLayout_ = false;
    }
    const int width = std::max(0, UICellCoordinate(bounds().size.width));
    const int height = std::max(0, viewHeight());
    const UITableViewGeometry& rows = geometry();
    const int rowHeight = rows.rowHeight;
    // The offset is clamped again because the counts, the header or the view height may have
    // shrunk since it was set.
    contentOffset_ = std::clamp(contentOffset_, 0, rows.maxContentOffset(viewHeight()));
    const int offset = contentOffset_;

    if (header_) {
        header_->setFrame(CGRectMake(0, -offset, width, rows.headerHeight));
    }
    const int footerTop = rows.footerTop();
    if (footer_) {
        footer_->setFrame(CGRectMake(0, footerTop - offset, width, rows.footerHeight));
    }

    // What comes on screen: first decide, so that the cells that left can be reused for the rows
    // that came.
    struct Wanted {
        NSIndexPath display;
        NSIndexPath source;
        int top;
    };
    std::vector<Wanted> wanted;
    if (dataSource_ != nullptr) {
        const int end = std::min(offset + height, footerTop);
        for (int line = std::max(offset, rows.headerHeight); line < end;) {
            const UITableViewSlot slot = rows.slotAtContentLine(line);
            switch (slot.kind) {
                case UITableViewSlot::Kind::none:
                    // A line between sections holds nothing.
                    ++line;
                    break;
                case UITableViewSlot::Kind::leaving:
                    // A leaving row keeps its lines but is drawn by its own cell, so no cell is
                    // asked for it.
                    line = slot.top + rowHeight;
                    break;
                case UITableViewSlot::Kind::row:
                    wanted.push_back({slot.indexPath, sourceForDisplay(slot.indexPath), slot.top});
                    line = slot.top + rowHeight;
                    break;
            }
        }
    }
    std::map<NSIndexPath, std::shared_ptr<UITableViewCell>> next;
    {
        std::set<NSIndexPath> keep;
        for (const Wanted& w : wanted) {
            keep.insert(w.source);
        }
        for (auto it = visible_.begin(); it != visible_.end();) {
            // Keyed by source, so during a reorder drag the carried cell is kept even though it
            // shows elsewhere.
            if (keep.count(it->first) == 0) {
                enqueue(it->second);
                it = visible_.erase(it);
            } else {
                ++it;
            }
        }
    }
    const bool highlight = showsKeyboardHighlight();
    for (const Wanted& w : wanted) {
        std::shared_ptr<UITableViewCell> cell;
        auto found = visible_.find(w.source);
        if (found != visible_.end()) {
            cell = found->second;
        } else {
            // Counted before the call, so a row the data source returns nothing for is still
            // counted.
            ++cellRequests_;
            cell = dataSource_->tableViewCellForRowAtIndexPath(*this, w.source);
            if (!cell) {
                // The row's lines stay blank, and the row is left out of visible_.
                continue;  // nothing to show for that row
            }
        }
        cell->setFrame(CGRectMake(0, w.top - offset, width, rowHeight));
        configureCell(*cell, w.display, highlight);
        // Laid out now rather than later so that the controls configureCell just switched show in
        // this frame.
        cell->layoutSubviews();
        if (cell->superview() != this) {
            addSubview(cell);
        }
        next[w.source] = cell;
    }
    visible_ = std::move(next);

    // Leaving rows keep their line. When that line moves (the view scrolled, or a row leaving
    // above it has gone) the row goes to its new line at once, as the rows around it do, and
    // slides on from where it is shown: gliding there over its remaining time would draw it
    // across the line of the row below.
    for (size_t i = 0; i < ghosts_.size(); ++i) {
        const Ghost& g = ghosts_[i];
        const int y = rows.leavingRowTop(i) - offset;
        const CGRect f = g.cell->frame();
        if (lineOf(f.origin.y) != y || UICellCoordinate(f.size.width) != width) {
            const double remaining = std::max(0.0, g.ends - NSRunLoop::mainRunLoop().now());
            const CGFloat shownX = g.cell->presentationFrame().origin.x;
            // First jumps, with no duration, to the new line at the x it is shown at, then slides
            // toward its target x over the time left, which is 0 once it should already have gone.
            g.cell->animateFrame(CGRectMake(shownX, y, width, rowHeight), 0);
            g.cell->animateFrame(CGRectMake(f.origin.x, y, width, rowHeight), remaining);
        }
    }
}

void UITableView::drawRect(const UIDrawContext& context) {
    UIView::drawRect(context);
    // Catches changes that were noted while the table could not lay out, before the cells are
    // drawn.
    if (needsLayout_ || needsReload_) {
        ensureLaidOut();
    }
    // Whether a text field has taken the keys may have changed since the rows were placed.
    const bool highlight = showsKeyboardHighlight();
    for (auto& [source, cell] : visible_) {
        cell->setKeyboardHighlighted(highlight && highlighted_ &&
                                     *highlighted_ == displayForSource(source));
    }
}

void UITableView::reloadData() {
    needsReload_ = true;
    setNeedsRowLayout();
}

std::shared_ptr<UITableViewCell> UITableView::cellForRowAtIndexPath(NSIndexPath indexPath) const {
    ensureLaidOut();
    // visible_ is keyed by source, so the row shown here is looked up by the row it came from.
    auto it = visible_.find(sourceForDisplay(indexPath));
    return it == visible_.end() ? nullptr : it->second;
}

std::vector<NSIndexPath> UITableView::indexPathsForVisibleRows() const {
    ensureLaidOut();
    std::vector<NSIndexPath> paths;
    paths.reserve(visible_.size());
    for (const auto& [source, cell] : visible_) {
        paths.push_back(displayForSource(source));
    }
    // Sorted by display path, since the map's order is by source and differs during a reorder
    // drag.
    std::sort(paths.begin(), paths.end());
    return paths;
}

std::vector<std::shared_ptr<UITableViewCell>> UITableView::visibleCells() const {
    std::vector<std::shared_ptr<UITableViewCell>> cells;
    for (NSIndexPath path : indexPathsForVisibleRows()) {
        // The cells come in the order shown, matching indexPathsForVisibleRows.
        cells.push_back(visible_.at(sourceForDisplay(path)));
    }
    return cells;
}

std::optional<NSIndexPath> UITableView::indexPathForRowAtPoint(CGPoint point) const {
    const_cast<UITableView*>(this)->ensureCounts();
    // A point outside the view gives nothing, as does a point on the header, the footer, a section
    // gap or a leaving row.
    if (point.x < 0 || point.x >= bounds().size.width || point.y < 0 ||
        point.y >= bounds().size.height) {
        return std::nullopt;
    }
    const UITableViewSlot slot = geometry().slotAtContentLine(contentLineAtPoint(point));
    if (slot.kind != UITableViewSlot::Kind::row) {
        return std::nullopt;
    }
    return slot.indexPath;
}

CGRect UITableView::rectForRowAtIndexPath(NSIndexPath indexPath) const {
    const_cast<UITableView*>(this)->ensureCounts();
    const UITableViewGeometry& rows = geometry();
    if (!rows.isValid(indexPath)) {
        return CGRectZero;
    }
    return CGRectMake(0, rows.rowTop(indexPath) - contentOffset_, bounds().size.width,
                      rows.rowHeight);
}

// ---------------------------------------------------------------------------------------------
// Scrolling and the keyboard highlight

void UITableView::setContentOffset(int offset) {
    // The counts come first, so the upper limit is that of the current content.
    ensureCounts();
    contentOffset_ = std::clamp(offset, 0, maxContentOffset());
    setNeedsRowLayout();
}

void UITableView::scrollToShow(int top, int bottom, bool first, bool last) {
    const int height = viewHeight();
    int offset = contentOffset_;
    const int bottomMost = maxContentOffset();
    if (first && bottom <= height) {
        offset = 0;  // the first row brings the header with it
    } else if (last && top >= bottomMost && bottom <= bottomMost + height) {
        offset = bottomMost;  // and the last row the footer
    } else if (top < offset) {
        offset = top;
    } else if (bottom > offset + height) {
        offset = bottom - height;
    }
    contentOffset_ = std::clamp(offset, 0, bottomMost);
}

void UITableView::scrollToRowAtIndexPath(NSIndexPath indexPath) {
    ensureCounts();
    const UITableViewGeometry& rows = geometry();
    // An invalid row leaves the offset as it was.
    if (!rows.isValid(indexPath)) {
        return;
    }
    const int top = rows.rowTop(indexPath);
    const int flat = rows.flatIndex(indexPath);
    scrollToShow(top, top + rows.rowHeight, flat == 0, flat == rows.totalRows() - 1);
    setNeedsRowLayout();
}

void UITableView::setHighlightedRow(std::optional<NSIndexPath> indexPath) {
    ensureCounts();
    // A row that does not exist is ignored and the highlight stays; nothing clears it.
    if (indexPath && !geometry().isValid(*indexPath)) {
        return;
    }
    highlighted_ = indexPath;
    if (indexPath) {
        scrollToRowAtIndexPath(*indexPath);
    } else {
        setNeedsRowLayout();
    }
}

// ---------------------------------------------------------------------------------------------
// Selection

void UITableView::selectRowAtIndexPath(NSIndexPath indexPath, bool /*animated*/) {
    ensureCounts();
    if (!geometry().isValid(indexPath)) {
        return;
    }
    // Only a visible cell changes here; rows off screen get their state from configureCell when
    // they come back.
    if (selected_ && *selected_ != indexPath) {
        if (auto old = cellForRowAtIndexPath(*selected_)) {
            old->setSelected(false, false);
        }
    }
    selected_ = indexPath;
    if (auto cell = cellForRowAtIndexPath(indexPath)) {
        cell->setSelected(true, false);
    }
}

void UITableView::deselectRowAtIndexPathAnimated(NSIndexPath indexPath, bool animated) {
    // Any row other than the selected one is ignored.
    if (!selected_ || *selected_ != indexPath) {
        return;
    }
    selected_.reset();
    if (auto cell = cellForRowAtIndexPath(indexPath)) {
        cell->setSelected(false, animated);
    }
}

void UITableView::tapRowAtIndexPath(NSIndexPath indexPath) {
    ensureCounts();
    // Taps are ignored while a row is being carried.
    if (!geometry().isValid(indexPath) || reorderFrom_) {
        return;
    }
    if (deleteButtonRow_) {
        // A tap anywhere but on the Delete button only takes the button away.
        hideDeleteButton();
        return;
    }
    // The highlight moves to the tapped row even when editing keeps it from being selected.
    highlighted_ = indexPath;
    if (editing_ && !allowsSelectionDuringEditing_) {
        setNeedsRowLayout();
        return;
    }
    selectRowAtIndexPath(indexPath, false);
    setNeedsRowLayout();
    if (delegate_ != nullptr) {
        delegate_->tableViewDidSelectRowAtIndexPath(*this, indexPath);
    }
}

// ---------------------------------------------------------------------------------------------
// Editing mode

void UITableView::setEditing(bool editing) {
    setEditingAnimated(editing, false);
}

void UITableView::setEditingAnimated(bool editing, bool /*animated*/) {
    // Setting the same mode again changes nothing, not even a Delete button that shows.
    if (editing_ == editing) {
        return;
    }
    if (reorderFrom_) {
        // Leaving or entering editing puts a carried row back without telling the data source.
        cancelReorder();
    }
    deleteButtonRow_.reset();
    press_ = {};
    editing_ = editing;
    setNeedsRowLayout();
}

// ---------------------------------------------------------------------------------------------
// Reordering

bool UITableView::beginReorderAtIndexPath(NSIndexPath indexPath) {
    ensureCounts();
    // A row is picked up only in editing mode, when none is carried yet, and only if it exists and
    // may move.
    if (!editing_ || reorderFrom_ || !geometry().isValid(indexPath) || !canMoveRow(indexPath)) {
        return false;
    }
    deleteButtonRow_.reset();
    reorderFrom_ = indexPath;
    reorderTo_ = indexPath;
    highlighted_ = indexPath;
    scrollToRowAtIndexPath(indexPath);
    return true;
}

void UITableView::moveReorderTo(NSIndexPath indexPath) {
    if (!reorderFrom_) {
        return;
    }
    // A row stays in its section; beyond either end it goes to that end.
    const int section = reorderFrom_->section();
    // With 4 rows in section 1, row 7 becomes 3, any target in section 0 becomes row 0, and any in
    // section 2 becomes row 3.
    const int last = geometry_.rowCounts[static_cast<size_t>(section)] - 1;
    int row = indexPath.row();
    if (indexPath.section() < section) {
        row = 0;
    } else if (indexPath.section() > section) {
        row = last;
    }
    row = std::clamp(row, 0, last);
    reorderTo_ = NSIndexPath(row, section);
    highlighted_ = reorderTo_;
    scrollToRowAtIndexPath(*reorderTo_);
}

std::optional<NSIndexPath> UITableView::reorderingRow() const {
    return reorderTo_;
}

void UITableView::endReorder() {
    if (!reorderFrom_) {
        return;
    }
    const NSIndexPath from = *reorderFrom_;
    const NSIndexPath to = *reorderTo_;
    // The cells take the places they show at, so that the moved order stays on screen without
    // asking the data source again.
    std::map<NSIndexPath, std::shared_ptr<UITableViewCell>> moved;
    for (auto& [source, cell] : visible_) {
        // Rekeys each cell from where it came from to where it shows, matching the data source's
        // order once it has moved the row.
        moved[displayForSource(source)] = cell;
    }
    if (selected_) {
        // The selection follows its row to the place where the row was dropped.
        selected_ = displayForSource(*selected_);
    }
    visible_ = std::move(moved);
    reorderFrom_.reset();
    reorderTo_.reset();
    highlighted_ = to;
    setNeedsRowLayout();
    // The data source hears only of a real move, and only after the table's own state is final.
    if (from != to && dataSource_ != nullptr) {
        dataSource_->tableViewMoveRowAtIndexPathToIndexPath(*this, from, to);
    }
}

void UITableView::cancelReorder() {
    if (!reorderFrom_) {
        return;
    }
    const NSIndexPath from = *reorderFrom_;
    // The cells are still keyed by their source rows, so clearing the drag puts every row back
    // where it was.
    reorderFrom_.reset();
    reorderTo_.reset();
    highlighted_ = from;
    // The counts may have changed during the drag, so the old row is scrolled to only if it still
    // exists.
    if (geometry().isValid(from)) {
        scrollToRowAtIndexPath(from);
    } else {
        setNeedsRowLayout();
    }
}

// What interface files may set on a table ("style" is taken when the loader makes it). No screen
// is as tall as the highest row allowed: a higher one is a typing error.
namespace {
// Registers the settable properties while statics are initialised; the bool only lets the call run
// at namespace scope.
const bool kNibProperties = UIRegisterNibProperties<UITableView>({
    {"rowHeight",
     [](UITableView& table, const UINibValue& v) { table.setRowHeight(v.integer(1, 1000)); }},
    {"allowsSelectionDuringEditing",
     [](UITableView& table, const UINibValue& v) {
         table.setAllowsSelectionDuringEditing(v.boolean());
     }},
});
const bool kNibOutlets = UIRegisterNibOutlets<UITableView>({
    {"dataSource",
     [](UITableView& table, const UINibOutletValue& to) {
         // The table keeps only a raw pointer to the data source and does not own it.
         table.setDataSource(to.as<UITableViewDataSource>("UITableViewDataSource").get());
     }},
    {"delegate",
     [](UITableView& table, const UINibOutletValue& to) {
         table.setDelegate(to.as<UITableViewDelegate>("UITableViewDelegate").get());
     }},
    {"tableHeaderView",
     [](UITableView& table, const UINibOutletValue& to) {
         if (!table.setTableHeaderView(to.as<UIView>("UIView"))) {
             // The table refused a view that holds it, and the loader is told so.
             to.holdsOwnAncestor();
         }
     }},
    {"tableFooterView",
     [](UITableView& table, const UINibOutletValue& to) {
         if (!table.setTableFooterView(to.as<UIView>("UIView"))) {
             to.holdsOwnAncestor();
         }
     }},
});
}  // namespace
