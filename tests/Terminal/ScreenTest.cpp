/*
 * Drives TerminalScreen against a pseudo-terminal and checks the bytes it writes and the events it
 * reports. Each test opens a Pty, opens a screen on its slave side through the fixture, and
 * usually starts it on the fixture's run loop, which runs on a virtual clock. It then presents
 * Canvas contents or types input, and reads back what the screen wrote with takeOutput. The
 * helpers at the top turn that raw output into SGR parameters, visible text, counts and erase
 * finals. Every test restores the terminal with stop or by destroying the screen, and several
 * tests assert that the slave's termios modes end up as they began.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>

#include <chrono>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "Platform/Foundation/NSRunLoop.h"
#include "Platform/Terminal/TerminalScreen.h"
#include "PtySupport.h"
#include "tests/Support/MissingTool.h"
#include "tests/Support/Support.h"

namespace {

using ptysupport::Pty;

// What start must write: mouse reporting modes and bracketed paste. kModesOff clears the same
// modes in reverse order, and both are searched for as whole strings.
constexpr std::string_view kModesOn = "\x1b[?1000h\x1b[?1002h\x1b[?1006h\x1b[?2004h";
constexpr std::string_view kModesOff = "\x1b[?2004l\x1b[?1006l\x1b[?1002l\x1b[?1000l";
constexpr std::string_view kLeaveAlternateScreen = "\x1b[?1049l";

// Converts 0–255 channels to the 0–1 floats RGBA holds, always opaque; for example, 0xaf gives
// about 0.686.
RGBA rgb(int r, int g, int b) {
    return RGBA{r / 255.0f, g / 255.0f, b / 255.0f, 1.0f};
}

// The parameters of every SGR sequence ("Esc [ ... m") in the output.
std::multiset<int> sgrParameters(const std::string& out) {
    // A multiset, so a test can count how often one parameter (such as 1 for bold) occurs across
    // all the sequences.
    std::multiset<int> params;
    size_t at = 0;
    // Each hit is scanned over digits and semicolons only, so private-mode sequences such as the
    // ones with '?' stop at once and are not taken as SGR.
    while ((at = out.find("\x1b[", at)) != std::string::npos) {
        size_t end = at + 2;
        while (end < out.size() && ((out[end] >= '0' && out[end] <= '9') || out[end] == ';')) {
            ++end;
        }
        if (end < out.size() && out[end] == 'm') {
            std::string body = out.substr(at + 2, end - at - 2);
            size_t start = 0;
            // Splits on ';' with an empty piece read as 0, as terminals read it: "\x1b[m" gives
            // {0}, and "\x1b[1;38;5;196m" gives {1, 38, 5, 196}.
            while (start <= body.size()) {
                size_t semi = body.find(';', start);
                std::string piece = body.substr(start, semi - start);
                params.insert(piece.empty() ? 0 : std::atoi(piece.c_str()));
                if (semi == std::string::npos) {
                    break;
                }
                start = semi + 1;
            }
        }
        // Resumes after the scanned digits, whether or not an 'm' followed, so a non-SGR sequence
        // is never rescanned.
        at = end;
    }
    return params;
}

// Counts occurrences that do not overlap, because the next search starts past the whole match.
size_t count(const std::string& haystack, std::string_view needle) {
    size_t n = 0;
    for (size_t at = haystack.find(needle); at != std::string::npos;
         at = haystack.find(needle, at + needle.size())) {
        ++n;
    }
    return n;
}

// What a terminal would show of the output: the text without escape sequences and controls.
std::string visibleText(const std::string& out) {
    std::string text;
    for (size_t i = 0; i < out.size(); ++i) {
        auto c = static_cast<unsigned char>(out[i]);
        // A lone escape as the very last byte is not handled here; it falls through and is dropped
        // as a control below.
        if (c == 0x1b && i + 1 < out.size()) {
            char next = out[i + 1];
            if (next == '[') {
                i += 2;
                // Skips a CSI's parameter and intermediate bytes up to its final byte (0x40–0x7e);
                // the loop's own increment then steps over that final byte.
                while (i < out.size() && !(out[i] >= 0x40 && out[i] <= 0x7e)) {
                    ++i;
                }
            } else if (next == ']') {
                while (i < out.size() && out[i] != '\x07' && out.compare(i, 2, "\x1b\\") != 0) {
                    ++i;
                }
            } else if (next == '(' || next == ')') {
                // A character-set designation is three bytes, ESC, '(' or ')', and one more. Every
                // other escape drops just ESC and the byte after it.
                i += 2;
            } else {
                i += 1;
            }
        } else if (c >= 0x20 && c != 0x7f) {
            text += out[i];
        }
    }
    return text;
}

// Letters that differ from their neighbours, so that no run can be sent as a repeat.
void fillPattern(Canvas& canvas) {
    for (int y = 0; y < canvas.height(); ++y) {
        for (int x = 0; x < canvas.width(); ++x) {
            // Neighbours along a row differ by one letter and rows are shifted by two. Cell (7,
            // 3), for example, gets 'a' + 13, which is 'n'; the letters repeat only every 26
            // columns.
            canvas.at(x, y).glyph = std::string(1, static_cast<char>('a' + (x + 2 * y) % 26));
        }
    }
}

// Unlike fillPattern, every cell gets the same glyph.
void fill(Canvas& canvas, std::string_view glyph) {
    for (int y = 0; y < canvas.height(); ++y) {
        for (int x = 0; x < canvas.width(); ++x) {
            canvas.at(x, y).glyph = std::string(glyph);
        }
    }
}

// Turns an event into a short string so that tests can compare whole event sequences; touch
// coordinates are printed as the screen reports them, 0-based in the tests below.
std::string describe(const UIEvent& e) {
    switch (e.type) {
        case UIEvent::Type::key:
            return e.key;
        case UIEvent::Type::paste:
            return "paste:" + e.text;
        case UIEvent::Type::touchDown:
            return "down " + std::to_string(e.x) + "," + std::to_string(e.y);
        case UIEvent::Type::touchMove:
            return "move " + std::to_string(e.x) + "," + std::to_string(e.y);
        case UIEvent::Type::touchUp:
            return "up " + std::to_string(e.x) + "," + std::to_string(e.y);
        case UIEvent::Type::scroll:
            return "scroll " + std::to_string(e.delta);
        case UIEvent::Type::resize:
            return "resize " + std::to_string(e.width) + "x" + std::to_string(e.height);
    }
    // Reached only for a type value outside the cases above.
    return "?";
}

class TerminalScreenTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The screen takes its character set from the environment, as the program does.
        setenv("LC_ALL", "C.UTF-8", 1);
        // Without these, a size taken from the environment could override the pty's, and the size
        // tests expect the pty's size.
        unsetenv("LINES");
        unsetenv("COLUMNS");
        // On the virtual clock, timers fire only when a test calls advance, which lets the
        // escape-delay test step time exactly.
        loop_.useVirtualClock();
    }

    std::unique_ptr<TerminalScreen> open(Pty& pty, const char* term, bool noColor = false) {
        TerminalScreen::Options options;
        options.inputFd = pty.slave();
        options.outputFd = pty.slave();
        options.terminalType = term;
        options.noColor = noColor;
        std::string error;
        auto screen = TerminalScreen::open(options, &error);
        // EXPECT rather than ASSERT, because an ASSERT cannot return a value; callers follow with
        // ASSERT_TRUE(screen).
        EXPECT_TRUE(screen) << error;
        return screen;
    }

    void start(TerminalScreen& screen) {
        // Every event is stored as its describe string, in order of arrival, until takeEvents
        // empties the list.
        screen.start(loop_, [this](const UIEvent& e) { events_.push_back(describe(e)); });
    }

    std::vector<std::string> takeEvents() {
        auto out = std::move(events_);
        // Puts the moved-from vector into a known empty state before the next events arrive.
        events_.clear();
        return out;
    }

    NSRunLoop loop_;
    std::vector<std::string> events_;
};

TEST_F(TerminalScreenTest, SizeAndColourModeComeFromTheTerminal) {
    struct Case {
        const char* term;
        bool noColor;
        TerminalColorMode mode;
    };
    // The last case shows that the noColor option beats a terminal type that offers 256 colours.
    const Case table[] = {
        {"xterm-256color", false, TerminalColorMode::palette256},
        {"xterm", false, TerminalColorMode::basic8},
        {"vt100", false, TerminalColorMode::none},
        {"xterm-256color", true, TerminalColorMode::none},
    };
    for (const Case& c : table) {
        Pty pty(57, 13);
        auto screen = open(pty, c.term, c.noColor);
        ASSERT_TRUE(screen);
        EXPECT_EQ(screen->width(), 57) << c.term;
        EXPECT_EQ(screen->height(), 13) << c.term;
        EXPECT_EQ(screen->colorMode(), c.mode) << c.term << " " << c.noColor;
        EXPECT_TRUE(screen->isUnicode());
        // Each case stops its screen before the next case opens another pty.
        screen->stop();
    }
}

// NO_COLOR counts when it is set to something; set but empty, it does not.
TEST_F(TerminalScreenTest, NoColorComesFromTheEnvironment) {
    const char* old = std::getenv("NO_COLOR");
    // Copies the old value, because later setenv calls may change the storage getenv pointed to.
    std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    struct Case {
        const char* value;  // nullptr: unset
        TerminalColorMode mode;
    };
    const Case table[] = {{nullptr, TerminalColorMode::palette256},
                          {"", TerminalColorMode::palette256},
                          {"1", TerminalColorMode::none},
                          {"no", TerminalColorMode::none}};
    for (const Case& c : table) {
        if (c.value) {
            setenv("NO_COLOR", c.value, 1);
        } else {
            unsetenv("NO_COLOR");
        }
        Pty pty(20, 5);
        TerminalScreen::Options options;
        options.inputFd = options.outputFd = pty.slave();
        options.terminalType = "xterm-256color";
        // A null error pointer is passed here, so open must not need somewhere to write its
        // message.
        auto screen = TerminalScreen::open(options, nullptr);
        ASSERT_TRUE(screen);
        EXPECT_EQ(screen->colorMode(), c.mode) << (c.value ? c.value : "(unset)");
    }
    // Puts NO_COLOR back the way the test found it, so later tests see the same environment.
    if (saved) {
        setenv("NO_COLOR", saved->c_str(), 1);
    } else {
        unsetenv("NO_COLOR");
    }
}

TEST_F(TerminalScreenTest, UnknownTerminalTypeIsRefusedWithAReason) {
    Pty pty(40, 12);
    TerminalScreen::Options options;
    options.inputFd = options.outputFd = pty.slave();
    options.terminalType = "no-such-terminal-type";
    struct termios before = pty.slaveModes();
    std::string error;
    EXPECT_FALSE(TerminalScreen::open(options, &error));
    EXPECT_NE(error.find("no-such-terminal-type"), std::string::npos) << error;
    // A refused open leaves the terminal's modes untouched.
    EXPECT_TRUE(ptysupport::sameModes(before, pty.slaveModes()));
}

TEST_F(TerminalScreenTest, StartTurnsOnMouseAndPasteAndStopGivesTheTerminalBack) {
    Pty pty(40, 12);
    struct termios before = pty.slaveModes();
    auto screen = open(pty, "xterm-256color");
    ASSERT_TRUE(screen);
    // Open alone already switches the terminal away from its original modes; start then adds the
    // mouse and paste modes.
    EXPECT_FALSE(ptysupport::sameModes(before, pty.slaveModes()));  // raw while it runs
    start(*screen);
    EXPECT_NE(pty.takeOutput().find(kModesOn), std::string::npos);

    screen->stop();
    std::string out = pty.takeOutput();
    EXPECT_NE(out.find(kModesOff), std::string::npos);
    EXPECT_NE(out.find(kLeaveAlternateScreen), std::string::npos);
    EXPECT_TRUE(ptysupport::sameModes(before, pty.slaveModes()));

    screen->stop();  // a second stop does nothing
    EXPECT_EQ(pty.takeOutput(), "");
    // Destroying a screen that has already been stopped writes nothing more.
    screen.reset();
    EXPECT_EQ(pty.takeOutput(), "");
}

TEST_F(TerminalScreenTest, DestroyingTheScreenGivesTheTerminalBack) {
    Pty pty(40, 12);
    struct termios before = pty.slaveModes();
    auto screen = open(pty, "xterm-256color");
    ASSERT_TRUE(screen);
    start(*screen);
    pty.takeOutput();
    screen.reset();
    EXPECT_NE(pty.takeOutput().find(kModesOff), std::string::npos);
    EXPECT_TRUE(ptysupport::sameModes(before, pty.slaveModes()));
}

TEST_F(TerminalScreenTest, RedrawsOnlyTheCellsThatChanged) {
    Pty pty(30, 8);
    auto screen = open(pty, "xterm-256color");
    ASSERT_TRUE(screen);
    Canvas canvas(30, 8);
    fillPattern(canvas);
    screen->present(canvas);
    // The first present has no earlier frame to compare with, so all 30 × 8 cells are written.
    EXPECT_EQ(visibleText(pty.takeOutput()).size(), 30u * 8u);

    canvas.at(7, 3).glyph = "Z";
    screen->present(canvas);
    std::string second = pty.takeOutput();
    EXPECT_EQ(visibleText(second), "Z") << "unchanged cells were rewritten";
    // Only a cursor move and one character fit under this bound, so the rest of the row is not
    // resent.
    EXPECT_LT(second.size(), 24u);

    screen->present(canvas);
    EXPECT_EQ(pty.takeOutput(), "") << "an unchanged canvas wrote something";

    // A change of style alone rewrites that cell, with its attribute.
    canvas.at(2, 5).style.bold = true;
    screen->present(canvas);
    std::string third = pty.takeOutput();
    EXPECT_EQ(visibleText(third), canvas.at(2, 5).glyph);
    // Exactly one bold parameter: the restyled cell carries it and nothing else does.
    EXPECT_EQ(sgrParameters(third).count(1), 1u);
    screen->stop();
}

// The final bytes of the erasing sequences in the output: "K" (to the end or start of the line),
// "X" (some characters), "J" (the screen).
std::string erasures(const std::string& out) {
    std::string finals;
    for (size_t at = out.find("\x1b["); at != std::string::npos; at = out.find("\x1b[", at + 2)) {
        // Unlike sgrParameters, '?' counts as a parameter byte here, so a private-mode sequence
        // ends on 'h' or 'l' and is not taken for an erase.
        size_t end = out.find_first_not_of("0123456789;?", at + 2);
        if (end != std::string::npos &&
            std::string_view("KXJ").find(out[end]) != std::string::npos) {
            finals += out[end];
        }
    }
    return finals;
}

// Terminals whose description claims that an erase takes the current background (xterm's do)
// may not keep it: a coloured area is written cell by cell, never left to an erase, so that it is
// a whole rectangle whatever the terminal.
TEST_F(TerminalScreenTest, AColouredAreaIsWrittenCellByCellNotErased) {
    for (const char* term : {"xterm-256color", "xterm"}) {
        SCOPED_TRACE(term);
        Pty pty(30, 6);
        auto screen = open(pty, term);
        ASSERT_TRUE(screen);
        Canvas canvas(30, 6);
        // An empty first frame, so that the coloured present below is compared with blanks.
        screen->present(canvas);
        pty.takeOutput();

        CellStyle banner;
        banner.background = rgb(0, 0, 0);
        CellStyle row;
        row.background = rgb(0xaf, 0xd7, 0xff);
        for (int x = 0; x < 30; ++x) {
            // Rows 0, 3 and 5 stay as they were and are not rewritten, which is why exactly three
            // rows of text are expected below.
            canvas.at(x, 1).style = banner;  // text in the middle, blanks at both ends
            canvas.at(x, 2).style = banner;  // only blanks
            canvas.at(x, 4).style = row;
        }
        canvas.drawText(12, 1, "Ad here", banner);
        canvas.drawText(1, 4, "1. Milk", row);  // blanks to the line's end
        screen->present(canvas);
        const std::string out = pty.takeOutput();
        EXPECT_EQ(erasures(out), "") << testing::PrintToString(out);
        // 90 visible characters: all 30 cells of rows 1, 2 and 4, blanks included.
        EXPECT_EQ(visibleText(out).size(), 3u * 30u) << "every cell of the three rows is written";

        // Taking the colour away again writes plain blanks, which may be erased as usual.
        canvas.clear();
        screen->present(canvas);
        // Erasing may be used here again, so only blanks (or nothing) may show.
        EXPECT_EQ(visibleText(pty.takeOutput()).find_first_not_of(' '), std::string::npos);
        screen->stop();
    }
}

TEST_F(TerminalScreenTest, ControlCharactersInGlyphsNeverReachTheTerminal) {
    Pty pty(30, 6);
    // With colour off, the screen writes no colour sequences of its own, so a "[31m" in the output
    // could only come from a glyph.
    auto screen = open(pty, "xterm-256color", /*noColor=*/true);
    ASSERT_TRUE(screen);
    Canvas canvas(30, 6);
    // Escape sequences, C0 and C1 controls in raw and UTF-8 form, DEL, a bidirectional override
    // and invalid UTF-8. Each one goes into its own cell of row 1, from column 0 on.
    const std::vector<std::string> bad = {"\x1b",     "\x07",     "\x1b[31m", "\x1b]0;owned\x07",
                                          "\xc2\x9b", "\x9b",     "\x7f",     "\x00",
                                          "\r",       "\n",       "\b",       "\xe2\x80\xae",
                                          "\xff\xfe", "\xc2\x85", "\x1bP",    "\xc2\x90q"};
    for (size_t i = 0; i < bad.size(); ++i) {
        canvas.at(static_cast<int>(i), 1).glyph = bad[i];
    }
    // std::string(const char*) stops at the first NUL, so the "\x00" literal above makes an empty
    // string; the length argument gives a real one-byte NUL.
    canvas.at(0, 3).glyph = std::string("\0", 1);
    screen->present(canvas);
    // (Carriage return, line feed and backspace are left out: curses moves the cursor with them.)
    std::string out = pty.takeOutput();
    // Pieces of the bad sequences are forbidden as well, which catches a glyph that was only
    // partly filtered.
    for (std::string_view forbidden : {"\x07", "\x9b", "\xc2\x9b", "\xc2\x85", "\xc2\x90",
                                       "\xe2\x80\xae", "[31m", "]0;", "owned", "\x7f", "\x1bP"}) {
        EXPECT_EQ(out.find(forbidden), std::string::npos)
            << "found " << testing::PrintToString(std::string(forbidden));
    }
    EXPECT_EQ(out.find(std::string(1, '\0')), std::string::npos);
    // U+FFFD in UTF-8; there must be at least one for each of the 16 bad cells.
    EXPECT_GE(count(out, "\xef\xbf\xbd"), bad.size()) << "each bad glyph shows a replacement";
    screen->stop();
}

