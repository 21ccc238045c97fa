// How the real screen looks in real terminals: ASCII marks without a UTF-8 locale, a bought row
// drawn faded and joined to its checkmark by dots, the palette at each colour depth and under
// NO_COLOR, and the filled areas (the highlighted row, the ad banner) whole rectangles.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "EndToEndSupport.h"

namespace e2e {
namespace {

constexpr double kWait = 15.0;

// Each character on the pane with the styles that capture-pane -e gives it.
struct StyledChar {
    std::string text;
    std::set<int> attributes;  // 1 bold, 2 dim, 4 underline, 7 reverse
    std::string foreground;    // the SGR parameters that set it ("38;5;31", "37"), or ""
    std::string background;
};
using StyledLine = std::vector<StyledChar>;

std::vector<StyledLine> parseStyled(const std::string& styled) {
    std::vector<StyledLine> lines(1);
    std::set<int> attributes;
    std::string fg, bg;
    for (size_t i = 0; i < styled.size();) {
        if (styled[i] == '\n') {
            lines.emplace_back();
            ++i;
            continue;
        }
        if (styled.compare(i, 2, "\x1b[") == 0) {
            size_t end = styled.find_first_of("m", i + 2);
            std::vector<int> params;
            std::string number;
            for (size_t j = i + 2; j <= end; ++j) {
                if (j == end || styled[j] == ';') {
                    params.push_back(number.empty() ? 0 : std::stoi(number));
                    number.clear();
                } else {
                    number += styled[j];
                }
            }
            for (size_t k = 0; k < params.size(); ++k) {
                int p = params[k];
                auto extended = [&] {  // 38;5;n or 38;2;r;g;b
                    size_t take = k + 1 < params.size() && params[k + 1] == 2 ? 4 : 2;
                    std::string text = std::to_string(p);
                    for (size_t n = 0; n < take && k + 1 < params.size(); ++n) {
                        text += ";" + std::to_string(params[++k]);
                    }
                    return text;
                };
                if (p == 0) {
                    attributes.clear();
                    fg.clear();
                    bg.clear();
                } else if (p == 22) {
                    attributes.erase(1);
                    attributes.erase(2);
                } else if (p == 24 || p == 27) {
                    attributes.erase(p - 20);
                } else if (p < 10) {
                    attributes.insert(p);
                } else if (p == 38) {
                    fg = extended();
                } else if (p == 48) {
                    bg = extended();
                } else if (p == 39) {
                    fg.clear();
                } else if (p == 49) {
                    bg.clear();
                } else if ((p >= 30 && p <= 37) || (p >= 90 && p <= 97)) {
                    fg = std::to_string(p);
                } else if ((p >= 40 && p <= 47) || (p >= 100 && p <= 107)) {
                    bg = std::to_string(p);
                }
            }
            i = end + 1;
            continue;
        }
        size_t length = 1;
        auto byte = static_cast<unsigned char>(styled[i]);
        if (byte >= 0xf0) {
            length = 4;
        } else if (byte >= 0xe0) {
            length = 3;
        } else if (byte >= 0xc0) {
            length = 2;
        }
        lines.back().push_back({styled.substr(i, length), attributes, fg, bg});
        i += length;
    }
    return lines;
}

// The style of the first character of `text` on the pane, or nothing.
std::optional<StyledChar> styleOf(const std::vector<StyledLine>& lines, const std::string& text) {
    for (const StyledLine& line : lines) {
        std::string plain;
        std::vector<size_t> index;
        for (size_t i = 0; i < line.size(); ++i) {
            for (size_t b = 0; b < line[i].text.size(); ++b) {
                index.push_back(i);
            }
            plain += line[i].text;
        }
        size_t at = plain.find(text);
        if (at != std::string::npos) {
            return line[index[at]];
        }
    }
    return std::nullopt;
}

class Looks : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!TmuxSession::available()) {
            GTEST_SKIP() << "tmux is not installed";
        }
    }
    Home home;
};

