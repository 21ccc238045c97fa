#pragma once

#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "Platform/UIKit/NSIndexPath.h"
#include "Platform/UIKit/UITableViewCell.h"
#include "Platform/UIKit/UITableViewGeometry.h"
#include "Platform/UIKit/UIView.h"

class NSTimer;
class UITableView;

enum UITableViewStyle { UITableViewStylePlain = 0, UITableViewStyleGrouped = 1 };
enum UITableViewRowAnimation {
    UITableViewRowAnimationFade = 0,
    UITableViewRowAnimationRight = 1,
    UITableViewRowAnimationLeft = 2,
    UITableViewRowAnimationTop = 3,
    UITableViewRowAnimationBottom = 4,
    UITableViewRowAnimationNone = 5,
};

// The rows of a table. Optional methods default to what the platform does when they are not
// answered. Whether the two editing methods are answered decides what the table offers, so a
// data source that answers one says so with respondsTo...().
class UITableViewDataSource {
  public:
    virtual ~UITableViewDataSource() = default;
    virtual int numberOfSectionsInTableView(UITableView& /*tableView*/) { return 1; }
    virtual int tableViewNumberOfRowsInSection(UITableView& tableView, int section) = 0;
    virtual std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(
        UITableView& tableView, NSIndexPath indexPath) = 0;
    virtual bool tableViewCanEditRowAtIndexPath(UITableView& /*tableView*/, NSIndexPath) {
        return true;
    }
    virtual bool tableViewCanMoveRowAtIndexPath(UITableView& /*tableView*/, NSIndexPath) {
        return true;
    }
    // tableView:commitEditingStyle:forRowAtIndexPath: — answered when
    // respondsToCommitEditingStyle() is true; then the swipe outside editing mode reveals Delete.
    virtual void tableViewCommitEditingStyleForRowAtIndexPath(UITableView& /*tableView*/,
                                                              UITableViewCellEditingStyle,
                                                              NSIndexPath) {}
    virtual bool respondsToCommitEditingStyle() const { return false; }
    // tableView:moveRowAtIndexPath:toIndexPath: — answered when respondsToMoveRow() is true; only
    // then do rows show a reorder control.
    virtual void tableViewMoveRowAtIndexPathToIndexPath(UITableView& /*tableView*/,
                                                        NSIndexPath /*from*/, NSIndexPath /*to*/) {}
    virtual bool respondsToMoveRow() const { return false; }
};

class UITableViewDelegate {
  public:
    virtual ~UITableViewDelegate() = default;
    virtual void tableViewDidSelectRowAtIndexPath(UITableView& /*tableView*/, NSIndexPath) {}
    virtual UITableViewCellEditingStyle tableViewEditingStyleForRowAtIndexPath(
        UITableView& /*tableView*/, NSIndexPath) {
        return UITableViewCellEditingStyleDelete;
    }
};

// What the platform raises for a programming error such as a row count that does not match a
// deletion; nothing catches it in the application, so the program stops with its message.
class NSInternalInconsistencyException : public std::logic_error {
  public:
    using std::logic_error::logic_error;
};

// A scrolling list of rows in sections, under an optional header view and over an optional
// footer view. It asks its data source only for the rows on screen and keeps cells that left the
// screen for dequeueReusableCellWithIdentifier. A keyboard highlight (not a selection) moves
// between rows and is kept in view.
//
// Geometry is in cells. The content is the header view, then each section's rows (rowHeight
// lines each; a grouped table leaves a blank line between sections), then the footer view; the
// table shows it from contentOffset down. Rects and points of rows are in the table's own
// coordinates, that is with the scrolling already applied, as on screen.
//
// The data source is asked for its counts when the table first shows or is asked about its rows
// and at every reloadData; it is asked for cells only for the rows that come on screen.
class UITableView : public UIView {
  public:
    UITableView();
    UITableView(CGRect frame, UITableViewStyle style);
    ~UITableView() override;

    UITableViewStyle style() const { return style_; }
    // Not owned: the data source and the delegate outlive the table's use of them.
    UITableViewDataSource* dataSource() const { return dataSource_; }
    void setDataSource(UITableViewDataSource* dataSource);
    UITableViewDelegate* delegate() const { return delegate_; }
    void setDelegate(UITableViewDelegate* delegate) { delegate_ = delegate; }

    int rowHeight() const { return geometry_.rowHeight; }
    void setRowHeight(int cells);
    std::shared_ptr<UIView> tableHeaderView() const { return header_; }
    // False, and nothing changes, for a view that is the table or one it is inside.
    bool setTableHeaderView(std::shared_ptr<UIView> view);
    std::shared_ptr<UIView> tableFooterView() const { return footer_; }
    bool setTableFooterView(std::shared_ptr<UIView> view);

