/*
 * Draws a label's text into terminal cells. Each setter stores one part of the look and marks the
 * view for redraw. drawRect then fits the text into the bounds, either as one truncated line or as
 * word-wrapped lines capped by numberOfLines and height, centres the block vertically and places
 * each line by its alignment. A registration run at start-up lets interface files set the same
 * properties by name.
 */
#include "Platform/UIKit/UILabel.h"

#include <algorithm>
#include <climits>

#include "Platform/UIKit/UIKitInternal.h"
#include "Platform/UIKit/UINibProperties.h"
#include "Platform/UIKit/UIText.h"

UILabel::UILabel() = default;

UILabel::UILabel(CGRect frame) : UIView(frame) {}

// Only setText and setSubdued skip a redraw when the value is unchanged; the other setters always
// mark the view.
void UILabel::setText(std::string text) {
    if (text_ != text) {
        text_ = std::move(text);
        setNeedsDisplay();
    }
}

// The size offered is ignored: the natural size is one row as wide as the whole text, even when
// numberOfLines allows more rows.
CGSize UILabel::sizeThatFits(CGSize /*size*/) const {
    return CGSizeMake(UITextWidth(text_), 1);
}

void UILabel::setTextColor(std::shared_ptr<UIColor> colour) {
    textColor_ = std::move(colour);
    setNeedsDisplay();
}

void UILabel::setTextAlignment(UITextAlignment alignment) {
    textAlignment_ = alignment;
    setNeedsDisplay();
}

void UILabel::setNumberOfLines(int lines) {
    // A negative count is stored as 0, which drawRect reads as "as many lines as the label is
    // high".
    numberOfLines_ = std::max(0, lines);
    setNeedsDisplay();
}

void UILabel::setBold(bool bold) {
    bold_ = bold;
    setNeedsDisplay();
}

void UILabel::setDim(bool dim) {
    dim_ = dim;
    setNeedsDisplay();
}

void UILabel::setSubdued(bool subdued) {
    if (subdued_ != subdued) {
        subdued_ = subdued;
        setNeedsDisplay();
    }
}

void UILabel::setRole(UIStyleRole role) {
    role_ = role;
    setNeedsDisplay();
}

void UILabel::drawRect(const UIDrawContext& context) {
    UIView::drawRect(context);
    int width = UICellCoordinate(bounds().size.width);
    int height = UICellCoordinate(bounds().size.height);
    if (width <= 0 || height <= 0 || text_.empty()) {
        return;
    }
    // For example, numberOfLines 0 on a height of 3 allows 3 lines, and numberOfLines 5 on a
    // height of 2 allows 2.
    int maxLines = numberOfLines_ == 0 ? height : std::min(numberOfLines_, height);
    std::vector<std::string> lines;
    if (maxLines <= 1) {
        lines.push_back(UITextTruncated(text_, width));
    } else {
        lines = UITextWrapped(text_, width);
        if (static_cast<int>(lines.size()) > maxLines) {
            // What does not fit ends the last line shown with "…".
            std::string last = lines[maxLines - 1] + " " + lines[maxLines];
            // Joining the first hidden line to the last shown one hands the truncation a text that
            // goes on past what is shown.
            lines.resize(maxLines);
            lines.back() = UITextTruncated(last, width);
        }
    }
    CellStyle style;
    if (textColor_) {
        style.foreground = textColor_->rgba();
    }
    style.bold = bold_;
    // Subdued forces dim on without touching dim_, so clearing subdued brings back the label's own
    // dim setting.
    style.dim = dim_ || subdued_;
    style.role = role_;
    // A label taller than its text shows it in the middle, as the platform does.
    int top = (height - static_cast<int>(lines.size())) / 2;
    // maxLines never exceeds height, so the lines never outnumber the rows and top is never
    // negative; for example, 2 lines in a height of 5 start at row 1.
    for (size_t i = 0; i < lines.size(); ++i) {
        int lineWidth = UITextWidth(lines[i]);
        int x = 0;
        if (textAlignment_ == UITextAlignmentCenter) {
            x = (width - lineWidth) / 2;
        } else if (textAlignment_ == UITextAlignmentRight) {
            x = width - lineWidth;
        }
        context.drawText(x, top + static_cast<int>(i), lines[i], style, width - x);
    }
}

// What interface files may set on a label.
namespace {
// The names an interface file may write for textAlignment and role, each with the value its setter
// receives.
const std::map<std::string, int> kTextAlignment = {{"left", UITextAlignmentLeft},
                                                   {"center", UITextAlignmentCenter},
                                                   {"right", UITextAlignmentRight}};
const std::map<std::string, int> kLabelRole = {{"plain", static_cast<int>(UIStyleRole::none)},
                                               {"figure", static_cast<int>(UIStyleRole::figure)}};
// The registration runs while this file's globals are set up at start-up; the bool only keeps its
// result so the call happens.
const bool kNibProperties = UIRegisterNibProperties<UILabel>({
    {"text", [](UILabel& label, const UINibValue& v) { label.setText(v.text()); }},
    {"textColor", [](UILabel& label, const UINibValue& v) { label.setTextColor(v.colour()); }},
    {"textAlignment",
     [](UILabel& label, const UINibValue& v) {
         label.setTextAlignment(static_cast<UITextAlignment>(v.named(kTextAlignment)));
     }},
    {"bold", [](UILabel& label, const UINibValue& v) { label.setBold(v.boolean()); }},
    {"dim", [](UILabel& label, const UINibValue& v) { label.setDim(v.boolean()); }},
    {"role",
     [](UILabel& label, const UINibValue& v) {
         label.setRole(static_cast<UIStyleRole>(v.named(kLabelRole)));
     }},
    {"numberOfLines",
     [](UILabel& label, const UINibValue& v) { label.setNumberOfLines(v.integer(0, INT_MAX)); }},
});
}  // namespace
