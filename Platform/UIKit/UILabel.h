#pragma once

#include <string>

#include "Platform/UIKit/UIView.h"

enum UITextAlignment {
    UITextAlignmentLeft = 0,
    UITextAlignmentCenter = 1,
    UITextAlignmentRight = 2
};

// One line of text (or as many lines as the label is high, broken at words when numberOfLines
// is 0); a text too wide ends with "…".
class UILabel : public UIView {
  public:
    UILabel();
    explicit UILabel(CGRect frame);

    const std::string& text() const { return text_; }
    void setText(std::string text);
    std::shared_ptr<UIColor> textColor() const { return textColor_; }
    void setTextColor(std::shared_ptr<UIColor> colour);
    UITextAlignment textAlignment() const { return textAlignment_; }
    void setTextAlignment(UITextAlignment alignment);
    int numberOfLines() const { return numberOfLines_; }
    void setNumberOfLines(int lines);
    // How the terminal marks the text, where colour alone would not.
    bool isBold() const { return bold_; }
    void setBold(bool bold);
    bool isDim() const { return dim_; }
    void setDim(bool dim);
    // Drawn dimmed whatever isDim() says: the cell of a row marked done (a checkmark) fades its
    // texts this way, and gives them back their own look when the mark goes.
    bool isSubdued() const { return subdued_; }
    void setSubdued(bool subdued);
    // What the text stands for, for a screen that colours by meaning.
    UIStyleRole role() const { return role_; }
    void setRole(UIStyleRole role);

    // One line: the width of the whole text in cells and a height of one.
    CGSize sizeThatFits(CGSize size) const override;
    void drawRect(const UIDrawContext& context) override;

  private:
    std::string text_;
    std::shared_ptr<UIColor> textColor_;
    UITextAlignment textAlignment_ = UITextAlignmentLeft;
    int numberOfLines_ = 1;
    bool bold_ = false;
    bool dim_ = false;
    bool subdued_ = false;
    UIStyleRole role_ = UIStyleRole::none;
};