TEST_F(TerminalScreenTest, WideCharactersTakeTwoCells) {
    Pty pty(20, 4);
    auto screen = open(pty, "xterm-256color");
    ASSERT_TRUE(screen);
    Canvas canvas(20, 4);
    canvas.at(0, 0).glyph = "\xe6\xbc\xa2";
    canvas.at(0, 0).width = 2;
    canvas.at(1, 0).glyph = "";
    // Width 0 with an empty glyph marks the cell covered by the wide character to its left.
    canvas.at(1, 0).width = 0;
    canvas.at(2, 0).glyph = "a";
    // A wide character in the last column has no room: it is replaced.
    canvas.at(19, 1).glyph = "\xe6\xbc\xa2";
    canvas.at(19, 1).width = 2;
    screen->present(canvas);
    std::string out = pty.takeOutput();
    EXPECT_NE(visibleText(out).find("\xe6\xbc\xa2"
                                    "a"),
              std::string::npos);
    // The wide glyph is written once, for column 0; the one in column 19 becomes the single
    // replacement character counted below.
    EXPECT_EQ(count(out, "\xe6\xbc\xa2"), 1u);
    EXPECT_EQ(count(out, "\xef\xbf\xbd"), 1u);

    // Two narrow characters in its place.
    canvas.at(0, 0) = CanvasCell{"x", 1, {}};
    canvas.at(1, 0) = CanvasCell{"y", 1, {}};
    screen->present(canvas);
    out = pty.takeOutput();
    // Both narrow cells are written again once the wide character is gone.
    EXPECT_NE(visibleText(out).find("xy"), std::string::npos);
    screen->stop();
}

