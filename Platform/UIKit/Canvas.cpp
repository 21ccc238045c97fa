#include "Platform/UIKit/Canvas.h"

void Canvas::resize(int width, int height) {
    width_ = width > 0 ? width : 0;
    height_ = height > 0 ? height : 0;
    cells_.assign(static_cast<size_t>(width_) * height_, CanvasCell{});
}

void Canvas::clear(const CellStyle& style) {
    for (CanvasCell& cell : cells_) {
        cell = CanvasCell{};
        cell.style = style;
    }
}

std::string Canvas::rowText(int y) const {
    std::string row;
    for (int x = 0; x < width_; ++x) {
        row += at(x, y).glyph;
    }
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
