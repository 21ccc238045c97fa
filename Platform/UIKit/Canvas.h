#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/UIKit/UIText.h"

// A colour with alpha, each component from 0.0 to 1.0.
struct RGBA {
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 1.0f;
    bool operator==(const RGBA&) const = default;
};

// What a cell stands for, beyond its attributes: a screen with colours gives each role its
// colours, while the attributes alone still carry the meaning on one without.
enum class UIStyleRole : uint8_t {
    none,
    navigationBar,  // the bar and its title
    barButton,      // a button in a bar (navigation bar, toolbar)
    figure,         // a figure the screen is about (totals)
    button,         // a button among the content
    keyName,        // a key's name in the hints and the help
    highlight,      // the row the keyboard is on
};

struct CellStyle {
    std::optional<RGBA> foreground;  // nothing: the terminal's own colour
    std::optional<RGBA> background;
    bool bold = false;
    bool dim = false;
    bool reverse = false;
    bool underline = false;
    UIStyleRole role = UIStyleRole::none;
    bool operator==(const CellStyle&) const = default;
};

// One terminal cell. A wide character fills its own cell with width 2 and leaves the cell to its
// right with an empty glyph and width 0. Glyphs never hold control characters: drawing replaces
// them before they reach the canvas.
struct CanvasCell {
    std::string glyph = " ";
    uint8_t width = 1;
    CellStyle style;
    bool operator==(const CanvasCell&) const = default;
};

// A rectangle of cells: x, y, width, height.
struct CanvasRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool contains(int px, int py) const {
        return px >= x && py >= y && px < x + width && py < y + height;
    }
    bool operator==(const CanvasRect&) const = default;
};

// The grid that every view draws into and that a screen shows: the terminal's, or the headless
// one that tests read as text.
class Canvas {
  public:
    Canvas() = default;
    Canvas(int width, int height) { resize(width, height); }

    void resize(int width, int height);
    int width() const { return width_; }
    int height() const { return height_; }

    CanvasCell& at(int x, int y) { return cells_[static_cast<size_t>(y) * width_ + x]; }
    const CanvasCell& at(int x, int y) const { return cells_[static_cast<size_t>(y) * width_ + x]; }
    bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }

    void clear(const CellStyle& style = {});

    // One row as text (continuation cells of wide characters add nothing), without trailing
    // blanks; text() joins all rows with "\n".
    std::string rowText(int y) const;
    std::string text() const;

    // Puts one glyph of width 1 or 2 at (x, y), keeping wide characters whole: a wide character
    // that it overwrites in part is blanked, and a wide glyph that would leave the clip or the
    // canvas is drawn as a blank. `glyph` must already be free of control characters. A style
    // without a background keeps the background the cell had, so text lies on what is under it.
    void put(int x, int y, std::string_view glyph, int width, const CellStyle& style,
             const CanvasRect& clip);

    // Draws UTF-8 text from (x, y) on one row, within `clip` and at most `maxWidth` cells
    // (negative: no limit but the clip, which cuts the text without "…"), control characters
    // replaced; a text that does not fit in `maxWidth` ends with "…". Returns the cells the text
    // takes, clipped or not.
    int drawText(int x, int y, std::string_view text, const CellStyle& style, int maxWidth = -1);
    int drawText(int x, int y, std::string_view text, const CellStyle& style, int maxWidth,
                 const CanvasRect& clip);

    // Clusters already made (see UIText.h) from (x, y) on one row, within `clip`. Returns the
    // cells they take.
    int drawClusters(int x, int y, const std::vector<UITextCluster>& clusters,
                     const CellStyle& style, const CanvasRect& clip);

    CanvasRect bounds() const { return CanvasRect{0, 0, width_, height_}; }

    bool operator==(const Canvas&) const = default;

  private:
    int width_ = 0;
    int height_ = 0;
    std::vector<CanvasCell> cells_;
};