struct ColourCase {
    const char* term;
    bool noColor;
    // Substrings the output must contain; an empty list checks attributes only.
    std::vector<std::string> expected;  // sequences that must appear
};

class TerminalScreenColours : public TerminalScreenTest,
                              public ::testing::WithParamInterface<ColourCase> {};

// A red-on-blue bold cell, a reverse cell and a dim cell in each mode: colours as the terminal
// can show them, and none at all with NO_COLOR, where the attributes still come through.
TEST_P(TerminalScreenColours, DrawsInTheModeOfTheTerminal) {
    const ColourCase& c = GetParam();
    Pty pty(20, 4);
    auto screen = open(pty, c.term, c.noColor);
    ASSERT_TRUE(screen);
    Canvas canvas(20, 4);
    canvas.at(1, 1) = CanvasCell{"R", 1, {}};
    canvas.at(1, 1).style.foreground = rgb(255, 0, 0);
    canvas.at(1, 1).style.background = rgb(0, 0, 255);
    canvas.at(1, 1).style.bold = true;
    canvas.at(3, 1) = CanvasCell{"V", 1, {}};
    canvas.at(3, 1).style.reverse = true;
    canvas.at(5, 1) = CanvasCell{"D", 1, {}};
    canvas.at(5, 1).style.dim = true;
    screen->present(canvas);
    std::string out = pty.takeOutput();
    for (const std::string& sequence : c.expected) {
        EXPECT_NE(out.find(sequence), std::string::npos)
            << c.term << ": missing " << testing::PrintToString(sequence) << " in "
            << testing::PrintToString(out);
    }
    std::multiset<int> params = sgrParameters(out);
    // Bold and reverse are checked in every mode, vt100 and NO_COLOR included.
    EXPECT_GE(params.count(1), 1u) << "bold";
    EXPECT_GE(params.count(7), 1u) << "reverse";
    if (c.noColor) {
        for (int p : params) {
            // Foreground and background parameters of the 8-colour, bright and extended forms
            // (30–49, 90–107) must not appear.
            EXPECT_FALSE((p >= 30 && p <= 49) || (p >= 90 && p <= 107))
                << "colour parameter " << p << " with NO_COLOR";
        }
    }
    screen->stop();
}

