#pragma once

#include <memory>
#include <string>

#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIView.h"

class UITableCellOverlay;

enum UITableViewCellStyle {
    UITableViewCellStyleDefault = 0,
    UITableViewCellStyleValue1 = 1,
    UITableViewCellStyleValue2 = 2,
    UITableViewCellStyleSubtitle = 3,
};
enum UITableViewCellSelectionStyle {
    UITableViewCellSelectionStyleNone = 0,
    UITableViewCellSelectionStyleBlue = 1,
    UITableViewCellSelectionStyleGray = 2,
};
enum UITableViewCellAccessoryType {
    UITableViewCellAccessoryNone = 0,
    UITableViewCellAccessoryDisclosureIndicator = 1,
    UITableViewCellAccessoryDetailDisclosureButton = 2,
    UITableViewCellAccessoryCheckmark = 3,
};
enum UITableViewCellEditingStyle {
    UITableViewCellEditingStyleNone = 0,
    UITableViewCellEditingStyleDelete = 1,
    UITableViewCellEditingStyleInsert = 2,
};

// Where a point of a cell falls: what a touch there means to the table.
enum class UITableViewCellPart { content, deleteControl, deleteButton, reorderControl };

// One row of a table. The default style shows textLabel; the subtitle style adds
// detailTextLabel on the line below (dim). The accessory (a checkmark, or a view such as a text
// field) stands at the right; in editing mode the table adds a delete control at the left and a
// reorder control at the right.
//
// Terminal layout of a row `width` cells wide: the controls stand on the row's middle line.
//   normal:   " text…                      ✓ "   (text from column 1, checkmark at width-2)
//   bought:   " text ····················· ✓ "   (dots lead from the text to the checkmark)
//   editing:  "⊖  text…                  ✓ ≡ "   (delete control at 0, reorder control at width-2)
//   Delete:   " text…               ✓ Delete "   (the button fills the last 8 columns, all lines)
// With an accessory view, textLabel keeps the width of its text and the view takes the rest.
class UITableViewCell : public UIView {
  public:
    // initWithStyle:reuseIdentifier:
    UITableViewCell(UITableViewCellStyle style, std::string reuseIdentifier);
    // initWithFrame:reuseIdentifier: — the default style.
    UITableViewCell(CGRect frame, std::string reuseIdentifier);

    UITableViewCellStyle style() const { return style_; }
    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    std::shared_ptr<UIView> contentView() const { return contentView_; }
    std::shared_ptr<UILabel> textLabel() const { return textLabel_; }
    // Nothing for the default style.
    std::shared_ptr<UILabel> detailTextLabel() const { return detailTextLabel_; }

    UITableViewCellAccessoryType accessoryType() const { return accessoryType_; }
    void setAccessoryType(UITableViewCellAccessoryType type);
    std::shared_ptr<UIView> accessoryView() const { return accessoryView_; }
    // False, and nothing changes, for a view that is the cell or one it is inside.
    bool setAccessoryView(std::shared_ptr<UIView> view);
    UITableViewCellSelectionStyle selectionStyle() const { return selectionStyle_; }
    void setSelectionStyle(UITableViewCellSelectionStyle style) { selectionStyle_ = style; }

    bool isSelected() const { return selected_; }
    void setSelected(bool selected, bool animated = false);
    bool isEditing() const { return editing_; }
    virtual void setEditing(bool editing, bool animated = false);
    // Called by the table before a cell comes back from the reuse queue.
    virtual void prepareForReuse() {}

    // What the table shows on the row besides the cell's own content. The controls show only in
    // editing mode; the Delete button in either mode.
    bool showsDeleteControl() const { return showsDeleteControl_; }
    void setShowsDeleteControl(bool shows);
    bool showsReorderControl() const { return showsReorderControl_; }
    void setShowsReorderControl(bool shows);
    bool showsDeleteButton() const { return showsDeleteButton_; }
    void setShowsDeleteButton(bool shows);
    // The keyboard highlight (reverse video over the whole row), distinct from the selection.
    bool isKeyboardHighlighted() const { return keyboardHighlighted_; }
    void setKeyboardHighlighted(bool highlighted);
    // What a touch at a point of the cell (its own coordinates) lands on.
    UITableViewCellPart partAtPoint(CGPoint point) const;

    static constexpr int deleteControlWidth = 2;
    static constexpr int deleteButtonWidth = 8;  // " Delete "

    void layoutSubviews() override;
    void drawRect(const UIDrawContext& context) override;

  private:
    struct Columns {
        int contentX = 0;        // where the content view starts
        int contentRight = 0;    // where it ends (exclusive)
        int accessoryX = -1;     // the checkmark's column, or -1
        int reorderX = -1;       // the reorder control's column, or -1
        int deleteButtonX = -1;  // the Delete button's first column, or -1
    };
    Columns columns() const;
    // Dots from the end of the text on the checkmark's line to the mark, so that the eye ties
    // a bought row's mark to its name however wide the row, and on a terminal without dim.
    void drawLeader(const UIDrawContext& context, int line, const Columns& c) const;
    static constexpr int kLeaderMinimum = 3;
    bool ownsAccessoryView() const;
    void keepOverlaysInFront();
    void makeSubviews();
    UITableViewCellStyle style_;
    std::string reuseIdentifier_;
    std::shared_ptr<UIView> contentView_;
    std::shared_ptr<UILabel> textLabel_;
    std::shared_ptr<UILabel> detailTextLabel_;
    UITableViewCellAccessoryType accessoryType_ = UITableViewCellAccessoryNone;
    std::shared_ptr<UIView> accessoryView_;
    UITableViewCellSelectionStyle selectionStyle_ = UITableViewCellSelectionStyleBlue;
    bool selected_ = false;
    bool editing_ = false;
    bool showsDeleteControl_ = false;
    bool showsReorderControl_ = false;
    bool showsDeleteButton_ = false;
    bool keyboardHighlighted_ = false;
    std::shared_ptr<UITableCellOverlay> selectionOverlay_;
    std::shared_ptr<UITableCellOverlay> highlightOverlay_;
};