    void reloadData();
    int numberOfSections() const;
    int numberOfRowsInSection(int section) const;
    std::shared_ptr<UITableViewCell> dequeueReusableCellWithIdentifier(
        const std::string& identifier);
    // The visible cell at the row, or nothing.
    std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(NSIndexPath indexPath) const;
    std::vector<NSIndexPath> indexPathsForVisibleRows() const;
    std::vector<std::shared_ptr<UITableViewCell>> visibleCells() const;
    // The row at a point in the table's coordinates, or nothing.
    std::optional<NSIndexPath> indexPathForRowAtPoint(CGPoint point) const;
    CGRect rectForRowAtIndexPath(NSIndexPath indexPath) const;

    // Selection: a tapped row is highlighted by its cell's selection style until deselected.
    std::optional<NSIndexPath> indexPathForSelectedRow() const { return selected_; }
    void selectRowAtIndexPath(NSIndexPath indexPath, bool animated);
    void deselectRowAtIndexPathAnimated(NSIndexPath indexPath, bool animated);
    bool allowsSelectionDuringEditing() const { return allowsSelectionDuringEditing_; }
    void setAllowsSelectionDuringEditing(bool allows) { allowsSelectionDuringEditing_ = allows; }

    bool isEditing() const { return editing_; }
    void setEditing(bool editing);
    void setEditingAnimated(bool editing, bool animated);

    // Checks that the data source's row count dropped by exactly the rows deleted (raises
    // NSInternalInconsistencyException naming both counts when not); the rows leave the screen by
    // the animation (Left: they slide out to the left over 0.3 seconds).
    void deleteRowsAtIndexPathsWithRowAnimation(const std::vector<NSIndexPath>& indexPaths,
                                                UITableViewRowAnimation animation);

    // Scrolling, in cells from the top of the header.
    int contentOffset() const { return contentOffset_; }
    void setContentOffset(int offset);
    int contentHeight() const;
    void scrollToRowAtIndexPath(NSIndexPath indexPath);

    // The keyboard highlight, kept in view; nothing when the table has no rows.
    std::optional<NSIndexPath> highlightedRow() const { return highlighted_; }
    void setHighlightedRow(std::optional<NSIndexPath> indexPath);

    // The row whose Delete button shows (after a tap on its delete control or a swipe), if any.
    std::optional<NSIndexPath> rowShowingDeleteButton() const { return deleteButtonRow_; }
    // What a tap on the row's delete control does (editing mode), and the swipe (outside it).
    void revealDeleteButtonForRowAtIndexPath(NSIndexPath indexPath);
    void hideDeleteButton();
    // A tap on the Delete button: commits the delete editing style for that row.
    void tapDeleteButton();

    // The reorder drag, by key or mouse: pick up a row by its reorder control, carry it, drop it.
    // Dropping where it started calls nothing; elsewhere the data source is told once.
    bool beginReorderAtIndexPath(NSIndexPath indexPath);
    void moveReorderTo(NSIndexPath indexPath);
    void endReorder();
    void cancelReorder();
    std::optional<NSIndexPath> reorderingRow() const;

    // Every cell the data source has been asked for since the last reset (for tests and
    // benchmarks that check that only visible rows are asked for).
    long cellRequestCount() const { return cellRequests_; }
    void resetCellRequestCount() { cellRequests_ = 0; }

    // What a tap on a row (or Enter on the highlighted row) does: it hides a Delete button that
    // shows; otherwise, unless editing without allowsSelectionDuringEditing, it selects the row
    // and tells the delegate.
    void tapRowAtIndexPath(NSIndexPath indexPath);
    // Rows that are sliding out after a deletion and still hold their place.
    size_t numberOfRowsLeaving() const { return ghosts_.size(); }
    // Seconds a deleted row takes to leave.
    static constexpr double rowAnimationSeconds = 0.3;
    // Lines that a notch of the mouse wheel scrolls, about: it scrolls whole rows.
    static constexpr int kWheelLines = 3;

    void setFrame(CGRect frame) override;
    void layoutSubviews() override;
    void drawRect(const UIDrawContext& context) override;
    bool touchDown(CGPoint point) override;
    void touchMove(CGPoint point) override;
    void touchUp(CGPoint point) override;
    bool scrollWheel(int delta) override;
    bool keyPressed(const std::string& key) override;
    void collectKeyHints(std::vector<UIKeyHint>& hints) const override;

  protected:
    void didMoveToWindow() override;

