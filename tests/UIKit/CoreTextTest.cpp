#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/UIKit/Canvas.h"
#include "Platform/UIKit/UISymbol.h"
#include "Platform/UIKit/UIText.h"

namespace {

struct WidthCase {
    const char* text;
    int width;
};

class TextWidth : public ::testing::TestWithParam<WidthCase> {};

TEST_P(TextWidth, CountsCellsAsTheTerminalDraws) {
    EXPECT_EQ(UITextWidth(GetParam().text), GetParam().width) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(Texts, TextWidth,
                         ::testing::Values(WidthCase{"", 0}, WidthCase{"Milk", 4},
                                           WidthCase{"Káva", 4},
                                           WidthCase{"e\xCC\x81", 1},  // e + combining acute
                                           WidthCase{"日本", 4}, WidthCase{"🍎x", 3},
                                           WidthCase{"a\tb", 3},  // the tab is a visible picture
                                           WidthCase{"\xFF\xFE", 2}));

// Characters as a person sees them, walked forwards and backwards: each case lists them.
struct GraphemeCase {
    const char* name;
    std::vector<std::string> characters;
};

class Graphemes : public ::testing::TestWithParam<GraphemeCase> {};

TEST_P(Graphemes, SplitTheTextAlikeBothWays) {
    std::string text;
    for (const std::string& c : GetParam().characters) {
        text += c;
    }
    std::vector<std::string> forwards;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t next = UINextGraphemeBoundary(text, at);
        ASSERT_GT(next, at);
        forwards.push_back(text.substr(at, next - at));
        at = next;
    }
    EXPECT_EQ(forwards, GetParam().characters);
    std::vector<std::string> backwards;
    for (std::size_t at = text.size(); at > 0;) {
        const std::size_t previous = UIPreviousGraphemeBoundary(text, at);
        ASSERT_LT(previous, at);
        backwards.insert(backwards.begin(), text.substr(previous, at - previous));
        at = previous;
    }
    EXPECT_EQ(backwards, GetParam().characters);
    // An offset inside a character belongs to its start.
    if (GetParam().characters.size() > 1 && GetParam().characters.back().size() > 1) {
        EXPECT_EQ(UIGraphemeStart(text, text.size() - 1),
                  text.size() - GetParam().characters.back().size());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Graphemes,
    ::testing::Values(
        GraphemeCase{"Ascii", {"T", "e", "a"}},
        GraphemeCase{"AFlagIsOne", {"T", "e", "a", " ", "🇯🇵"}},
        // Regional indicators pair up from the first; an odd one stands alone.
        GraphemeCase{"FlagsPairFromTheStart", {"🇯🇵", "🇨🇿", "🇩"}},
        GraphemeCase{"CombiningMark", {"e\xCC\x81", "x"}},
        GraphemeCase{"JoinedEmoji", {"👩\u200D👩\u200D👧", "!"}},
        GraphemeCase{"SkinTone", {"👍🏽", "a"}},
        GraphemeCase{"VariationSelector", {"❤\uFE0F", "❤"}},
        // A joiner after a letter joins the letter, but does not tie the emoji after it.
        GraphemeCase{"JoinerAfterALetter", {"a\u200D", "😀"}},
        GraphemeCase{"InvisibleSpaceStandsAlone", {"x", "\u200B", "y"}},
        GraphemeCase{"BadBytesOneEach", {"\xFF", "\xFE", "a"}},
        GraphemeCase{"CrLf", {"\r\n", "a"}}),
    [](const auto& info) { return info.param.name; });

TEST(Text, ControlCharactersAndBadBytesBecomeVisibleReplacements) {
    EXPECT_EQ(UITextVisible("a\tb"), "a\u2409b");
    EXPECT_EQ(UITextVisible("\x1b[2J"), "\u241b[2J");
    EXPECT_EQ(UITextVisible("x\x7f"), "x\u2421");
    EXPECT_EQ(UITextVisible("\xC2\x85"), "\uFFFD");        // C1 control NEL
    EXPECT_EQ(UITextVisible("\xC0\xAF"), "\uFFFD\uFFFD");  // overlong: one replacement per byte
    EXPECT_EQ(UITextVisible("\xED\xA0\x80"), "\uFFFD\uFFFD\uFFFD");  // a lone surrogate
}

TEST(Text, TruncationEndsWithAnEllipsisAndKeepsWideCharactersWhole) {
    EXPECT_EQ(UITextTruncated("Bread", 5), "Bread");
    EXPECT_EQ(UITextTruncated("Bread and butter", 6), "Bread…");
    EXPECT_EQ(UITextTruncated("日本語", 4), "日…");  // 日本 would need a fifth cell for "…"
    EXPECT_EQ(UITextTruncated("abc", 1), "…");
    EXPECT_EQ(UITextTruncated("abc", 0), "");
    EXPECT_EQ(UITextWidth(UITextTruncated("ab🍎🍎🍎", 5)), 5);
}

// A screen that shows only ASCII gets "..." for the ellipsis, measured as the three cells it
// takes, and the other marks as one ASCII character each, in the cells of the mark.
TEST(Text, AnASCIIScreenCutsTextWithThreeDotsInTheSameCells) {
    struct Case {
        const char* text;
        int maxWidth;
        const char* expected;
    };
    const Case table[] = {
        {"Bread", 5, "Bread"},  {"Bread and butter", 6, "Bre..."},
        {"日本語", 5, "日..."}, {"日本語", 4, "..."},  // 日 and "..." need five cells
        {"abc", 2, ".."},       {"abcd", 3, "..."},
        {"Káva", 4, "Káva"},  // fits: the text itself is for the terminal to show
    };
    UISetASCIIOnly(true);
    for (const Case& c : table) {
        EXPECT_EQ(UITextTruncated(c.text, c.maxWidth), c.expected) << c.text << " " << c.maxWidth;
        EXPECT_LE(UITextWidth(UITextTruncated(c.text, c.maxWidth)), c.maxWidth) << c.text;
        Canvas canvas(8, 1);
        int used = canvas.drawText(0, 0, c.text, CellStyle{}, c.maxWidth);
        EXPECT_EQ(canvas.rowText(0), c.expected) << c.text;
        EXPECT_EQ(used, UITextWidth(c.expected)) << c.text;
    }
    for (int s = 0; s <= static_cast<int>(UISymbol::times); ++s) {
        auto symbol = static_cast<UISymbol>(s);
        std::string_view ascii = UISymbolText(symbol);
        for (char ch : ascii) {
            EXPECT_TRUE(ch > 0x20 && ch < 0x7f) << s;
        }
        UISetASCIIOnly(false);
        int unicodeWidth = UISymbolWidth(symbol);
        UISetASCIIOnly(true);
        if (symbol != UISymbol::ellipsis) {
            EXPECT_EQ(UITextWidth(ascii), unicodeWidth) << s;
        }
    }
    UISetASCIIOnly(false);
    EXPECT_EQ(UITextTruncated("Bread and butter", 6), "Bread…");
}

TEST(Text, CountsUtf16UnitsLikeThePlatformString) {
    EXPECT_EQ(UIUTF16Length("abc"), 3u);
    EXPECT_EQ(UIUTF16Length("čaj"), 3u);
    EXPECT_EQ(UIUTF16Length("日本"), 2u);
    EXPECT_EQ(UIUTF16Length("🍎"), 2u);  // outside the basic plane: a surrogate pair
    EXPECT_EQ(UIUTF16Length("\xFF"), 1u);
    EXPECT_EQ(UIUTF16Offset("a🍎b", 5), 3u);
}

TEST(Text, WrapsAtWordsAndCutsWordsLongerThanALine) {
    EXPECT_EQ(UITextWrapped("one two three", 7), (std::vector<std::string>{"one two", "three"}));
    EXPECT_EQ(UITextWrapped("abcdefgh", 3), (std::vector<std::string>{"abc", "def", "gh"}));
    EXPECT_EQ(UITextWrapped("a\n\nb", 5), (std::vector<std::string>{"a", "", "b"}));
}

TEST(CanvasText, DrawsWithinTheClipAndTheWidth) {
    Canvas canvas(10, 2);
    EXPECT_EQ(canvas.drawText(1, 0, "Bread and butter", {}, 6), 6);
    EXPECT_EQ(canvas.rowText(0), " Bread…");
    canvas.drawText(7, 1, "clipped", {}, -1, CanvasRect{0, 0, 9, 2});
    EXPECT_EQ(canvas.rowText(1), "       cl");
}

TEST(CanvasText, NeverLeavesHalfAWideCharacter) {
    Canvas canvas(6, 1);
    canvas.drawText(0, 0, "日本語", {});
    EXPECT_EQ(canvas.rowText(0), "日本語");
    canvas.put(1, 0, "x", 1, {}, canvas.bounds());  // lands on the right half of 日
    EXPECT_EQ(canvas.rowText(0), " x本語");
    canvas.put(3, 0, "界", 2, {}, canvas.bounds());  // straddles 本 and 語
    EXPECT_EQ(canvas.rowText(0), " x 界");
    EXPECT_EQ(canvas.at(5, 0).glyph, " ");
    canvas.drawText(4, 0, "日", {});  // its left half on 界's right half: 界 goes
    EXPECT_EQ(canvas.rowText(0), " x  日");
    canvas.drawText(5, 0, "本", {});  // would leave the canvas: drawn as a blank
    EXPECT_EQ(canvas.rowText(0), " x");
    EXPECT_EQ(canvas.at(5, 0).width, 1);
}

TEST(CanvasText, TextKeepsTheBackgroundUnderIt) {
    Canvas canvas(3, 1);
    CellStyle filled;
    filled.background = RGBA{0, 0, 1, 1};
    canvas.clear(filled);
    CellStyle bold;
    bold.bold = true;
    canvas.drawText(0, 0, "ab", bold);
    EXPECT_EQ(canvas.at(0, 0).style.background, (RGBA{0, 0, 1, 1}));
    EXPECT_TRUE(canvas.at(1, 0).style.bold);
}

}  // namespace
