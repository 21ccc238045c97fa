#pragma once

#include <optional>

#include "Platform/UIKit/UIView.h"

// A layer in front of a table cell that recolours what the cell and its subviews have already
// drawn, leaving the glyphs alone: the selection tints the row's background (fading with the
// overlay's alpha when the row is deselected with animation), the keyboard highlight turns the
// row to reverse video. It takes no touches.
class UITableCellOverlay : public UIView {
  public:
    enum class Kind { selection, keyboardHighlight };
    explicit UITableCellOverlay(Kind kind);

    Kind kind() const { return kind_; }
    // The selection's colour; nothing draws no selection at all (selection style none).
    void setTint(std::optional<RGBA> tint) { tint_ = tint; }
    const std::optional<RGBA>& tint() const { return tint_; }
    // The keyboard highlight draws only while it is on.
    void setOn(bool on) { on_ = on; }
    bool isOn() const { return on_; }
    // Columns from this one on keep their own colours (a Delete button shown on the row);
    // negative: the whole width is recoloured.
    void setKeepsColoursFrom(int column) { keepsColoursFrom_ = column; }

    UIView* hitTest(CGPoint point) override;
    void drawRect(const UIDrawContext& context) override;

  private:
    Kind kind_;
    std::optional<RGBA> tint_;
    bool on_ = false;
    int keepsColoursFrom_ = -1;
};
