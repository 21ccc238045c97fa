/*
 * Checks TerminalPalette and TerminalTheme together. For each colour depth, chooseMode picks a
 * mode, resolve turns a role's drawn attributes into the style shown, and pairFor gives the colour
 * pair written for it. Tables fix the exact pair for each role and depth, and check that reverse
 * video is dropped only where a role gets a background. Further tests check that modes without
 * colour leave styles untouched, that colorsFor's colours meet a WCAG contrast floor, and that
 * cells with colours or a state of their own are left alone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Platform/Terminal/TerminalPalette.h"
#include "Platform/Terminal/TerminalTheme.h"

namespace {

// Maps 0–255 channels to the 0–1 floats RGBA holds, always opaque: 255 gives 1.0f, 0xaf (175)
// gives about 0.686f.
RGBA rgb(int r, int g, int b) {
    return RGBA{r / 255.0f, g / 255.0f, b / 255.0f, 1.0f};
}

// How UIKit draws each role: the attributes that must carry the meaning without colours.
CellStyle drawn(UIStyleRole role) {
    CellStyle style;
    style.role = role;
    switch (role) {
        case UIStyleRole::navigationBar:
            style.reverse = true;
            break;
        case UIStyleRole::barButton:
            style.reverse = true;
            style.bold = true;
            break;
        case UIStyleRole::highlight:
            style.reverse = true;
            break;
        case UIStyleRole::button:
            style.bold = true;
            style.underline = true;
            break;
        case UIStyleRole::figure:
        case UIStyleRole::keyName:
            style.bold = true;
            break;
        // A cell with no role gets no attributes; the banner case in the last test starts from
        // this.
        case UIStyleRole::none:
            break;
    }
    return style;
}

// Every role in drawn's switch except none, for the tests that loop over all roles.
const UIStyleRole kRoles[] = {UIStyleRole::navigationBar, UIStyleRole::barButton,
                              UIStyleRole::highlight,     UIStyleRole::figure,
                              UIStyleRole::button,        UIStyleRole::keyName};

// The three inputs chooseMode takes, with a name that only serves failure messages.
struct Depth {
    const char* name;
    bool noColor;
    bool hasColors;
    int colors;
};

TEST(TerminalTheme, EachDepthGivesEachRoleItsColours) {
    struct Case {
        Depth depth;
        UIStyleRole role;
        TerminalPalette::Pair expected;
    };
    // 1 << 24 is 16777216 colours, a terminal with direct colour.
    const Depth direct{"24-bit", false, true, 1 << 24};
    const Depth p256{"256", false, true, 256};
    const Depth p16{"16", false, true, 16};
    const Depth p8{"8", false, true, 8};
    // Pairs are foreground then background; -1 means no colour is set on that side.
    const Case table[] = {
        // The full theme; 256 colours show the very same colours.
        {direct, UIStyleRole::navigationBar, {0xffffff, 0x005f87}},
        {direct, UIStyleRole::barButton, {0xffd787, 0x005f87}},
        {direct, UIStyleRole::highlight, {8, 0xafd7ff}},  // black, as direct colour writes it
        {direct, UIStyleRole::figure, {0x0087af, -1}},
        {direct, UIStyleRole::button, {0x0087af, -1}},
        {direct, UIStyleRole::keyName, {0xaf5f00, -1}},
        {p256, UIStyleRole::navigationBar, {231, 24}},
        {p256, UIStyleRole::barButton, {222, 24}},
        {p256, UIStyleRole::highlight, {16, 153}},
        {p256, UIStyleRole::figure, {31, -1}},
        {p256, UIStyleRole::button, {31, -1}},
        {p256, UIStyleRole::keyName, {130, -1}},
        // Sixteen colours are taken as eight: themes change the bright eight too freely.
        {p16, UIStyleRole::navigationBar, {7, 4}},
        {p16, UIStyleRole::barButton, {3, 4}},
        {p16, UIStyleRole::highlight, {0, 6}},
        {p16, UIStyleRole::figure, {-1, -1}},
        {p16, UIStyleRole::keyName, {-1, -1}},
        {p8, UIStyleRole::navigationBar, {7, 4}},
        {p8, UIStyleRole::barButton, {3, 4}},
        {p8, UIStyleRole::highlight, {0, 6}},
        {p8, UIStyleRole::figure, {-1, -1}},
        {p8, UIStyleRole::button, {-1, -1}},
        {p8, UIStyleRole::keyName, {-1, -1}},
    };
    for (const Case& c : table) {
        TerminalColorMode mode =
            TerminalPalette::chooseMode(c.depth.noColor, c.depth.hasColors, c.depth.colors);
        CellStyle shown = TerminalTheme::resolve(mode, drawn(c.role));
        EXPECT_EQ(TerminalPalette::pairFor(mode, shown), c.expected)
            << c.depth.name << " role " << static_cast<int>(c.role);
        // A role that takes colours for its reverse video drops the reverse; the other
        // attributes stay.
        bool coloured = c.expected.background >= 0;
        // Worked case: navigationBar in 256 colours expects background 24, so coloured is true and
        // the drawn reverse must be gone. Figure expects background -1, so its reverse stays as
        // drawn (false).
        EXPECT_EQ(shown.reverse, drawn(c.role).reverse && !coloured) << c.depth.name;
        EXPECT_EQ(shown.bold, drawn(c.role).bold) << c.depth.name;
        EXPECT_EQ(shown.underline, drawn(c.role).underline) << c.depth.name;
    }
}

TEST(TerminalTheme, WithoutColoursTheAttributesAloneShow) {
    // NO_COLOR wins over any depth, and 0 or 2 colours are too few. In each case resolve must
    // return the drawn style unchanged and pairFor must give no colours.
    const Depth depths[] = {{"NO_COLOR on 24-bit", true, true, 1 << 24},
                            {"NO_COLOR on 256", true, true, 256},
                            {"monochrome", false, false, 0},
                            {"two colours", false, true, 2}};
    for (const Depth& d : depths) {
        TerminalColorMode mode = TerminalPalette::chooseMode(d.noColor, d.hasColors, d.colors);
        for (UIStyleRole role : kRoles) {
            CellStyle style = drawn(role);
            CellStyle shown = TerminalTheme::resolve(mode, style);
            EXPECT_EQ(shown, style) << d.name << " role " << static_cast<int>(role);
            EXPECT_EQ(TerminalPalette::pairFor(mode, shown), (TerminalPalette::Pair{-1, -1}));
        }
    }
}

// WCAG's contrast ratio of two sRGB colours.
double luminance(const RGBA& c) {
    // sRGB to linear light per channel: values at or below 0.03928 scale linearly, the rest follow
    // the 2.4 power curve.
    auto channel = [](float v) {
        double s = v;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b);
}
double contrast(const RGBA& a, const RGBA& b) {
    double la = luminance(a), lb = luminance(b);
    // Lighter over darker, each plus 0.05: white on black gives 1.05 / 0.05 = 21, the largest
    // ratio; two equal colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(TerminalTheme, ReadableOnDarkAndOnLightBackgrounds) {
    // The eight colours as xterm shows them stand for whatever the terminal's theme makes of
    // them; the other modes give exact colours.
    const RGBA black = rgb(0, 0, 0), white = rgb(255, 255, 255);
    // Only modes with colours; the modes without colours are covered by the test above.
    const TerminalColorMode modes[] = {TerminalColorMode::basic8, TerminalColorMode::palette256,
                                       TerminalColorMode::direct};
    for (TerminalColorMode mode : modes) {
        for (UIStyleRole role : kRoles) {
            TerminalTheme::Colors colors = TerminalTheme::colorsFor(mode, role);
            const std::string what = std::to_string(static_cast<int>(mode)) + "/" +
                                     std::to_string(static_cast<int>(role));
            // A role with its own background must bring a text colour that reaches 4.5:1 against
            // it. A role with only a text colour is tried against both extremes a terminal
            // background can take, pure black and pure white, at 4.0:1.
            if (colors.background) {
                ASSERT_TRUE(colors.foreground)
                    << what << ": a background needs its own text colour";
                EXPECT_GE(contrast(*colors.foreground, *colors.background), 4.5) << what;
            } else if (colors.foreground) {
                // Text on the terminal's own background, dark or light.
                EXPECT_GE(contrast(*colors.foreground, black), 4.0) << what << " on dark";
                EXPECT_GE(contrast(*colors.foreground, white), 4.0) << what << " on light";
            }
        }
    }
}

TEST(TerminalTheme, LeavesAloneWhatHasColoursOrStateOfItsOwn) {
    const RGBA red = rgb(217, 38, 38), whiteText = rgb(255, 255, 255);
    struct Case {
        const char* what;
        CellStyle style;
        CellStyle expected;  // in 256 colours
    };
    // A bar button drawn pressed has its reverse cleared; resolve must then return it unchanged
    // rather than colour it.
    CellStyle pressed = drawn(UIStyleRole::barButton);
    pressed.reverse = false;
    // A highlight that sets both colours keeps them and keeps its reverse too; the theme's
    // highlight colours are not applied.
    CellStyle deleteButton = drawn(UIStyleRole::highlight);
    deleteButton.foreground = whiteText;
    deleteButton.background = red;
    deleteButton.bold = true;
    // A highlight with only a foreground keeps that red, gains the theme's highlight background
    // and drops the reverse, as redMarkShown spells out.
    CellStyle redMark = drawn(UIStyleRole::highlight);
    redMark.foreground = red;
    CellStyle redMarkShown = redMark;
    redMarkShown.reverse = false;
    redMarkShown.background = rgb(0xaf, 0xd7, 0xff);
    CellStyle colouredFigure = drawn(UIStyleRole::figure);
    colouredFigure.foreground = red;
    CellStyle banner;  // the ad banner: white on black, no role
    banner.foreground = whiteText;
    banner.background = rgb(0, 0, 0);
    const Case table[] = {
        {"a pressed bar button shows plain", pressed, pressed},
        {"a Delete button on the keyboard's row keeps its colours", deleteButton, deleteButton},
        {"a red mark on the keyboard's row keeps its red", redMark, redMarkShown},
        {"a figure with a colour of its own keeps it", colouredFigure, colouredFigure},
        {"the ad banner stays black and white", banner, banner},
    };
    for (const Case& c : table) {
        // Every case runs in palette256, and whole styles are compared, colours and attributes
        // alike.
        EXPECT_EQ(TerminalTheme::resolve(TerminalColorMode::palette256, c.style), c.expected)
            << c.what;
    }
}

}  // namespace
