/*
 * Checks the terminal colour layer and glyph cleaning. One part turns RGBA colours into numbers
 * for each colour mode, falling back to -1 for no colour and keeping text readable against its
 * background. Another tests a fixed-size pool of colour pairs, driven through a recording callback
 * in place of the terminal's own definition call. The glyph tests fix LC_CTYPE to C.UTF-8 for each
 * test and restore it afterwards, because how a glyph's text is decoded depends on the locale.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <map>
#include <set>

#include "Platform/Terminal/TerminalColorPairs.h"
#include "Platform/Terminal/TerminalGlyph.h"
#include "Platform/Terminal/TerminalPalette.h"

namespace {

// Scales 0–255 channels to the 0–1 floats that RGBA holds, for example 128 becomes about 0.502.
RGBA rgb(int r, int g, int b, float a = 1.0f) {
    return RGBA{r / 255.0f, g / 255.0f, b / 255.0f, a};
}

TEST(TerminalPalette, ModeFollowsNoColorAndTheTerminal) {
    struct Case {
        bool noColor;
        bool hasColors;
        int colors;
        TerminalColorMode expected;
    };
    // A noColor setting wins over any colour count. Below 8 colours there is no colour; 8, 16 and
    // 88 give the basic eight; 256 gives the palette; 1<<24 gives direct colour.
    const Case table[] = {
        {true, true, 1 << 24, TerminalColorMode::none},
        {true, true, 256, TerminalColorMode::none},
        {false, false, 0, TerminalColorMode::none},
        {false, true, 2, TerminalColorMode::none},
        {false, true, 8, TerminalColorMode::basic8},
        {false, true, 16, TerminalColorMode::basic8},
        {false, true, 88, TerminalColorMode::basic8},
        {false, true, 256, TerminalColorMode::palette256},
        {false, true, 1 << 24, TerminalColorMode::direct},
    };
    for (const Case& c : table) {
        EXPECT_EQ(TerminalPalette::chooseMode(c.noColor, c.hasColors, c.colors), c.expected)
            << c.noColor << " " << c.hasColors << " " << c.colors;
    }
}

TEST(TerminalPalette, NearestColours) {
    struct Case {
        RGBA color;
        int basic8;
        int palette256;
    };
    // Basic indices follow the ANSI order (0 black, 1 red, 2 green, 3 yellow, 4 blue, 5 magenta, 6
    // cyan, 7 white). Palette entries 16–231 are the 6×6×6 cube, 16 + 36r + 6g + b. For example,
    // (95,135,175) sits at levels 1,2,3, giving 16+36+12+3 = 67. Mid greys map to the grey ramp
    // instead, so 128 gives 244.
    const Case table[] = {
        {rgb(0, 0, 0), 0, 16},        {rgb(255, 255, 255), 7, 231}, {rgb(255, 0, 0), 1, 196},
        {rgb(0, 255, 0), 2, 46},      {rgb(0, 0, 255), 4, 21},      {rgb(255, 255, 0), 3, 226},
        {rgb(0, 255, 255), 6, 51},    {rgb(255, 0, 255), 5, 201},   {rgb(128, 128, 128), 7, 244},
        {rgb(200, 200, 200), 7, 251}, {rgb(180, 20, 20), 1, 124},   {rgb(0, 122, 255), 6, 33},
        {rgb(95, 135, 175), 6, 67},
    };
    for (const Case& c : table) {
        EXPECT_EQ(TerminalPalette::nearest8(c.color), c.basic8)
            << c.color.r << "," << c.color.g << "," << c.color.b;
        EXPECT_EQ(TerminalPalette::nearest256(c.color), c.palette256)
            << c.color.r << "," << c.color.g << "," << c.color.b;
    }
    // Direct colour packs the channels as 0xRRGGBB.
    EXPECT_EQ(TerminalPalette::direct(rgb(0x12, 0x34, 0x56)), 0x123456);
    EXPECT_EQ(TerminalPalette::direct(rgb(255, 255, 255)), 0xffffff);
    // Numbers below 8 mean the ANSI colours to a direct-colour terminal.
    EXPECT_EQ(TerminalPalette::direct(rgb(0, 0, 0)), 8);
    // 0x000005 would be 5, also below 8, and comes out as 8 as well.
    EXPECT_EQ(TerminalPalette::direct(rgb(0, 0, 5)), 8);
    // Out-of-range and NaN components are clamped, never wrap.
    EXPECT_EQ(TerminalPalette::direct(RGBA{2.0f, -1.0f, std::nanf(""), 1.0f}), 0xff0000);
}

// -1 means no colour. That is the result for a missing colour, for a fully transparent one, and in
// mode none. Half alpha still counts as the colour.
TEST(TerminalPalette, NoColourTransparencyAndModeNone) {
    EXPECT_EQ(TerminalPalette::colorNumber(TerminalColorMode::palette256, std::nullopt), -1);
    EXPECT_EQ(TerminalPalette::colorNumber(TerminalColorMode::palette256, rgb(255, 0, 0, 0.0f)),
              -1);
    EXPECT_EQ(TerminalPalette::colorNumber(TerminalColorMode::palette256, rgb(255, 0, 0, 0.5f)),
              196);
    EXPECT_EQ(TerminalPalette::colorNumber(TerminalColorMode::none, rgb(255, 0, 0)), -1);
}

// When two different colours map to the same index, the foreground is replaced by one that
// contrasts: 7 on a dark background, 0 on a light one.
TEST(TerminalPalette, TextNeverVanishesIntoItsBackground) {
    CellStyle style;
    // Two greys that the eight colours both show as black.
    style.foreground = rgb(60, 60, 60);
    style.background = rgb(20, 20, 20);
    auto pair = TerminalPalette::pairFor(TerminalColorMode::basic8, style);
    EXPECT_EQ(pair.background, 0);
    EXPECT_EQ(pair.foreground, 7);
    // Light on light.
    style.foreground = rgb(230, 230, 230);
    style.background = rgb(250, 250, 250);
    pair = TerminalPalette::pairFor(TerminalColorMode::basic8, style);
    EXPECT_EQ(pair.foreground, 0);
    pair = TerminalPalette::pairFor(TerminalColorMode::palette256, style);
    EXPECT_NE(pair.foreground, pair.background);
    // The same colour twice is what the canvas asked for (a blank block): it stays.
    style.foreground = style.background = rgb(0, 0, 255);
    pair = TerminalPalette::pairFor(TerminalColorMode::basic8, style);
    EXPECT_EQ(pair.foreground, 4);
    EXPECT_EQ(pair.background, 4);
}

// Stands in for the terminal's pair definition call: it records the last colours given to each
// pair and counts the calls.
class PairRecorder {
  public:
    TerminalColorPairs::Define define() {
        return [this](int pair, int fg, int bg) {
            defined[pair] = {fg, bg};
            ++definitions;
            // When failNext is set, the assignment both clears it and yields false, so exactly one
            // call fails.
            return !failNext || (failNext = false);
        };
    }
    std::map<int, std::pair<int, int>> defined;
    int definitions = 0;
    bool failNext = false;
};

// (-1,-1) is pair 0 and needs no definition. Identical colours share one pair, defined once.
// shownCount counts every acquire of that pair, here 2.
TEST(TerminalColorPairs, SameColoursShareOnePair) {
    PairRecorder recorder;
    TerminalColorPairs pairs(64, recorder.define());
    EXPECT_EQ(pairs.acquire(-1, -1), 0);
    int a = pairs.acquire(1, 4);
    int b = pairs.acquire(1, 4);
    int c = pairs.acquire(-1, 4);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_NE(a, 0);
    EXPECT_EQ(recorder.definitions, 2);
    EXPECT_EQ(recorder.defined[a], std::make_pair(1, 4));
    EXPECT_EQ(recorder.defined[c], std::make_pair(-1, 4));
    EXPECT_EQ(pairs.shownCount(a), 2);
}

// A terminal with few pairs: a pair still shown anywhere is never redefined, one that nothing
// shows is reused, and when all are shown the terminal's own colours stand in.
TEST(TerminalColorPairs, ReusesOnlyPairsThatNothingShows) {
    PairRecorder recorder;
    TerminalColorPairs pairs(4, recorder.define());  // pairs 1, 2, 3
    int p1 = pairs.acquire(1, 0);
    int p2 = pairs.acquire(2, 0);
    int p3 = pairs.acquire(3, 0);
    EXPECT_EQ(std::set<int>({p1, p2, p3}), std::set<int>({1, 2, 3}));
    EXPECT_EQ(pairs.acquire(4, 0), 0);  // all shown: stand-in
    pairs.release(p2);
    int p4 = pairs.acquire(4, 0);
    // The released pair is taken for the new colours and defined again with (4,0).
    EXPECT_EQ(p4, p2);
    EXPECT_EQ(recorder.defined[p4], std::make_pair(4, 0));
    EXPECT_EQ(pairs.acquire(2, 0), 0);   // (2,0) lost its pair and none is free
    EXPECT_EQ(pairs.acquire(1, 0), p1);  // still defined and shown
    // Released and acquired again before anything else needed it: no new definition.
    int before = recorder.definitions;
    pairs.release(p3);
    EXPECT_EQ(pairs.acquire(3, 0), p3);
    EXPECT_EQ(recorder.definitions, before);
    // After a clear screen every pair is free again.
    pairs.releaseAll();
    // releaseAll frees every pair, so new colours get a real pair again instead of 0.
    int p5 = pairs.acquire(5, 5);
    EXPECT_NE(p5, 0);
    EXPECT_EQ(recorder.defined[p5], std::make_pair(5, 5));
}

// A failed definition gives 0 and does not keep the pair for (1,2), so the next acquire receives
// pair 1.
TEST(TerminalColorPairs, FailedDefinitionFallsBackAndFreesThePair) {
    PairRecorder recorder;
    TerminalColorPairs pairs(2, recorder.define());  // one pair only
    recorder.failNext = true;
    EXPECT_EQ(pairs.acquire(1, 2), 0);
    EXPECT_EQ(pairs.acquire(3, 4), 1);  // the pair that failed is tried again
}

// Releasing a negative, out-of-range or never-acquired pair is ignored, and the count stays at 0
// rather than going negative.
TEST(TerminalColorPairs, ReleaseIsRobust) {
    TerminalColorPairs pairs(4, [](int, int, int) { return true; });
    pairs.release(-1);
    pairs.release(99);
    pairs.release(2);  // never acquired
    EXPECT_EQ(pairs.shownCount(2), 0);
}

class TerminalGlyphTest : public ::testing::Test {
  protected:
    // The locale name is copied into a string because the pointer setlocale returns may be
    // overwritten by the next call. The assertion fails the test if C.UTF-8 is not available.
    void SetUp() override {
        saved_ = std::setlocale(LC_CTYPE, nullptr);
        ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    }
    void TearDown() override { std::setlocale(LC_CTYPE, saved_.c_str()); }
    std::string saved_;
};

TEST_F(TerminalGlyphTest, SafeCharactersForEveryCell) {
    struct Case {
        const char* what;
        std::string glyph;
        int width;
        bool unicode;
        std::wstring text;
        bool padded;
    };
    // forCell keeps the first spacing character and its combining marks. It drops joiners,
    // variation selectors, later characters and trailing controls. Empty text becomes a space.
    // Controls, C1 codes, bidi overrides, lone marks, and invalid or cut UTF-8 become U+FFFD, as
    // does a wide character in a narrow cell. A narrow result in a wide cell is padded. Without
    // Unicode, anything beyond ASCII becomes "?".
    const Case table[] = {
        {"ascii", "a", 1, true, L"a", false},
        {"empty is blank", "", 1, true, L" ", false},
        {"accented", "\xc3\xa9", 1, true, L"\u00e9", false},
        {"wide in a wide cell", "\xe6\xbc\xa2", 2, true, L"\u6f22", false},
        {"emoji in a wide cell", "\xf0\x9f\x98\x80", 2, true, L"\U0001F600", false},
        {"wide in a narrow cell", "\xe6\xbc\xa2", 1, true, L"\uFFFD", false},
        {"narrow in a wide cell", "a", 2, true, L"a", true},
        {"combining mark kept", "e\xcc\x81", 1, true, L"e\u0301", false},
        {"escape", "\x1b", 1, true, L"\uFFFD", false},
        {"escape sequence as a glyph", "\x1b[31m", 1, true, L"\uFFFD", false},
        {"bell", "\x07", 1, true, L"\uFFFD", false},
        {"delete", "\x7f", 1, true, L"\uFFFD", false},
        {"C1 CSI as UTF-8", "\xc2\x9b", 1, true, L"\uFFFD", false},
        {"raw C1 byte", "\x9b", 1, true, L"\uFFFD", false},
        {"invalid UTF-8", "\xff", 1, true, L"\uFFFD", false},
        {"cut UTF-8", "\xe6\xbc", 2, true, L"\uFFFD", true},
        {"control after a letter", "a\x1b", 1, true, L"a", false},
        {"right-to-left override", "\xe2\x80\xae", 1, true, L"\uFFFD", false},
        {"zero-width joiner dropped", "a\xe2\x80\x8d", 1, true, L"a", false},
        {"variation selector dropped", "\xe2\x9d\xa4\xef\xb8\x8f", 1, true, L"\u2764", false},
        {"second spacing character dropped", "ab", 1, true, L"a", false},
        {"lone combining mark", "\xcc\x81", 1, true, L"\uFFFD", false},
        {"non-UTF-8 locale: ASCII stays", "a", 1, false, L"a", false},
        {"non-UTF-8 locale: accented", "\xc3\xa9", 1, false, L"?", false},
        {"non-UTF-8 locale: wide", "\xe6\xbc\xa2", 2, false, L"?", true},
        {"non-UTF-8 locale: control", "\x1b", 1, false, L"?", false},
    };
    for (const Case& c : table) {
        TerminalGlyph g = TerminalGlyph::forCell(c.glyph, c.width, c.unicode);
        EXPECT_TRUE(g.text == c.text) << c.what;
        EXPECT_EQ(g.padded, c.padded) << c.what;
    }
}

TEST_F(TerminalGlyphTest, MarksAreLimitedToWhatACellHolds) {
    std::string glyph = "a";
    // Twenty combining acute accents after 'a': more than a cell keeps, so only kMaxMarks of them
    // remain.
    for (int i = 0; i < 20; ++i) {
        glyph += "\xcc\x81";
    }
    TerminalGlyph g = TerminalGlyph::forCell(glyph, 1, true);
    EXPECT_EQ(g.text.size(), 1 + TerminalGlyph::kMaxMarks);
}

}  // namespace
