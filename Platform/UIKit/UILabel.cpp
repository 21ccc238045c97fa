#include "Platform/UIKit/UILabel.h"

#include <algorithm>

#include "Platform/UIKit/UIKitInternal.h"
#include "Platform/UIKit/UIText.h"

UILabel::UILabel() = default;

UILabel::UILabel(CGRect frame) : UIView(frame) {}

void UILabel::setText(std::string text) {
    if (text_ != text) {
        text_ = std::move(text);
        setNeedsDisplay();
    }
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
    int maxLines = numberOfLines_ == 0 ? height : std::min(numberOfLines_, height);
    std::vector<std::string> lines;
    if (maxLines <= 1) {
        lines.push_back(UITextTruncated(text_, width));
    } else {
        lines = UITextWrapped(text_, width);
        if (static_cast<int>(lines.size()) > maxLines) {
            // What does not fit ends the last line shown with "…".
            std::string last = lines[maxLines - 1] + " " + lines[maxLines];
            lines.resize(maxLines);
            lines.back() = UITextTruncated(last, width);
        }
    }
    CellStyle style;
    if (textColor_) {
        style.foreground = textColor_->rgba();
    }
    style.bold = bold_;
    style.dim = dim_ || subdued_;
    style.role = role_;
    // A label taller than its text shows it in the middle, as the platform does.
    int top = (height - static_cast<int>(lines.size())) / 2;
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