INSTANTIATE_TEST_SUITE_P(
    Terminal, TerminalScreenColours,
    ::testing::Values(ColourCase{"xterm-256color", false, {"38;5;196", "48;5;21"}},
                      ColourCase{"xterm", false, {"\x1b[31m", "\x1b[44m"}},
                      ColourCase{"xterm-256color", true, {}}, ColourCase{"xterm", true, {}},
                      ColourCase{"vt100", false, {}}));

// Direct colour needs a terminal description that offers it; the test compiles its own.
TEST_F(TerminalScreenTest, DirectColourWhereTheTerminalHasIt) {
    const support::TemporaryFolder folder("terminfo");
    const std::string source = folder / "direct.src";
    {
        // The inner block closes the stream, flushing the file before tic reads it.
        std::ofstream out(source);
        // setaf and setab write 3n or 4n for colours below 8, and otherwise 38;2 or 48;2 with the
        // value split as value/65536, (value/256)&255 and value&255. For 0x123456, that is
        // 18;52;86.
        out << "cestovo-direct|test terminal with direct colour,\n"
               "\tcolors#0x1000000, pairs#0x10000, RGB,\n"
               "\tsetaf=\\E[%?%p1%{8}%<%t3%p1%d%e38;2;%p1%{65536}%/%d;%p1%{256}%/%{255}%&%d;"
               "%p1%{255}%&%d%;m,\n"
               "\tsetab=\\E[%?%p1%{8}%<%t4%p1%d%e48;2;%p1%{65536}%/%d;%p1%{256}%/%{255}%&%d;"
               "%p1%{255}%&%d%;m,\n"
               "\tuse=xterm-256color,\n";
    }
    // -x keeps the extended RGB capability, and the compiled entry goes into the temporary folder.
    std::string command = "tic -x -o " + folder.path() + " " + source + " 2>/dev/null";
    if (std::system(command.c_str()) != 0) {
        MISSING_TOOL("tic cannot compile a terminal description here");
    }
    // From here on, curses also looks in the temporary folder for terminal descriptions.
    const support::ScopedEnvironment terminfo("TERMINFO", folder.path());
    {
        // The block ends the screen and pty before TERMINFO is put back.
        Pty pty(20, 4);
        auto screen = open(pty, "cestovo-direct");
        ASSERT_TRUE(screen);
        EXPECT_EQ(screen->colorMode(), TerminalColorMode::direct);
        Canvas canvas(20, 4);
        canvas.at(1, 1) = CanvasCell{"R", 1, {}};
        canvas.at(1, 1).style.foreground = rgb(255, 0, 0);
        canvas.at(1, 1).style.background = rgb(0x12, 0x34, 0x56);
        screen->present(canvas);
        std::string out = pty.takeOutput();
        EXPECT_NE(out.find("38;2;255;0;0"), std::string::npos) << testing::PrintToString(out);
        EXPECT_NE(out.find("48;2;18;52;86"), std::string::npos) << testing::PrintToString(out);
        screen->stop();
    }
}

