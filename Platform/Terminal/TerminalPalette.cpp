#include "Platform/Terminal/TerminalPalette.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

struct Rgb {
    int r, g, b;
};

Rgb toRgb(const RGBA& c) {
    auto channel = [](float v) {
        if (!(v > 0.0f)) {  // also NaN
            return 0;
        }
        return v >= 1.0f ? 255 : static_cast<int>(std::lround(v * 255.0f));
    };
    return {channel(c.r), channel(c.g), channel(c.b)};
}

// Squared distance weighted roughly as the eye sees it (red-mean approximation).
long distance(const Rgb& a, const Rgb& b) {
    long rmean = (a.r + b.r) / 2;
    long dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
    return (((512 + rmean) * dr * dr) >> 8) + 4 * dg * dg + (((767 - rmean) * db * db) >> 8);
}

// The eight ANSI colours as xterm shows them by default.
constexpr std::array<Rgb, 8> kBasic = {{{0, 0, 0},
                                        {205, 0, 0},
                                        {0, 205, 0},
                                        {205, 205, 0},
                                        {0, 0, 238},
                                        {205, 0, 205},
                                        {0, 205, 205},
                                        {229, 229, 229}}};

constexpr std::array<int, 6> kCubeLevels = {0, 95, 135, 175, 215, 255};

Rgb rgb256(int n) {
    if (n < 16) {
        return n < 8 ? kBasic[n] : Rgb{127, 127, 127};
    }
    if (n < 232) {
        int i = n - 16;
        return {kCubeLevels[i / 36], kCubeLevels[(i / 6) % 6], kCubeLevels[i % 6]};
    }
    int level = 8 + (n - 232) * 10;
    return {level, level, level};
}

bool isLight(const Rgb& c) {
    return 299 * c.r + 587 * c.g + 114 * c.b >= 128000;
}

}  // namespace

TerminalColorMode TerminalPalette::chooseMode(bool noColor, bool hasColors, int colors) {
    if (noColor || !hasColors) {
        return TerminalColorMode::none;
    }
    if (colors >= (1 << 24)) {
        return TerminalColorMode::direct;
    }
    if (colors >= 256) {
        return TerminalColorMode::palette256;
    }
    if (colors >= 8) {
        return TerminalColorMode::basic8;
    }
    return TerminalColorMode::none;
}

int TerminalPalette::nearest8(const RGBA& color) {
    Rgb c = toRgb(color);
    // Greys have no hue to keep: of eight colours only black and white (light grey) stand for
    // them, where the distance alone would pick a colour for a middle grey.
    int high = std::max({c.r, c.g, c.b}), low = std::min({c.r, c.g, c.b});
    if (high - low < 32) {
        return (c.r + c.g + c.b) / 3 >= 96 ? 7 : 0;
    }
    int best = 0;
    for (int i = 1; i < 8; ++i) {
        if (distance(c, kBasic[i]) < distance(c, kBasic[best])) {
            best = i;
        }
    }
    return best;
}

int TerminalPalette::nearest256(const RGBA& color) {
    // The sixteen system colours are left out: themes change them, while the cube and the grey
    // ramp look the same everywhere.
    Rgb c = toRgb(color);
    auto level = [](int v) {
        int best = 0;
        for (int i = 1; i < 6; ++i) {
            if (std::abs(v - kCubeLevels[i]) < std::abs(v - kCubeLevels[best])) {
                best = i;
            }
        }
        return best;
    };
    int cube = 16 + 36 * level(c.r) + 6 * level(c.g) + level(c.b);
    int average = (c.r + c.g + c.b) / 3;
    int grey = 232 + std::clamp((average - 8 + 5) / 10, 0, 23);
    return distance(c, rgb256(grey)) < distance(c, rgb256(cube)) ? grey : cube;
}

int TerminalPalette::direct(const RGBA& color) {
    Rgb c = toRgb(color);
    int value = (c.r << 16) | (c.g << 8) | c.b;
    // Direct-colour terminal descriptions take the numbers below 8 as the ANSI colours; the
    // nearly black colours that they would stand for become the darkest blue step instead.
    return value < 8 ? 8 : value;
}

int TerminalPalette::colorNumber(TerminalColorMode mode, const std::optional<RGBA>& color) {
    if (!color || !(color->a >= 0.01f)) {
        return -1;
    }
    switch (mode) {
        case TerminalColorMode::none:
            return -1;
        case TerminalColorMode::basic8:
            return nearest8(*color);
        case TerminalColorMode::palette256:
            return nearest256(*color);
        case TerminalColorMode::direct:
            return direct(*color);
    }
    return -1;
}

TerminalPalette::Pair TerminalPalette::pairFor(TerminalColorMode mode, const CellStyle& style) {
    Pair pair{colorNumber(mode, style.foreground), colorNumber(mode, style.background)};
    if (pair.foreground >= 0 && pair.foreground == pair.background &&
        distance(toRgb(*style.foreground), toRgb(*style.background)) != 0) {
        bool lightBackground = isLight(toRgb(*style.background));
        switch (mode) {
            case TerminalColorMode::basic8:
                pair.foreground = lightBackground ? 0 : 7;
                break;
            case TerminalColorMode::palette256:
                pair.foreground = lightBackground ? 16 : 231;
                break;
            default:
                break;
        }
    }
    return pair;
}