// Every "?" on the pane that is neither in the shown name nor the key "?" of the hints.
std::string strayQuestionMarks(std::string screen, const std::string& shownName) {
    for (size_t at = screen.find(shownName); at != std::string::npos; at = screen.find(shownName)) {
        screen.erase(at, shownName.size());
    }
    for (size_t at = screen.find("F1/?"); at != std::string::npos; at = screen.find("F1/?")) {
        screen.erase(at, 4);
    }
    std::string stray;
    std::vector<std::string> lines;
    for (size_t i = 0; i < 60; ++i) {
        std::string line = lineOf(screen, i);
        if (line.find('?') != std::string::npos) {
            stray += line + "\n";
        }
    }
    return stray;
}

TEST_F(Looks, WithoutUTF8EveryMarkIsAnASCIIStandInAndOnlyNamesShowQuestionMarks) {
    home.seed(" \t2\t1.50\tMilk\nbought\t1\t2.25\tČaj zelený\n \t1\t1.00\tRye bread");
    const std::string shownName = "?aj zelen?";  // one "?" per cell the terminal cannot show
    for (auto [width, height] : {std::pair{80, 24}, std::pair{40, 12}, std::pair{200, 60}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        Home::Launch how;
        how.width = width;
        how.height = height;
        how.locale = "C";
        auto session = home.launch(how);
        std::string screen;
        ASSERT_TRUE(session->waitFor("Overall cost", kWait, &screen)) << screen;
        ASSERT_TRUE(session->waitFor(shownName, kWait, &screen)) << screen;
        EXPECT_EQ(strayQuestionMarks(screen, shownName), "") << screen;
        // The bought row's checkmark, at the row's right edge.
        std::string nameLine;
        for (size_t i = 0; i < 60; ++i) {
            if (lineOf(screen, i).find(shownName) != std::string::npos) {
                nameLine = lineOf(screen, i);
            }
        }
        EXPECT_TRUE(nameLine.ends_with(" x")) << screen;
        EXPECT_EQ(static_cast<int>(nameLine.size()), width - 1) << screen;
        if (width >= 200) {  // narrower bottom lines give up the arrows before other keys
            EXPECT_NE(screen.find("^v"), std::string::npos) << screen;
        }

        session->sendKeys({"e"});
        ASSERT_TRUE(session->waitFor("[Done]", kWait, &screen)) << screen;
        EXPECT_EQ(strayQuestionMarks(screen, shownName), "") << screen;
        EXPECT_NE(screen.find("-  1. Milk"), std::string::npos) << screen;
        EXPECT_NE(screen.find(" x ="), std::string::npos) << screen;

        session->sendKeys({"F1"});
        ASSERT_TRUE(session->waitFor("+- Keys ", kWait, &screen)) << screen;
        EXPECT_EQ(strayQuestionMarks(screen, shownName), "") << screen;
        EXPECT_NE(screen.find("|"), std::string::npos) << screen;
        session->sendKeys({"Escape"});
        ASSERT_TRUE(session->waitUntil(
            [](const std::string& s) { return s.find("+- Keys") == std::string::npos; }, kWait,
            &screen))
            << screen;
        session->sendKeys({"C-q"});
        EXPECT_TRUE(session->waitForExit(kWait));
    }
}

TEST_F(Looks, ThePaletteAtEachColourDepthAndUnderNoColor) {
    home.seed(" \t2\t1.50\tMilk\nbought\t3\t0.99\tTea");
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> environment;
        std::string barBackground;  // "" : reverse video instead
        std::string figureForeground;
        std::string keyForeground;
        bool dimShown;  // the terminal's description can draw dim text
    };
    const Case table[] = {
        {"256 colours", {{"TERM", "tmux-256color"}}, "48;5;24", "38;5;31", "38;5;130", true},
        {"8 colours", {{"TERM", "screen"}}, "44", "", "", true},
        {"NO_COLOR", {{"TERM", "tmux-256color"}, {"NO_COLOR", "1"}}, "", "", "", true},
        // A description without dim (vt100 has none) leaves the checkmark alone to tell.
        {"monochrome", {{"TERM", "vt100"}}, "", "", "", false},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.what);
        Home::Launch how;
        how.environment = c.environment;
        auto session = home.launch(how);
        std::string screen;
        ASSERT_TRUE(session->waitFor("Overall cost", kWait, &screen)) << screen;
        std::vector<StyledLine> lines = parseStyled(captureStyled(*session));

        auto title = styleOf(lines, "Cestovo");
        ASSERT_TRUE(title);
        EXPECT_EQ(title->background, c.barBackground);
        EXPECT_EQ(title->attributes.count(7), c.barBackground.empty() ? 1u : 0u);
        EXPECT_EQ(title->attributes.count(1), 1u) << "the title is bold";

        auto figure = styleOf(lines, "5.97");
        ASSERT_TRUE(figure);
        EXPECT_EQ(figure->foreground, c.figureForeground);
        EXPECT_EQ(figure->attributes.count(1), 1u) << "the figures are bold";
        auto key = styleOf(lines, "F1/?");
        ASSERT_TRUE(key);
        EXPECT_EQ(key->foreground, c.keyForeground);

        // A bought row reads as bought at every depth; the other does not.
        auto bought = styleOf(lines, "Tea");
        auto open = styleOf(lines, "Milk");
        ASSERT_TRUE(bought && open);
        EXPECT_EQ(bought->attributes.count(2), c.dimShown ? 1u : 0u) << "the bought row is dim";
        EXPECT_EQ(open->attributes.count(2), 0u);

        // The ad banner's black and white and the Delete button's red are the application's:
        // without colours nothing at all is coloured.
        if (c.barBackground.empty()) {
            for (const StyledLine& line : lines) {
                for (const StyledChar& ch : line) {
                    ASSERT_EQ(ch.foreground + ch.background, "") << ch.text;
                }
            }
        }
        session->sendKeys({"C-q"});
        EXPECT_TRUE(session->waitForExit(kWait));
    }
}