TEST_F(TerminalScreenTest, KeysMouseAndPasteArriveThroughTheRunLoop) {
    Pty pty(40, 12);
    auto screen = open(pty, "xterm-256color");
    ASSERT_TRUE(screen);
    start(*screen);
    // An Up arrow, a plain key, an SGR mouse press and release at column 3, row 2 (1-based), a
    // bracketed paste holding a newline, and 0x03, all in one burst.
    pty.type("\x1b[Aa\x1b[<0;3;2M\x1b[<0;3;2m\x1b[200~two\nlines\x1b[201~\x03");
    // A single turn of the loop reads and decodes the whole burst, in order.
    loop_.runOnce(0);
    // Mouse positions arrive 0-based (3;2 becomes 2,1), and the newline inside the paste is kept
    // as text, not reported as a key.
    EXPECT_EQ(takeEvents(), (std::vector<std::string>{"Up", "a", "down 2,1", "up 2,1",
                                                      "paste:two\nlines", "Ctrl-C"}));
    screen->stop();
}

TEST_F(TerminalScreenTest, LoneEscapeWaitsForTheEscapeDelay) {
    Pty pty(40, 12);
    auto screen = open(pty, "xterm-256color");
    ASSERT_TRUE(screen);
    start(*screen);
    pty.type("\x1b");
    loop_.runOnce(0);
    EXPECT_TRUE(takeEvents().empty());
    // Typing a lone ESC schedules a timer of 25 ms rather than reporting a key.
    EXPECT_NEAR(loop_.timeUntilNextTimer(), 0.025, 1e-9);
    loop_.advance(0.024);
    EXPECT_TRUE(takeEvents().empty());
    // 0.024 + 0.002 passes the 0.025 delay, so Escape is reported now.
    loop_.advance(0.002);
    EXPECT_EQ(takeEvents(), std::vector<std::string>{"Escape"});
    EXPECT_LT(loop_.timeUntilNextTimer(), 0.0) << "nothing left scheduled";

    // The rest of a sequence within the delay makes it one key, and no Escape follows.
    pty.type("\x1b");
    loop_.runOnce(0);
    loop_.advance(0.01);
    pty.type("[B");
    loop_.runOnce(0);
    // One second is far past the delay: a timer left over would report an Escape here.
    loop_.advance(1.0);
    EXPECT_EQ(takeEvents(), std::vector<std::string>{"Down"});
    screen->stop();
}

