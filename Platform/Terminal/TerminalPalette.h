#pragma once

#include <optional>

#include "Platform/UIKit/Canvas.h"

// How many colours the terminal is given, and how a canvas colour becomes one of them.
enum class TerminalColorMode {
    none,        // NO_COLOR, or a terminal without colours: attributes alone carry the meaning
    basic8,      // the eight ANSI colours
    palette256,  // the xterm 256-colour palette
    direct,      // 24-bit colour (a terminal description with direct colour)
};

class TerminalPalette {
  public:
    // `noColor`: NO_COLOR is set to something. `colors`: what the terminal description offers.
    static TerminalColorMode chooseMode(bool noColor, bool hasColors, int colors);

    // The terminal's colour number for a canvas colour; -1 for the terminal's own colour (no
    // colour given, or one that is fully transparent).
    static int colorNumber(TerminalColorMode mode, const std::optional<RGBA>& color);

    // Foreground and background numbers for a cell. When two different colours fall on the same
    // number the text would vanish into its background, so the foreground becomes black or white,
    // whichever stands out.
    struct Pair {
        int foreground = -1;
        int background = -1;
        bool operator==(const Pair&) const = default;
    };
    static Pair pairFor(TerminalColorMode mode, const CellStyle& style);

    static int nearest8(const RGBA& color);
    static int nearest256(const RGBA& color);
    static int direct(const RGBA& color);
};
