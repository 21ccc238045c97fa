#pragma once

#include <memory>
#include <string>

#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIView.h"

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

// One row of a table. The default style shows textLabel; the subtitle style adds
// detailTextLabel on the line below (dim). The accessory (a checkmark, or a view such as a text
// field) stands at the right; in editing mode the table adds a delete control at the left and a
// reorder control at the right.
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
    void setAccessoryView(std::shared_ptr<UIView> view);
    UITableViewCellSelectionStyle selectionStyle() const { return selectionStyle_; }
    void setSelectionStyle(UITableViewCellSelectionStyle style) { selectionStyle_ = style; }

    bool isSelected() const { return selected_; }
    void setSelected(bool selected, bool animated = false);
    bool isEditing() const { return editing_; }
    virtual void setEditing(bool editing, bool animated = false);
    // Called by the table before a cell comes back from the reuse queue.
    virtual void prepareForReuse() {}

    void layoutSubviews() override;
    void drawRect(const UIDrawContext& context) override;

  private:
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
};