TEST_F(TerminalScreenTest, ResizeArrivesThroughTheRunLoop) {
    Pty pty(40, 12);
    auto screen = open(pty, "xterm-256color");
    ASSERT_TRUE(screen);
    start(*screen);
    Canvas canvas(40, 12);
    fillPattern(canvas);
    screen->present(canvas);
    pty.takeOutput();

    pty.resize(52, 15);
    // The signal is raised in this process so that the loop's SIGWINCH handling runs and re-reads
    // the pty's new size.
    raise(SIGWINCH);
    loop_.runOnce(0);
    EXPECT_EQ(takeEvents(), std::vector<std::string>{"resize 52x15"});
    EXPECT_EQ(screen->width(), 52);
    EXPECT_EQ(screen->height(), 15);

    // Everything is drawn again at the new size.
    Canvas bigger(52, 15);
    fillPattern(bigger);
    screen->present(bigger);
    EXPECT_EQ(visibleText(pty.takeOutput()).size(), 52u * 15u);

    // A canvas of another size than the screen is cut or filled, never overrun.
    Canvas small(10, 3);
    fill(small, "s");
    screen->present(small);
    // 10 × 3 cells of 's': the rest of the screen holds no 's'.
    EXPECT_EQ(count(visibleText(pty.takeOutput()), "s"), 30u);
    Canvas huge(200, 100);
    fillPattern(huge);
    screen->present(huge);
    // A larger canvas is cut to the screen's 52 × 15 cells.
    EXPECT_LE(visibleText(pty.takeOutput()).size(), 52u * 15u);

    // The same size again: no event.
    raise(SIGWINCH);
    loop_.runOnce(0);
    // A SIGWINCH with no change of size sends no resize event.
    EXPECT_TRUE(takeEvents().empty());
    screen->stop();
}