std::string repeated(std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += piece;
    }
    return out;
}

// The name line of a bought row: its text, dots to one blank before the checkmark, the mark one
// column in from the edge. At every width, and where no dim can fade the row.
TEST_F(Looks, DotsJoinABoughtRowToItsCheckmarkAtEveryWidth) {
    home.seed(" \t2\t1.50\tMilk\nbought\t3\t0.99\tTea");
    struct Case {
        int width, height;
        const char* term;
        const char* locale;
        const char* dot;
        const char* mark;
    };
    const Case table[] = {
        {40, 12, "tmux-256color", "C.UTF-8", "\u00b7", "\u2713"},
        {80, 24, "tmux-256color", "C.UTF-8", "\u00b7", "\u2713"},
        {200, 60, "tmux-256color", "C.UTF-8", "\u00b7", "\u2713"},
        {80, 24, "vt100", "C", ".", "x"},
        {40, 12, "vt100", "C.UTF-8", "\u00b7", "\u2713"},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(std::to_string(c.width) + " " + c.term + " " + c.locale);
        Home::Launch how;
        how.width = c.width;
        how.height = c.height;
        how.locale = c.locale;
        how.environment = {{"TERM", c.term}};
        auto session = home.launch(how);
        std::string screen;
        ASSERT_TRUE(session->waitFor("2. Tea", kWait, &screen)) << screen;
        std::string tea, milk;
        for (size_t i = 0; i < 60; ++i) {
            const std::string line = lineOf(screen, i);
            if (line.starts_with(" 2. Tea")) {
                tea = line;
            } else if (line.starts_with(" 1. Milk")) {
                milk = line;
            }
        }
        // " 2. Tea " takes 8 columns, " ✓" and the blank last column 3.
        EXPECT_EQ(tea, " 2. Tea " + repeated(c.dot, c.width - 11) + " " + c.mark) << screen;
        EXPECT_EQ(milk, " 1. Milk") << "a row not bought has no dots\n" << screen;
        session->sendKeys({"C-q"});
        EXPECT_TRUE(session->waitForExit(kWait));
    }
}

