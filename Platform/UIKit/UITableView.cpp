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

// The arrow keys, as the key hints name them.
// A drag at least this many cells to the left across a row is a swipe.
constexpr int kSwipeCells = 3;

// Marks a layout in progress; a data source that calls back into the table while it is asked
// for a cell does not start a second layout inside the first.
class LayoutGuard {
  public:
    explicit LayoutGuard(bool& flag) : flag_(flag) { flag_ = true; }
    ~LayoutGuard() { flag_ = false; }
    LayoutGuard(const LayoutGuard&) = delete;
    LayoutGuard& operator=(const LayoutGuard&) = delete;

  private:
    bool& flag_;
};

}  // namespace

UITableView::UITableView() = default;

UITableView::UITableView(CGRect frame, UITableViewStyle style) : UIView(frame), style_(style) {}

UITableView::~UITableView() {
    // A row still sliding out would otherwise call back into a table that is gone.
    for (auto& weak : timers_) {
        if (auto timer = weak.lock()) {
            timer->invalidate();
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Configuration

void UITableView::setDataSource(UITableViewDataSource* dataSource) {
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
    rowCounts_.clear();
    loaded_ = false;
    needsReload_ = true;
    // The counts are asked for when the table shows, not now: an interface file connects the data
    // source before its owner has anything to show.
    needsLayout_ = true;
    setNeedsLayout();
}

void UITableView::setRowHeight(int cells) {
    rowHeight_ = std::max(1, cells);
    setNeedsRowLayout();
}

bool UITableView::setTableHeaderView(std::shared_ptr<UIView> view) {
    // A table cannot hold itself or a view it is inside: it would own itself and move with it.
    if (view && isDescendantOfView(view.get())) {
        return false;
    }
    if (header_ && header_->superview() == this) {
        header_->removeFromSuperview();
    }
    header_ = std::move(view);
    if (header_) {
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
    if (dataSource_ != nullptr && needsReload_ && !inLayout_) {
        loadCounts();
    }
}

void UITableView::ensureLaidOut() const {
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
        enqueue(cell);
    }
    visible_.clear();

    int sections = std::max(0, dataSource_->numberOfSectionsInTableView(*this));
    rowCounts_.assign(static_cast<size_t>(sections), 0);
    for (int s = 0; s < sections; ++s) {
        rowCounts_[static_cast<size_t>(s)] =
            std::max(0, dataSource_->tableViewNumberOfRowsInSection(*this, s));
    }
    needsReload_ = false;
    loaded_ = true;
    needsLayout_ = true;

    // As on the platform, reloading drops the selection; the keyboard highlight stays on its row
    // or the nearest one.
    selected_.reset();
    if (!hasRows()) {
        highlighted_.reset();
    } else if (!highlighted_) {
        highlighted_ = indexPathForFlatIndex(0);
    } else if (!isValid(*highlighted_)) {
        int flat = 0;
        for (int s = 0; s < highlighted_->section() && s < sections; ++s) {
            flat += rowCounts_[static_cast<size_t>(s)];
        }
        if (highlighted_->section() < sections) {
            flat += highlighted_->row();
        }
        highlighted_ = indexPathForFlatIndex(std::clamp(flat, 0, totalRows() - 1));
    }
}

int UITableView::numberOfSections() const {
    const_cast<UITableView*>(this)->ensureCounts();
    return static_cast<int>(rowCounts_.size());
}

int UITableView::numberOfRowsInSection(int section) const {
    const_cast<UITableView*>(this)->ensureCounts();
    if (section < 0 || section >= static_cast<int>(rowCounts_.size())) {
        return 0;
    }
    return rowCounts_[static_cast<size_t>(section)];
}

bool UITableView::hasRows() const {
    return std::any_of(rowCounts_.begin(), rowCounts_.end(), [](int n) { return n > 0; });
}

int UITableView::totalRows() const {
    long total = 0;
    for (int n : rowCounts_) {
        total += n;
    }
    return static_cast<int>(std::min<long>(total, 0x7fffffff));
}

int UITableView::flatIndex(NSIndexPath indexPath) const {
    int flat = 0;
    for (int s = 0; s < indexPath.section(); ++s) {
        flat += rowCounts_[static_cast<size_t>(s)];
    }
    return flat + indexPath.row();
}

NSIndexPath UITableView::indexPathForFlatIndex(int flat) const {
    for (size_t s = 0; s < rowCounts_.size(); ++s) {
        if (flat < rowCounts_[s]) {
            return NSIndexPath(flat, static_cast<int>(s));
        }
        flat -= rowCounts_[s];
    }
    return NSIndexPath(0, 0);
}

bool UITableView::isValid(NSIndexPath indexPath) const {
    return indexPath.section() >= 0 && indexPath.section() < static_cast<int>(rowCounts_.size()) &&
           indexPath.row() >= 0 &&
           indexPath.row() < rowCounts_[static_cast<size_t>(indexPath.section())];
}

int UITableView::headerHeight() const {
    return header_ ? std::max(0, UICellCoordinate(header_->frame().size.height)) : 0;
}

int UITableView::footerHeight() const {
    return footer_ ? std::max(0, UICellCoordinate(footer_->frame().size.height)) : 0;
}

int UITableView::sectionGap() const {
    return style_ == UITableViewStyleGrouped ? 1 : 0;
}

int UITableView::ghostsIn(int section) const {
    return static_cast<int>(std::count_if(ghosts_.begin(), ghosts_.end(),
                                          [&](const Ghost& g) { return g.section == section; }));
}

int UITableView::sectionTop(int section) const {
    long top = headerHeight();
    for (int s = 0; s < section && s < static_cast<int>(rowCounts_.size()); ++s) {
        top += static_cast<long>(rowCounts_[static_cast<size_t>(s)] + ghostsIn(s)) * rowHeight_;
        top += sectionGap();
    }
    return static_cast<int>(std::min<long>(top, 0x7fffffff));
}

int UITableView::rowTop(NSIndexPath indexPath) const {
    int slot = indexPath.row();
    for (const Ghost& g : ghosts_) {
        if (g.section == indexPath.section() && g.before <= indexPath.row()) {
            ++slot;
        }
    }
    return sectionTop(indexPath.section()) + slot * rowHeight_;
}

int UITableView::contentHeight() const {
    const_cast<UITableView*>(this)->ensureCounts();
    long height = headerHeight() + footerHeight();
    for (size_t s = 0; s < rowCounts_.size(); ++s) {
        height += static_cast<long>(rowCounts_[s] + ghostsIn(static_cast<int>(s))) * rowHeight_;
    }
    if (!rowCounts_.empty()) {
        height += static_cast<long>(rowCounts_.size() - 1) * sectionGap();
    }
    return static_cast<int>(std::min<long>(height, 0x7fffffff));
}

int UITableView::maxContentOffset() const {
    return std::max(0, contentHeight() - UICellCoordinate(bounds().size.height));
}

UITableView::Slot UITableView::slotAtContentLine(int line) const {
    Slot slot;
    long top = headerHeight();
    if (line < top) {
        return slot;
    }
    for (size_t s = 0; s < rowCounts_.size(); ++s) {
        if (s > 0) {
            top += sectionGap();
        }
        const int section = static_cast<int>(s);
        const long slots = rowCounts_[s] + ghostsIn(section);
        if (line < top) {
            return slot;  // the blank line between sections
        }
        if (line < top + slots * rowHeight_) {
            const int k = static_cast<int>((line - top) / rowHeight_);
            // ghosts_ is kept in display order: the j-th leaving row of a section is slot
            // before + j.
            int passed = 0;
            for (size_t i = 0; i < ghosts_.size(); ++i) {
                const Ghost& g = ghosts_[i];
                if (g.section != section) {
                    continue;
                }
                const int ghostSlot = g.before + passed;
                if (ghostSlot == k) {
                    slot.kind = Slot::Kind::ghost;
                    slot.ghost = i;
                    slot.top = static_cast<int>(top + static_cast<long>(k) * rowHeight_);
                    return slot;
                }
                if (ghostSlot > k) {
                    break;
                }
                ++passed;
            }
            slot.kind = Slot::Kind::row;
            slot.indexPath = NSIndexPath(k - passed, section);
            slot.top = static_cast<int>(top + static_cast<long>(k) * rowHeight_);
            return slot;
        }
        top += slots * rowHeight_;
    }
    return slot;
}

NSIndexPath UITableView::sourceForDisplay(NSIndexPath display) const {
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
    return w == nullptr || dynamic_cast<UITextField*>(w->firstResponder()) == nullptr;
}

bool UITableView::canDeleteRow(NSIndexPath indexPath) const {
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
    const NSIndexPath source = sourceForDisplay(display);
    cell.setEditing(editing_);
    cell.setShowsDeleteControl(editing_ && canDeleteRow(source));
    cell.setShowsReorderControl(editing_ && canMoveRow(source));
    cell.setShowsDeleteButton(deleteButtonRow_ && *deleteButtonRow_ == display);
    cell.setKeyboardHighlighted(showKeyboardHighlight && highlighted_ && *highlighted_ == display);
    const bool selected = selected_ && *selected_ == display;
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
    cell->setAlpha(1.0);
    cell->prepareForReuse();
    return cell;
}

void UITableView::layoutRows() {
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
    const int height = std::max(0, UICellCoordinate(bounds().size.height));
    contentOffset_ = std::clamp(contentOffset_, 0, maxContentOffset());
    const int offset = contentOffset_;

    if (header_) {
        header_->setFrame(CGRectMake(0, -offset, width, headerHeight()));
    }
    const int footerTop = contentHeight() - footerHeight();
    if (footer_) {
        footer_->setFrame(CGRectMake(0, footerTop - offset, width, footerHeight()));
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
        for (int line = std::max(offset, headerHeight()); line < end;) {
            Slot slot = slotAtContentLine(line);
            switch (slot.kind) {
                case Slot::Kind::none:
                    ++line;
                    break;
                case Slot::Kind::ghost:
                    line = slot.top + rowHeight_;
                    break;
                case Slot::Kind::row:
                    wanted.push_back({slot.indexPath, sourceForDisplay(slot.indexPath), slot.top});
                    line = slot.top + rowHeight_;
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
            ++cellRequests_;
            cell = dataSource_->tableViewCellForRowAtIndexPath(*this, w.source);
            if (!cell) {
                continue;  // nothing to show for that row
            }
        }
        cell->setFrame(CGRectMake(0, w.top - offset, width, rowHeight_));
        configureCell(*cell, w.display, highlight);
        cell->layoutSubviews();
        if (cell->superview() != this) {
            addSubview(cell);
        }
        next[w.source] = cell;
    }
    visible_ = std::move(next);

    // Leaving rows keep their line; when the view scrolled under them they finish their way out
    // from where they are now shown.
    int passed = 0;
    for (size_t i = 0; i < ghosts_.size(); ++i) {
        Ghost& g = ghosts_[i];
        passed = (i > 0 && ghosts_[i - 1].section == g.section) ? passed + 1 : 0;
        const int y = sectionTop(g.section) + (g.before + passed) * rowHeight_ - offset;
        CGRect f = g.cell->frame();
        if (lineOf(f.origin.y) != y || UICellCoordinate(f.size.width) != width) {
            double remaining = std::max(0.0, g.ends - NSRunLoop::mainRunLoop().now());
            UIView::beginAnimationsContext("UITableViewRowLeaves", nullptr);
            UIView::setAnimationDuration(remaining);
            g.cell->setFrame(CGRectMake(f.origin.x, y, width, rowHeight_));
            UIView::commitAnimations();
        }
    }
}

void UITableView::drawRect(const UIDrawContext& context) {
    UIView::drawRect(context);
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
    std::sort(paths.begin(), paths.end());
    return paths;
}

std::vector<std::shared_ptr<UITableViewCell>> UITableView::visibleCells() const {
    std::vector<std::shared_ptr<UITableViewCell>> cells;
    for (NSIndexPath path : indexPathsForVisibleRows()) {
        cells.push_back(visible_.at(sourceForDisplay(path)));
    }
    return cells;
}

std::optional<NSIndexPath> UITableView::indexPathForRowAtPoint(CGPoint point) const {
    const_cast<UITableView*>(this)->ensureCounts();
    if (point.x < 0 || point.x >= bounds().size.width || point.y < 0 ||
        point.y >= bounds().size.height) {
        return std::nullopt;
    }
    Slot slot = slotAtContentLine(contentOffset_ + lineOf(point.y));
    if (slot.kind != Slot::Kind::row) {
        return std::nullopt;
    }
    return slot.indexPath;
}

CGRect UITableView::rectForRowAtIndexPath(NSIndexPath indexPath) const {
    const_cast<UITableView*>(this)->ensureCounts();
    if (!isValid(indexPath)) {
        return CGRectZero;
    }
    return CGRectMake(0, rowTop(indexPath) - contentOffset_, bounds().size.width, rowHeight_);
}

// ---------------------------------------------------------------------------------------------
// Scrolling and the keyboard highlight

void UITableView::setContentOffset(int offset) {
    ensureCounts();
    contentOffset_ = std::clamp(offset, 0, maxContentOffset());
    setNeedsRowLayout();
}

void UITableView::scrollToShow(int top, int bottom, bool first, bool last) {
    const int height = UICellCoordinate(bounds().size.height);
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
    if (!isValid(indexPath)) {
        return;
    }
    const int top = rowTop(indexPath);
    const int flat = flatIndex(indexPath);
    scrollToShow(top, top + rowHeight_, flat == 0, flat == totalRows() - 1);
    setNeedsRowLayout();
}

void UITableView::setHighlightedRow(std::optional<NSIndexPath> indexPath) {
    ensureCounts();
    if (indexPath && !isValid(*indexPath)) {
        return;
    }
    highlighted_ = indexPath;
    if (indexPath) {
        scrollToRowAtIndexPath(*indexPath);
    } else {
        setNeedsRowLayout();
    }
}

int UITableView::pageRows() const {
    return std::max(1, UICellCoordinate(bounds().size.height) / rowHeight_);
}

void UITableView::moveHighlightTo(int flat) {
    const int total = totalRows();
    if (total == 0) {
        return;
    }
    highlighted_ = indexPathForFlatIndex(std::clamp(flat, 0, total - 1));
    scrollToRowAtIndexPath(*highlighted_);
}

bool UITableView::moveHighlightBy(int rows) {
    if (!hasRows()) {
        return false;
    }
    if (!highlighted_ || !isValid(*highlighted_)) {
        moveHighlightTo(0);
    } else {
        moveHighlightTo(flatIndex(*highlighted_) + rows);
    }
    return true;
}

bool UITableView::scrollWheel(int delta) {
    ensureCounts();
    if (deleteButtonRow_) {
        hideDeleteButton();
    }
    // A notch moves about three lines, in whole rows: the top line is then a row's first line,
    // never the second line of a row whose first has scrolled away.
    const int rowsPerNotch = std::max(1, (kWheelLines + rowHeight_ / 2) / rowHeight_);
    int target = contentOffset_ + delta * rowsPerNotch * rowHeight_;
    if (target > 0 && target < maxContentOffset()) {
        const Slot slot = slotAtContentLine(target);
        if (target < headerHeight()) {
            target = delta > 0 ? headerHeight() : 0;
        } else if (slot.kind != Slot::Kind::none && slot.top != target) {
            target = delta > 0 ? slot.top + rowHeight_ : slot.top;
        }
    }
    setContentOffset(target);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Selection

void UITableView::selectRowAtIndexPath(NSIndexPath indexPath, bool /*animated*/) {
    ensureCounts();
    if (!isValid(indexPath)) {
        return;
    }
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
    if (!isValid(indexPath) || reorderFrom_) {
        return;
    }
    if (deleteButtonRow_) {
        // A tap anywhere but on the Delete button only takes the button away.
        hideDeleteButton();
        return;
    }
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
// Editing and deletion

void UITableView::setEditing(bool editing) {
    setEditingAnimated(editing, false);
}

void UITableView::setEditingAnimated(bool editing, bool /*animated*/) {
    if (editing_ == editing) {
        return;
    }
    if (reorderFrom_) {
        cancelReorder();
    }
    deleteButtonRow_.reset();
    press_ = {};
    editing_ = editing;
    setNeedsRowLayout();
}

void UITableView::revealDeleteButtonForRowAtIndexPath(NSIndexPath indexPath) {
    ensureCounts();
    if (!isValid(indexPath) || reorderFrom_ || !canDeleteRow(indexPath)) {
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
    const NSIndexPath row = *deleteButtonRow_;
    deleteButtonRow_.reset();
    setNeedsRowLayout();
    dataSource_->tableViewCommitEditingStyleForRowAtIndexPath(
        *this, UITableViewCellEditingStyleDelete, row);
}

void UITableView::clearGhosts() {
    for (Ghost& g : ghosts_) {
        g.cell->setFrame(CGRectMake(0, g.cell->frame().origin.y, g.cell->frame().size.width,
                                    g.cell->frame().size.height));
        enqueue(g.cell);
    }
    ghosts_.clear();
}

void UITableView::removeGhosts(unsigned long firstId, unsigned long lastId) {
    bool removed = false;
    for (auto it = ghosts_.begin(); it != ghosts_.end();) {
        if (it->id >= firstId && it->id <= lastId) {
            std::shared_ptr<UITableViewCell> cell = it->cell;
            it = ghosts_.erase(it);
            cell->setFrame(CGRectMake(0, cell->frame().origin.y, cell->frame().size.width,
                                      cell->frame().size.height));
            enqueue(cell);
            removed = true;
        } else {
            ++it;
        }
    }
    if (removed) {
        // The rows below close up.
        setNeedsRowLayout();
    }
}

void UITableView::deleteRowsAtIndexPathsWithRowAnimation(const std::vector<NSIndexPath>& indexPaths,
                                                         UITableViewRowAnimation animation) {
    if (dataSource_ == nullptr) {
        return;
    }
    if (!loaded_ || needsReload_) {
        // Nothing shown yet: there is nothing to check against or animate.
        needsReload_ = true;
        setNeedsRowLayout();
        return;
    }
    const int sections = static_cast<int>(rowCounts_.size());
    std::vector<std::vector<int>> deleted(static_cast<size_t>(sections));
    for (NSIndexPath p : indexPaths) {
        if (p.section() < 0 || p.section() >= sections) {
            throw NSInternalInconsistencyException(
                "attempt to delete row " + std::to_string(p.row()) + " from section " +
                std::to_string(p.section()) + ", but there are only " + std::to_string(sections) +
                " sections before the update");
        }
        const int before = rowCounts_[static_cast<size_t>(p.section())];
        if (p.row() < 0 || p.row() >= before) {
            throw NSInternalInconsistencyException(
                "attempt to delete row " + std::to_string(p.row()) + " from section " +
                std::to_string(p.section()) + " which only contains " + std::to_string(before) +
                " rows before the update");
        }
        deleted[static_cast<size_t>(p.section())].push_back(p.row());
    }
    for (auto& rows : deleted) {
        std::sort(rows.begin(), rows.end());
        rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    }

    // Check everything before changing anything.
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
        const int before = rowCounts_[ss];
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

    if (reorderFrom_) {
        cancelReorder();
    }
    deleteButtonRow_.reset();
    press_ = {};

    auto isDeleted = [&](NSIndexPath p) {
        const auto& rows = deleted[static_cast<size_t>(p.section())];
        return std::binary_search(rows.begin(), rows.end(), p.row());
    };
    // Where a row that stays lands, and where a deleted one's place goes: the rows below move up
    // by the number of deleted rows above them.
    auto after = [&](NSIndexPath p) {
        const auto& rows = deleted[static_cast<size_t>(p.section())];
        const auto above = std::lower_bound(rows.begin(), rows.end(), p.row()) - rows.begin();
        return NSIndexPath(p.row() - static_cast<int>(above), p.section());
    };

    // The leaving rows, old and new, in the order they show: sort them by their line now.
    struct Ordered {
        Ghost ghost;
        int line;
    };
    std::vector<Ordered> order;
    {
        std::vector<int> passed(static_cast<size_t>(sections), 0);
        for (Ghost& g : ghosts_) {
            int line = g.before + passed[static_cast<size_t>(g.section)]++;
            g.before = after(NSIndexPath(g.before, g.section)).row();
            order.push_back({std::move(g), line});
        }
    }
    const unsigned long firstId = nextGhostId_;
    const int width = UICellCoordinate(bounds().size.width);
    std::map<NSIndexPath, std::shared_ptr<UITableViewCell>> next;
    std::vector<std::shared_ptr<UITableViewCell>> leaving;
    for (auto& [path, cell] : visible_) {
        if (!isDeleted(path)) {
            next[after(path)] = cell;
            continue;
        }
        if (animation == UITableViewRowAnimationNone) {
            enqueue(cell);
            continue;
        }
        Ghost g;
        g.section = path.section();
        g.before = after(path).row();
        g.cell = cell;
        g.id = nextGhostId_++;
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
    std::stable_sort(order.begin(), order.end(), [](const Ordered& a, const Ordered& b) {
        if (a.ghost.section != b.ghost.section) {
            return a.ghost.section < b.ghost.section;
        }
        return a.line < b.line;
    });
    ghosts_.clear();
    for (Ordered& o : order) {
        ghosts_.push_back(std::move(o.ghost));
    }
    visible_ = std::move(next);

    if (selected_) {
        if (isDeleted(*selected_)) {
            selected_.reset();
        } else {
            selected_ = after(*selected_);
        }
    }
    std::optional<NSIndexPath> highlightedBefore = highlighted_;
    rowCounts_ = std::move(countsAfter);
    if (highlightedBefore) {
        // A deleted highlighted row hands the highlight to the row that takes its place.
        NSIndexPath h = after(*highlightedBefore);
        if (isValid(h)) {
            highlighted_ = h;
        } else if (hasRows()) {
            const int flat =
                std::min(flatIndex(NSIndexPath(0, h.section())) + h.row(), totalRows() - 1);
            highlighted_ = indexPathForFlatIndex(std::max(0, flat));
        } else {
            highlighted_.reset();
        }
    } else if (hasRows()) {
        highlighted_ = indexPathForFlatIndex(0);
    }

    // The deleted rows leave by their animation, on the run loop's clock.
    for (const auto& cell : leaving) {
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
    if (!leaving.empty()) {
        const unsigned long lastId = nextGhostId_ - 1;
        timers_.erase(std::remove_if(timers_.begin(), timers_.end(),
                                     [](const std::weak_ptr<NSTimer>& t) { return t.expired(); }),
                      timers_.end());
        timers_.push_back(NSTimer::scheduledTimerWithTimeInterval(
            rowAnimationSeconds,
            [this, firstId, lastId](NSTimer&) { removeGhosts(firstId, lastId); }));
    }
    setNeedsRowLayout();
}

// ---------------------------------------------------------------------------------------------
// Reordering

bool UITableView::beginReorderAtIndexPath(NSIndexPath indexPath) {
    ensureCounts();
    if (!editing_ || reorderFrom_ || !isValid(indexPath) || !canMoveRow(indexPath)) {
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
    int row = indexPath.row();
    if (indexPath.section() < section) {
        row = 0;
    } else if (indexPath.section() > section) {
        row = rowCounts_[static_cast<size_t>(section)] - 1;
    }
    row = std::clamp(row, 0, rowCounts_[static_cast<size_t>(section)] - 1);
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
        moved[displayForSource(source)] = cell;
    }
    if (selected_) {
        selected_ = displayForSource(*selected_);
    }
    visible_ = std::move(moved);
    reorderFrom_.reset();
    reorderTo_.reset();
    highlighted_ = to;
    setNeedsRowLayout();
    if (from != to && dataSource_ != nullptr) {
        dataSource_->tableViewMoveRowAtIndexPathToIndexPath(*this, from, to);
    }
}

void UITableView::cancelReorder() {
    if (!reorderFrom_) {
        return;
    }
    const NSIndexPath from = *reorderFrom_;
    reorderFrom_.reset();
    reorderTo_.reset();
    highlighted_ = from;
    if (isValid(from)) {
        scrollToRowAtIndexPath(from);
    } else {
        setNeedsRowLayout();
    }
}

// ---------------------------------------------------------------------------------------------
// Touches

UITableViewCellPart UITableView::partAtPoint(NSIndexPath indexPath, CGPoint point) const {
    auto cell = cellForRowAtIndexPath(indexPath);
    if (!cell) {
        return UITableViewCellPart::content;
    }
    return cell->partAtPoint(
        CGPointMake(point.x - cell->frame().origin.x, point.y - cell->frame().origin.y));
}

std::optional<NSIndexPath> UITableView::reorderTargetAtPoint(CGPoint point) const {
    if (!reorderFrom_) {
        return std::nullopt;
    }
    const int section = reorderFrom_->section();
    const int line = contentOffset_ + lineOf(point.y);
    Slot slot = slotAtContentLine(line);
    if (slot.kind == Slot::Kind::row) {
        return slot.indexPath;
    }
    // Above the section's rows: its first row; below them: its last.
    if (line < sectionTop(section)) {
        return NSIndexPath(0, section);
    }
    return NSIndexPath(rowCounts_[static_cast<size_t>(section)] - 1, section);
}

bool UITableView::touchDown(CGPoint point) {
    ensureLaidOut();
    press_ = {};
    press_.start = point;
    std::optional<NSIndexPath> row = indexPathForRowAtPoint(point);
    if (deleteButtonRow_) {
        if (row && *row == *deleteButtonRow_ &&
            partAtPoint(*row, point) == UITableViewCellPart::deleteButton) {
            press_.kind = Press::Kind::deleteButton;
            press_.indexPath = *row;
            return true;
        }
        // Any other touch only takes the Delete button away.
        hideDeleteButton();
        press_.kind = Press::Kind::dismiss;
        return true;
    }
    if (!row || reorderFrom_) {
        return false;
    }
    press_.indexPath = *row;
    switch (partAtPoint(*row, point)) {
        case UITableViewCellPart::deleteControl:
            press_.kind = Press::Kind::deleteControl;
            break;
        case UITableViewCellPart::reorderControl:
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
    Press press = press_;
    press_ = {};
    std::optional<NSIndexPath> row = indexPathForRowAtPoint(point);
    switch (press.kind) {
        case Press::Kind::reorder:
            if (auto target = reorderTargetAtPoint(point)) {
                moveReorderTo(*target);
            }
            endReorder();
            break;
        case Press::Kind::deleteButton:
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
            if (press.swiped) {
                break;
            }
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

bool UITableView::keyPressed(const std::string& key) {
    namespace N = UIKeyCommandName;
    auto is = [&key](const char* command) { return UIKeyTable::handles(command, key); };
    ensureLaidOut();
    const bool up = is(N::listUp);
    const bool down = is(N::listDown);
    if (reorderFrom_) {
        const int row = reorderTo_->row();
        const int last = rowCounts_[static_cast<size_t>(reorderTo_->section())] - 1;
        const int section = reorderTo_->section();
        if (!is(N::listCarry) && !is(N::listDrop) && !is(N::listPutBack)) {
            return false;
        }
        if (up || down) {
            moveReorderTo(NSIndexPath(row + (down ? 1 : -1), section));
        } else if (is(N::listPageUp) || is(N::listPageDown)) {
            moveReorderTo(
                NSIndexPath(row + (is(N::listPageDown) ? pageRows() : -pageRows()), section));
        } else if (is(N::listFirst) || is(N::listLast)) {
            moveReorderTo(NSIndexPath(is(N::listLast) ? last : 0, section));
        } else if (is(N::listDrop)) {
            endReorder();
        } else {
            cancelReorder();
        }
        return true;
    }
    if (is(N::listKeepRow)) {
        if (deleteButtonRow_) {
            hideDeleteButton();
            return true;
        }
        return false;
    }
    if (!hasRows()) {
        return false;
    }
    if (up || down || is(N::listPageUp) || is(N::listPageDown) || is(N::listFirst) ||
        is(N::listLast)) {
        deleteButtonRow_.reset();
        if (up || down) {
            moveHighlightBy(down ? 1 : -1);
        } else if (is(N::listFirst)) {
            moveHighlightTo(0);
        } else if (is(N::listLast)) {
            moveHighlightTo(totalRows() - 1);
        } else {
            const int page = pageRows();
            const int sign = is(N::listPageDown) ? 1 : -1;
            contentOffset_ =
                std::clamp(contentOffset_ + sign * page * rowHeight_, 0, maxContentOffset());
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
        if (highlighted_) {
            tapRowAtIndexPath(*highlighted_);
        }
        return true;
    }
    if (is(N::listDelete)) {
        if (!highlighted_) {
            return false;
        }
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
        return highlighted_ && beginReorderAtIndexPath(*highlighted_);
    }
    return false;
}

void UITableView::collectKeyHints(std::vector<UIKeyHint>& hints) const {
    UIView::collectKeyHints(hints);
    if (!showsKeyboardHighlight() || dataSource_ == nullptr) {
        return;
    }
    namespace N = UIKeyCommandName;
    auto add = [&hints](const char* command) {
        const auto& shown = UIKeyTable::command(command).hints;
        hints.insert(hints.end(), shown.begin(), shown.end());
    };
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
    if (rowCounts_.empty() || !hasRows()) {
        return;
    }
    add(N::listUp);
    if (!editing_ || allowsSelectionDuringEditing_) {
        add(N::listSelect);
    }
    if (dataSource_->respondsToCommitEditingStyle()) {
        add(N::listDelete);
    }
    if (editing_ && dataSource_->respondsToMoveRow()) {
        add(N::listPickUp);
    }
    add(N::listPageUp);
}

// What interface files may set on a table ("style" is taken when the loader makes it). No screen
// is as tall as the highest row allowed: a higher one is a typing error.
namespace {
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
         table.setDataSource(to.as<UITableViewDataSource>("UITableViewDataSource").get());
     }},
    {"delegate",
     [](UITableView& table, const UINibOutletValue& to) {
         table.setDelegate(to.as<UITableViewDelegate>("UITableViewDelegate").get());
     }},
    {"tableHeaderView",
     [](UITableView& table, const UINibOutletValue& to) {
         if (!table.setTableHeaderView(to.as<UIView>("UIView"))) {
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