TEST_F(TerminalScreenTest, HangUpEndsTheProgramAsSighupWould) {
    Pty pty(40, 12);
    auto screen = open(pty, "xterm-256color");
    ASSERT_TRUE(screen);
    bool hungUp = false;
    // The loop's own SIGHUP handler shows whether the screen turned the hang-up into that signal.
    loop_.addSignalHandler(SIGHUP, [&](int) { hungUp = true; });
    start(*screen);
    pty.closeMaster();
    loop_.runOnce(0);
    // The test allows two turns of the loop for the closed master to reach the SIGHUP handler.
    loop_.runOnce(0);
    EXPECT_TRUE(hungUp);
    screen->stop();
}

// A crash in a child that draws on a pty: the terminal is restored before the child dies of the
// same signal.
void crashingChild(int slave, int signo) {
    int devnull = ::open("/dev/null", O_WRONLY);
    dup2(devnull, STDERR_FILENO);  // a sanitizer's report is not this test's business
    TerminalScreen::Options options;
    options.inputFd = options.outputFd = slave;
    options.terminalType = "xterm-256color";
    auto screen = TerminalScreen::open(options, nullptr);
    if (!screen) {
        // Exit code 90 means the screen could not be opened; the parent rejects it.
        _exit(90);
    }
    NSRunLoop loop;
    loop.useVirtualClock();
    screen->start(loop, [](const UIEvent&) {});
    Canvas canvas(20, 5);
    fill(canvas, "c");
    screen->present(canvas);
    if (signo == SIGSEGV) {
        // Writing to a PROT_NONE page raises a genuine SIGSEGV, not a raised one, so the handler
        // sees the same fault a real one would give.
        void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        *static_cast<volatile int*>(page) = 1;  // a real fault
    } else if (signo == SIGABRT) {
        std::abort();
    } else {
        raise(signo);
    }
    // Exit code 91 means the signal did not end the child; the parent rejects that too.
    _exit(91);
}

