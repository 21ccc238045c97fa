#pragma once

#include <optional>

#include "Platform/Terminal/TerminalPalette.h"
#include "Platform/UIKit/Canvas.h"

// The colours the terminal gives to what a cell stands for (its UIStyleRole). Restrained on
// purpose: one blue for the bars, one light blue for the keyboard's row, a blue-green for figures
// and buttons and a brown for key names, each readable on a dark and on a light background
// alike (text with colour of its own lies on the terminal's background, whichever it is; text
// on a colour of ours has its foreground set as well). With fewer colours the theme does less:
// in eight (or sixteen, whose extra eight themes change freely) only the bars and the keyboard's
// row take colours, and without colours the attributes that UIKit gave are all there is.
class TerminalTheme {
  public:
    struct Colors {
        std::optional<RGBA> foreground;
        std::optional<RGBA> background;
    };

    // The colours for `role` in `mode`; nothing where the role keeps the terminal's own.
    static Colors colorsFor(TerminalColorMode mode, UIStyleRole role);

    // The cell's style as the terminal shows it. A role drawn in reverse video (the bars, the
    // keyboard's row) takes its colours in place of the reverse, and only while it is reversed
    // (a pressed button shows plain); a cell with a background of its own (a red Delete button,
    // the ad banner) keeps its colours and attributes untouched; a text role colours only text
    // without a colour of its own.
    static CellStyle resolve(TerminalColorMode mode, const CellStyle& style);
};
