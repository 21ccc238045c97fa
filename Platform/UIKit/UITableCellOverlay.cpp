/*
 * Recolours cells that a table row has already drawn, without touching their glyphs. drawRect
 * intersects the overlay's bounds (cut short at keepsColoursFrom_ when that is set), the clip and
 * the canvas, then changes each cell's style in that area. A keyboard highlight sets reverse video
 * and the highlight role. A selection blends its tint into the background with blendOver.
 */
#include "Platform/UIKit/UITableCellOverlay.h"

#include <algorithm>
#include <cmath>

#include "Platform/UIKit/UIKitInternal.h"

namespace {

// The terminal's own background is unknown here; a tint over it is drawn as the tint itself
// with the overlay's opacity, which the screen blends.
RGBA blendOver(const RGBA& top, float alpha, const std::optional<RGBA>& below) {
    // With no background below, the tint keeps its colour and only its alpha is scaled, e.g. alpha
    // 0.8 at overlay alpha 0.5 gives 0.4.
    if (!below) {
        return RGBA{top.r, top.g, top.b, top.a * alpha};
    }
    // Linear blend: tint (1,0,0,1) at overlay alpha 0.25 over (0,0,1,1) gives (0.25,0,0.75,1), and
    // the result stays at least as opaque as the background.
    float a = std::clamp(top.a * alpha, 0.0f, 1.0f);
    return RGBA{top.r * a + below->r * (1 - a), top.g * a + below->g * (1 - a),
                top.b * a + below->b * (1 - a), std::max(below->a, a)};
}

}  // namespace

UITableCellOverlay::UITableCellOverlay(Kind kind) : kind_(kind) {
    setUserInteractionEnabled(false);
}

UIView* UITableCellOverlay::hitTest(CGPoint /*point*/) {
    return nullptr;
}

void UITableCellOverlay::drawRect(const UIDrawContext& context) {
    // A highlight that is off, or a selection whose tint is nothing, draws nothing.
    if (kind_ == Kind::keyboardHighlight ? !on_ : !tint_) {
        return;
    }
    const CGRect own = bounds();
    int x0 = std::max(context.originX, context.clip.x);
    int y0 = std::max(context.originY, context.clip.y);
    int ownWidth = UICellCoordinate(own.size.width);
    // Cuts the width at that column, so with width 40 and column 32 only columns 0 to 31 from the
    // origin change.
    if (keepsColoursFrom_ >= 0) {
        ownWidth = std::min(ownWidth, keepsColoursFrom_);
    }
    int x1 = std::min(context.originX + ownWidth, context.clip.x + context.clip.width);
    int y1 = std::min(context.originY + UICellCoordinate(own.size.height),
                      context.clip.y + context.clip.height);
    // The area is also kept on the canvas, so a view partly off screen never indexes outside it.
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, context.canvas.width());
    y1 = std::min(y1, context.canvas.height());
    const auto alpha = static_cast<float>(context.alpha);
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            CellStyle& style = context.canvas.at(x, y).style;
            if (kind_ == Kind::keyboardHighlight) {
                style.reverse = true;
                style.role = UIStyleRole::highlight;
                continue;
            }
            style.background = blendOver(*tint_, alpha, style.background);
            // Below half opacity, as a deselection fades, the text keeps the colour the cell gave
            // it.
            if (alpha >= 0.5f) {
                style.foreground = RGBA{1.0f, 1.0f, 1.0f, 1.0f};
            }
        }
    }
}