class TerminalCrash : public TerminalScreenTest, public ::testing::WithParamInterface<int> {};

TEST_P(TerminalCrash, RestoresTheTerminalThenDiesOfTheSignal) {
    const int signo = GetParam();
    Pty pty(20, 5);
    struct termios before = pty.slaveModes();
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // crashingChild never returns: the child either dies of the signal or exits.
        crashingChild(pty.slave(), signo);
    }
    std::string out;
    int status = 0;
    // A crash handler that deadlocks is the very fault looked for here: the child gets the
    // suite's usual deadline, then is killed and the test fails, saying so.
    const auto deadline = std::chrono::steady_clock::now() + support::kUsualDeadline;
    for (;;) {
        // Reads the pty while waiting, so the child's output is captured as it goes.
        out += pty.drain(20);
        pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child) {
            break;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            // FAIL returns from the test, which ends the wait loop.
            FAIL() << "the child that got " << sigabbrev_np(signo) << " was still running after "
                   << support::kUsualDeadline.count() << " s: its crash handler hangs; it wrote "
                   << testing::PrintToString(out);
        }
    }
    out += pty.takeOutput();
    size_t on = out.find(kModesOn);
    // rfind: the last set of mode resets, which must come after the modes were set and before the
    // alternate screen is left.
    size_t off = out.rfind(kModesOff);
    ASSERT_NE(on, std::string::npos) << testing::PrintToString(out);
    ASSERT_NE(off, std::string::npos) << testing::PrintToString(out);
    EXPECT_GT(off, on);
    EXPECT_NE(out.find(kLeaveAlternateScreen, off), std::string::npos);
    EXPECT_TRUE(ptysupport::sameModes(before, pty.slaveModes()));
    if (WIFSIGNALED(status)) {
        // The handler restores the terminal and then lets the same signal end the process, so the
        // exit status names it.
        EXPECT_EQ(WTERMSIG(status), signo);
    } else {
        // Under AddressSanitizer its own handler, put back in place, reports a fault and exits.
        ASSERT_TRUE(WIFEXITED(status));
        // Besides being nonzero, the status must not be 90 or 91, the child's own codes.
        EXPECT_NE(WEXITSTATUS(status), 0);
        EXPECT_NE(WEXITSTATUS(status), 90);
        EXPECT_NE(WEXITSTATUS(status), 91);
        EXPECT_NE(signo, SIGABRT) << "an abort must end with SIGABRT";
    }
}

INSTANTIATE_TEST_SUITE_P(Terminal, TerminalCrash,
                         ::testing::Values(SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGQUIT),
                         [](const ::testing::TestParamInfo<int>& info) {
                             // Each case is named by its signal's abbreviation, such as SEGV.
                             return std::string(sigabbrev_np(info.param));
                         });

}  // namespace
