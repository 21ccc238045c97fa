/*
 * Gives each UIStyleRole its theme colours for the terminal's colour mode and folds them into a
 * cell's style. colorsFor picks the colours by mode and role. resolve then decides whether those
 * colours replace reverse video, fill in a missing foreground, or stay out. palette256 and direct
 * share one table, basic8 colours only the reversed roles, and none colours nothing.
 */
#include "Platform/Terminal/TerminalTheme.h"

namespace {

// Scales 0–255 components to RGBA's 0.0–1.0 range at full opacity: 255 gives 1.0, 0 gives 0.0.
constexpr RGBA rgb(int r, int g, int b) {
    return RGBA{static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f,
                static_cast<float>(b) / 255.0f, 1.0f};
}

// Every colour of the full theme lies on the 256-colour cube, so that 256 colours show exactly
// what 24-bit colour shows.
constexpr RGBA kBarBlue = rgb(0x00, 0x5f, 0x87);    // 24
constexpr RGBA kBarText = rgb(0xff, 0xff, 0xff);    // 231
constexpr RGBA kBarButton = rgb(0xff, 0xd7, 0x87);  // 222
constexpr RGBA kRowBlue = rgb(0xaf, 0xd7, 0xff);    // 153
constexpr RGBA kRowText = rgb(0x00, 0x00, 0x00);    // 16
constexpr RGBA kAccent = rgb(0x00, 0x87, 0xaf);     // 31
constexpr RGBA kKeyName = rgb(0xaf, 0x5f, 0x00);    // 130

// The eight ANSI colours, as RGBA values that fall on them.
constexpr RGBA kAnsiBlack = rgb(0, 0, 0);
constexpr RGBA kAnsiYellow = rgb(205, 205, 0);
constexpr RGBA kAnsiBlue = rgb(0, 0, 238);
constexpr RGBA kAnsiCyan = rgb(0, 205, 205);
constexpr RGBA kAnsiWhite = rgb(229, 229, 229);

// Roles whose theme colours stand in for reverse video in resolve, rather than only colouring
// text.
bool shownReversed(UIStyleRole role) {
    return role == UIStyleRole::navigationBar || role == UIStyleRole::barButton ||
           role == UIStyleRole::highlight;
}

}  // namespace

TerminalTheme::Colors TerminalTheme::colorsFor(TerminalColorMode mode, UIStyleRole role) {
    switch (mode) {
        case TerminalColorMode::none:
            return {};
        case TerminalColorMode::basic8:
            switch (role) {
                case UIStyleRole::navigationBar:
                    return {kAnsiWhite, kAnsiBlue};
                case UIStyleRole::barButton:
                    return {kAnsiYellow, kAnsiBlue};
                case UIStyleRole::highlight:
                    return {kAnsiBlack, kAnsiCyan};
                default:
                    return {};
            }
        case TerminalColorMode::palette256:
        case TerminalColorMode::direct:
            switch (role) {
                case UIStyleRole::navigationBar:
                    return {kBarText, kBarBlue};
                case UIStyleRole::barButton:
                    return {kBarButton, kBarBlue};
                case UIStyleRole::highlight:
                    return {kRowText, kRowBlue};
                case UIStyleRole::figure:
                case UIStyleRole::button:
                    return {kAccent, std::nullopt};
                case UIStyleRole::keyName:
                    return {kKeyName, std::nullopt};
                case UIStyleRole::none:
                    return {};
            }
    }
    // Reached only for a mode or role value outside the listed enumerators, since every case above
    // returns.
    return {};
}

CellStyle TerminalTheme::resolve(TerminalColorMode mode, const CellStyle& style) {
    const Colors colors = colorsFor(mode, style.role);
    // No theme colours for this mode and role, as in mode none or a text role under basic8, so the
    // style is shown as given.
    if (!colors.foreground && !colors.background) {
        return style;
    }
    CellStyle shown = style;
    if (shownReversed(style.role)) {
        // A reversed role that is not reversed, or that has its own background, stays as it is. A
        // reversed navigationBar cell with no background in palette256 drops reverse and takes the
        // bar blue, plus the bar text colour if it had no foreground.
        if (!style.reverse || style.background) {
            return style;
        }
        shown.reverse = false;
        shown.background = colors.background;
        if (!style.foreground) {
            shown.foreground = colors.foreground;
        }
        return shown;
    }
    // Only text with no colour of its own, and not in reverse video, takes the role's colour.
    if (!style.foreground && !style.reverse) {
        shown.foreground = colors.foreground;
    }
    return shown;
}
