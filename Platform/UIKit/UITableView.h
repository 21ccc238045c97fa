#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Platform/UIKit/NSIndexPath.h"
#include "Platform/UIKit/UITableViewCell.h"
#include "Platform/UIKit/UIView.h"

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
class UITableView : public UIView {
  public:
    UITableView();
    UITableView(CGRect frame, UITableViewStyle style);

    UITableViewStyle style() const { return style_; }
    // Not owned: the data source and the delegate outlive the table's use of them.
    UITableViewDataSource* dataSource() const { return dataSource_; }
    void setDataSource(UITableViewDataSource* dataSource);
    UITableViewDelegate* delegate() const { return delegate_; }
    void setDelegate(UITableViewDelegate* delegate) { delegate_ = delegate; }

    int rowHeight() const { return rowHeight_; }
    void setRowHeight(int cells);
    std::shared_ptr<UIView> tableHeaderView() const { return header_; }
    void setTableHeaderView(std::shared_ptr<UIView> view);
    std::shared_ptr<UIView> tableFooterView() const { return footer_; }
    void setTableFooterView(std::shared_ptr<UIView> view);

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

    void setFrame(CGRect frame) override;
    void layoutSubviews() override;
    void drawRect(const UIDrawContext& context) override;
    bool touchDown(CGPoint point) override;
    void touchMove(CGPoint point) override;
    void touchUp(CGPoint point) override;
    bool scrollWheel(int delta) override;
    bool keyPressed(const std::string& key) override;
    void collectKeyHints(std::vector<UIKeyHint>& hints) const override;

  private:
    UITableViewStyle style_ = UITableViewStylePlain;
    UITableViewDataSource* dataSource_ = nullptr;
    UITableViewDelegate* delegate_ = nullptr;
    int rowHeight_ = 1;
    std::shared_ptr<UIView> header_;
    std::shared_ptr<UIView> footer_;
    std::optional<NSIndexPath> selected_;
    std::optional<NSIndexPath> highlighted_;
    std::optional<NSIndexPath> deleteButtonRow_;
    bool allowsSelectionDuringEditing_ = false;
    bool editing_ = false;
    int contentOffset_ = 0;
    long cellRequests_ = 0;
};
