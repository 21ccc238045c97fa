/*
 * Writes glyphs into a row-major cell grid and reads rows back as text. drawText splits UTF-8 into
 * clusters and truncates them to maxWidth when one is given. drawClusters places them through put,
 * which keeps each wide character's two cells together.
 */
#include "Platform/UIKit/Canvas.h"

#include "Platform/UIKit/UIText.h"

// Negative sizes clamp to 0, and every cell becomes a default blank, so anything drawn before is
// lost.
void Canvas::resize(int width, int height) {
    width_ = width > 0 ? width : 0;
    height_ = height > 0 ? height : 0;
    cells_.assign(static_cast<size_t>(width_) * height_, CanvasCell{});
}

void Canvas::clear(const CellStyle& style) {
    for (CanvasCell& cell : cells_) {
        cell.glyph.assign(1, ' ');  // keeps the string's storage: no allocation per cell
        cell.width = 1;
        cell.style = style;
    }
}

std::string Canvas::rowText(int y) const {
    std::string row;
    for (int x = 0; x < width_; ++x) {
        row += at(x, y).glyph;
    }
    // Continuation cells add an empty glyph. An all-blank or zero-width row has no non-blank
    // character and comes back empty.
    size_t end = row.find_last_not_of(' ');
    row.erase(end == std::string::npos ? 0 : end + 1);
    return row;
}

std::string Canvas::text() const {
    std::string all;
    for (int y = 0; y < height_; ++y) {
        if (y > 0) {
            all += '\n';
        }
        all += rowText(y);
    }
    return all;
}

namespace {

// Only the glyph and width change; the cell keeps its style.
void blankCell(CanvasCell& cell) {
    cell.glyph = ' ';  // a char, not " ": GCC 12 warns falsely of an overlap (-Wrestrict)
    cell.width = 1;
}

}  // namespace

void Canvas::put(int x, int y, std::string_view glyph, int width, const CellStyle& style,
                 const CanvasRect& clip) {
    if (!contains(x, y) || !clip.contains(x, y)) {
        return;
    }
    // A wide glyph whose right half would fall outside becomes a single blank, so half a character
    // is never drawn.
    if (width == 2 && (!contains(x + 1, y) || !clip.contains(x + 1, y))) {
        glyph = " ";
        width = 1;
    }
    if (width < 1) {
        return;
    }
    // Cut no wide character in half: the halves that would be left lose their glyph.
    CanvasCell& first = at(x, y);
    // With a wide character on cells 4 and 5, a glyph put at 5 blanks cell 4 here; a glyph put at
    // 4 leaves the check below to blank cell 5.
    if (first.width == 0 && x > 0) {
        blankCell(at(x - 1, y));
    }
    int last = x + width - 1;
    CanvasCell& end = at(last, y);
    if (end.width == 2 && contains(last + 1, y)) {
        blankCell(at(last + 1, y));
    }
    // Keeps the cell's old background when the new style has none. A wide glyph's continuation
    // cell gets the same style, an empty glyph and width 0.
    auto place = [&](CanvasCell& cell, std::string_view g, int w) {
        std::optional<RGBA> background = cell.style.background;
        cell.glyph = std::string(g);
        cell.width = static_cast<uint8_t>(w);
        cell.style = style;
        if (!style.background) {
            cell.style.background = background;
        }
    };
    place(first, glyph, width);
    if (width == 2) {
        place(at(x + 1, y), "", 0);
    }
}

int Canvas::drawText(int x, int y, std::string_view text, const CellStyle& style, int maxWidth) {
    return drawText(x, y, text, style, maxWidth, bounds());
}

int Canvas::drawText(int x, int y, std::string_view text, const CellStyle& style, int maxWidth,
                     const CanvasRect& clip) {
    std::vector<UITextCluster> clusters = UITextClusters(text);
    if (maxWidth >= 0) {
        UITextClustersTruncate(clusters, maxWidth);
    }
    return drawClusters(x, y, clusters, style, clip);
}

int Canvas::drawClusters(int x, int y, const std::vector<UITextCluster>& clusters,
                         const CellStyle& style, const CanvasRect& clip) {
    int cx = x;
    for (const UITextCluster& c : clusters) {
        put(cx, y, c.glyph, c.width, style, clip);
        // Advances by each cluster's width even where put drew nothing, so clusters of widths 1, 2
        // and 1 return 4 however the clip cuts them.
        cx += c.width;
    }
    return cx - x;
}