// The highlighted row's two lines and every line of the ad banner are lit across the whole width,
// cell by cell, on terminals whose description says that an erase paints the current background
// (xterm's) as on those without (tmux's), and in reverse video without colours.
TEST_F(Looks, TheHighlightedRowAndTheAdBannerAreWholeRectangles) {
    home.seed(" \t2\t1.50\tMilk\nbought\t3\t0.99\tTea");
    struct Case {
        int width, height;
        std::vector<std::pair<std::string, std::string>> environment;
        std::string barBackground;     // "": reverse video
        std::string bannerBackground;  // "": the banner keeps no colour without colours
    };
    const Case table[] = {
        {80, 24, {{"TERM", "xterm-256color"}}, "48;5;153", "48;5;16"},
        {40, 12, {{"TERM", "xterm-256color"}}, "48;5;153", "48;5;16"},
        {200, 60, {{"TERM", "xterm-256color"}}, "48;5;153", "48;5;16"},
        {80, 24, {{"TERM", "xterm"}}, "46", "40"},
        {80, 24, {{"TERM", "tmux-256color"}}, "48;5;153", "48;5;16"},
        {80, 24, {{"TERM", "xterm-256color"}, {"NO_COLOR", "1"}}, "", ""},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(std::to_string(c.width) + " " + c.environment.front().second +
                     (c.environment.size() > 1 ? " NO_COLOR" : ""));
        Home::Launch how;
        how.width = c.width;
        how.height = c.height;
        how.ads = true;
        how.environment = c.environment;
        auto session = home.launch(how);
        std::string screen;
        ASSERT_TRUE(session->waitFor("1. Milk", kWait, &screen)) << screen;
        // The first ad arrives half a second after the screen.
        std::vector<StyledLine> lines;
        auto bannerLines = [&] {
            std::vector<size_t> found;
            for (size_t y = 0; y < lines.size(); ++y) {
                for (const StyledChar& ch : lines[y]) {
                    if (!c.bannerBackground.empty() && ch.background == c.bannerBackground) {
                        found.push_back(y);
                        break;
                    }
                }
            }
            return found;
        };
        const bool banner = session->waitUntil(
            [&](const std::string&) {
                lines = parseStyled(session->tmux({"capture-pane", "-p", "-e", "-N"}));
                return c.bannerBackground.empty() || !bannerLines().empty();
            },
            kWait);
        ASSERT_TRUE(banner) << session->capture();

        auto wholeLine = [&](size_t y, const std::string& background, const char* what) {
            ASSERT_LT(y, lines.size());
            ASSERT_EQ(static_cast<int>(lines[y].size()), c.width) << what << " line " << y;
            for (size_t x = 0; x < lines[y].size(); ++x) {
                const StyledChar& ch = lines[y][x];
                if (background.empty()) {
                    ASSERT_EQ(ch.attributes.count(7), 1u) << what << " " << x << "," << y;
                } else {
                    ASSERT_EQ(ch.background, background) << what << " " << x << "," << y;
                }
            }
        };
        size_t milk = 0;
        while (milk < lines.size()) {
            std::string plain;
            for (const StyledChar& ch : lines[milk]) {
                plain += ch.text;
            }
            if (plain.starts_with(" 1. Milk")) {
                break;
            }
            ++milk;
        }
        wholeLine(milk, c.barBackground, "highlight");
        wholeLine(milk + 1, c.barBackground, "highlight");
        for (size_t y : bannerLines()) {
            wholeLine(y, c.bannerBackground, "banner");
        }
        session->sendKeys({"C-q"});
        EXPECT_TRUE(session->waitForExit(kWait));
    }
}

}  // namespace
}  // namespace e2e