  private:
    // A deleted row sliding out: it keeps its place (see UITableViewLeavingRow) until its
    // animation ends.
    struct Ghost {
        int section = 0;
        int before = 0;
        std::shared_ptr<UITableViewCell> cell;
        unsigned long id = 0;
        double ends = 0;  // run loop time when it has left
    };
    struct Press {
        enum class Kind {
            none,
            dismiss,
            row,
            deleteControl,
            deleteButton,
            reorder
        } kind = Kind::none;
        NSIndexPath indexPath;
        CGPoint start;
        bool swiped = false;
    };

    // Where the rows lie now: the counts, the leaving rows' places, and the header's and footer's
    // heights as their views have them.
    const UITableViewGeometry& geometry() const;
    int headerHeight() const;
    int footerHeight() const;
    int viewHeight() const;
    int maxContentOffset() const;
    // The line of the content at a point in the table's coordinates.
    int contentLineAtPoint(CGPoint point) const;
    NSIndexPath sourceForDisplay(NSIndexPath display) const;
    NSIndexPath displayForSource(NSIndexPath source) const;

    void ensureCounts();
    void ensureLaidOut() const;
    void setNeedsRowLayout();
    void loadCounts();
    void layoutRows();
    void configureCell(UITableViewCell& cell, NSIndexPath display, bool showKeyboardHighlight);
    bool showsKeyboardHighlight() const;
    void enqueue(const std::shared_ptr<UITableViewCell>& cell);
    void scrollToShow(int top, int bottom, bool first, bool last);
    bool canDeleteRow(NSIndexPath indexPath) const;
    bool canMoveRow(NSIndexPath indexPath) const;

    // Deletion (UITableViewDeletion.cpp). Rows named by a deletion: sorted row numbers, by
    // section.
    using RowsBySection = std::vector<std::vector<int>>;
    // The data source's counts after a deletion; raises when they do not match it.
    std::vector<int> checkedCountsAfterDeletion(const RowsBySection& deleted);
    // The deleted rows on screen become leaving rows and the others move up; returns the cells
    // that are to slide out.
    std::vector<std::shared_ptr<UITableViewCell>> takeOutDeletedRows(
        const RowsBySection& deleted, UITableViewRowAnimation animation);
    // The counts, the selection and the keyboard highlight after a deletion.
    void followDeletion(const RowsBySection& deleted, std::vector<int> countsAfter);
    // Starts the cells' way out; the leaving rows from firstId on go when it ends.
    void slideOut(const std::vector<std::shared_ptr<UITableViewCell>>& cells,
                  UITableViewRowAnimation animation, unsigned long firstId);
    void removeGhosts(unsigned long firstId, unsigned long lastId);
    void clearGhosts();
    // The one way ghosts_ changes: the geometry keeps their places.
    void placeGhosts(std::vector<Ghost> ghosts);

    // Touches and keys (UITableViewInput.cpp).
    bool moveHighlightBy(int rows);
    void moveHighlightTo(int flat);
    std::optional<NSIndexPath> reorderTargetAtPoint(CGPoint point) const;
    UITableViewCellPart partAtPoint(NSIndexPath indexPath, CGPoint point) const;
    int pageRows() const;
    bool carryKeyPressed(const std::string& key);

    UITableViewStyle style_ = UITableViewStylePlain;
    UITableViewDataSource* dataSource_ = nullptr;
    UITableViewDelegate* delegate_ = nullptr;
    std::shared_ptr<UIView> header_;
    std::shared_ptr<UIView> footer_;
    std::optional<NSIndexPath> selected_;
    std::optional<NSIndexPath> highlighted_;
    std::optional<NSIndexPath> deleteButtonRow_;
    bool allowsSelectionDuringEditing_ = false;
    bool editing_ = false;
    int contentOffset_ = 0;
    long cellRequests_ = 0;

    // The counts, the row height, the gap between sections and the leaving rows' places; the
    // header's and footer's heights are brought up to date by geometry().
    mutable UITableViewGeometry geometry_;
    bool loaded_ = false;      // the counts have been asked for at least once
    bool needsReload_ = true;  // ask for the counts (and every visible row) again
    bool needsLayout_ = true;  // place the rows again
    bool inLayout_ = false;
    // The cells on screen, by the index path the data source knows them by (during a reorder
    // drag that is where the row was, not where it shows).
    std::map<NSIndexPath, std::shared_ptr<UITableViewCell>> visible_;
    std::unordered_map<std::string, std::vector<std::shared_ptr<UITableViewCell>>> reusePool_;
    std::vector<Ghost> ghosts_;
    unsigned long nextGhostId_ = 1;
    std::vector<std::weak_ptr<NSTimer>> timers_;
    std::optional<NSIndexPath> reorderFrom_;
    std::optional<NSIndexPath> reorderTo_;
    Press press_;
};
