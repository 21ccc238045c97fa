/*
 * Measures and shapes UTF-8 text for a grid of character cells. Each code point is decoded, given
 * a width of 0, 1 or 2 cells from sorted range tables, and grouped into clusters: a character, the
 * zero-width characters that follow it, and a visible picture in place of a control character.
 * UITextClusters is the common path: width, truncation, visible text and wrapping are all built on
 * its clusters and on UICharacterWidth. Grapheme boundaries for moving a cursor come from a
 * separate walk over code points with rules for CR LF, joiners, emoji sequences and flag pairs.
 * Both tables must stay sorted by first and free of overlaps for inTable's binary search to work.
 */
#include "Platform/UIKit/UIText.h"

#include <algorithm>
#include <iterator>

#include "Platform/Foundation/UTF8.h"
#include "Platform/UIKit/UISymbol.h"

namespace {

// Both ends are inclusive.
struct Range {
    char32_t first;
    char32_t last;
};

// Combining marks and other characters that take no cell of their own: they join the character
// before them.
constexpr Range kZeroWidth[] = {
    {0x0300, 0x036F},   {0x0483, 0x0489},   {0x0591, 0x05BD},   {0x05BF, 0x05BF},
    {0x05C1, 0x05C2},   {0x05C4, 0x05C5},   {0x05C7, 0x05C7},   {0x0610, 0x061A},
    {0x064B, 0x065F},   {0x0670, 0x0670},   {0x06D6, 0x06DC},   {0x06DF, 0x06E4},
    {0x06E7, 0x06E8},   {0x06EA, 0x06ED},   {0x0711, 0x0711},   {0x0730, 0x074A},
    {0x07A6, 0x07B0},   {0x07EB, 0x07F3},   {0x0816, 0x0819},   {0x081B, 0x0823},
    {0x0825, 0x0827},   {0x0829, 0x082D},   {0x0859, 0x085B},   {0x08D3, 0x08E1},
    {0x08E3, 0x0902},   {0x093A, 0x093A},   {0x093C, 0x093C},   {0x0941, 0x0948},
    {0x094D, 0x094D},   {0x0951, 0x0957},   {0x0962, 0x0963},   {0x0981, 0x0981},
    {0x09BC, 0x09BC},   {0x09C1, 0x09C4},   {0x09CD, 0x09CD},   {0x09E2, 0x09E3},
    {0x0A01, 0x0A02},   {0x0A3C, 0x0A3C},   {0x0A41, 0x0A51},   {0x0A70, 0x0A71},
    {0x0A75, 0x0A75},   {0x0A81, 0x0A82},   {0x0ABC, 0x0ABC},   {0x0AC1, 0x0AC8},
    {0x0ACD, 0x0ACD},   {0x0AE2, 0x0AE3},   {0x0B01, 0x0B01},   {0x0B3C, 0x0B3C},
    {0x0B3F, 0x0B3F},   {0x0B41, 0x0B44},   {0x0B4D, 0x0B4D},   {0x0B56, 0x0B56},
    {0x0B62, 0x0B63},   {0x0B82, 0x0B82},   {0x0BC0, 0x0BC0},   {0x0BCD, 0x0BCD},
    {0x0C00, 0x0C00},   {0x0C3E, 0x0C40},   {0x0C46, 0x0C56},   {0x0C62, 0x0C63},
    {0x0CBC, 0x0CBC},   {0x0CCC, 0x0CCD},   {0x0CE2, 0x0CE3},   {0x0D41, 0x0D44},
    {0x0D4D, 0x0D4D},   {0x0D62, 0x0D63},   {0x0DCA, 0x0DCA},   {0x0DD2, 0x0DD6},
    {0x0E31, 0x0E31},   {0x0E34, 0x0E3A},   {0x0E47, 0x0E4E},   {0x0EB1, 0x0EB1},
    {0x0EB4, 0x0EBC},   {0x0EC8, 0x0ECD},   {0x0F18, 0x0F19},   {0x0F35, 0x0F35},
    {0x0F37, 0x0F37},   {0x0F39, 0x0F39},   {0x0F71, 0x0F7E},   {0x0F80, 0x0F84},
    {0x0F86, 0x0F87},   {0x0F8D, 0x0FBC},   {0x0FC6, 0x0FC6},   {0x102D, 0x1030},
    {0x1032, 0x1037},   {0x1039, 0x103A},   {0x103D, 0x103E},   {0x1058, 0x1059},
    {0x105E, 0x1060},   {0x1071, 0x1074},   {0x1082, 0x1082},   {0x1085, 0x1086},
    {0x108D, 0x108D},   {0x109D, 0x109D},   {0x1160, 0x11FF},   {0x135D, 0x135F},
    {0x1712, 0x1714},   {0x1732, 0x1734},   {0x1752, 0x1753},   {0x1772, 0x1773},
    {0x17B4, 0x17B5},   {0x17B7, 0x17BD},   {0x17C6, 0x17C6},   {0x17C9, 0x17D3},
    {0x17DD, 0x17DD},   {0x180B, 0x180F},   {0x18A9, 0x18A9},   {0x1920, 0x1922},
    {0x1927, 0x1928},   {0x1932, 0x1932},   {0x1939, 0x193B},   {0x1A17, 0x1A18},
    {0x1A1B, 0x1A1B},   {0x1A56, 0x1A56},   {0x1A58, 0x1A7F},   {0x1AB0, 0x1AFF},
    {0x1B00, 0x1B03},   {0x1B34, 0x1B34},   {0x1B36, 0x1B3A},   {0x1B3C, 0x1B3C},
    {0x1B42, 0x1B42},   {0x1B6B, 0x1B73},   {0x1B80, 0x1B81},   {0x1BA2, 0x1BA5},
    {0x1BA8, 0x1BA9},   {0x1BAB, 0x1BAD},   {0x1C2C, 0x1C33},   {0x1C36, 0x1C37},
    {0x1CD0, 0x1CD2},   {0x1CD4, 0x1CE0},   {0x1CE2, 0x1CE8},   {0x1CED, 0x1CED},
    {0x1CF4, 0x1CF4},   {0x1CF8, 0x1CF9},   {0x1DC0, 0x1DFF},   {0x200B, 0x200F},
    {0x202A, 0x202E},   {0x2060, 0x2064},   {0x20D0, 0x20F0},   {0x2CEF, 0x2CF1},
    {0x2D7F, 0x2D7F},   {0x2DE0, 0x2DFF},   {0x302A, 0x302D},   {0x3099, 0x309A},
    {0xA66F, 0xA672},   {0xA674, 0xA67D},   {0xA69E, 0xA69F},   {0xA6F0, 0xA6F1},
    {0xA802, 0xA802},   {0xA806, 0xA806},   {0xA80B, 0xA80B},   {0xA825, 0xA826},
    {0xA8C4, 0xA8C5},   {0xA8E0, 0xA8F1},   {0xA926, 0xA92D},   {0xA947, 0xA951},
    {0xA980, 0xA982},   {0xA9B3, 0xA9B3},   {0xA9B6, 0xA9B9},   {0xA9BC, 0xA9BD},
    {0xAA29, 0xAA2E},   {0xAA31, 0xAA32},   {0xAA35, 0xAA36},   {0xAA43, 0xAA43},
    {0xAA4C, 0xAA4C},   {0xAAB0, 0xAAB0},   {0xAAB2, 0xAAB4},   {0xAAB7, 0xAAB8},
    {0xAABE, 0xAABF},   {0xAAC1, 0xAAC1},   {0xABE5, 0xABE5},   {0xABE8, 0xABE8},
    {0xABED, 0xABED},   {0xD7B0, 0xD7FF},   {0xFB1E, 0xFB1E},   {0xFE00, 0xFE0F},
    {0xFE20, 0xFE2F},   {0xFEFF, 0xFEFF},   {0x101FD, 0x101FD}, {0x10A01, 0x10A0F},
    {0x10A38, 0x10A3F}, {0x11001, 0x11001}, {0x11038, 0x11046}, {0x1107F, 0x11081},
    {0x110B3, 0x110B6}, {0x110B9, 0x110BA}, {0x11100, 0x11102}, {0x11127, 0x1112B},
    {0x1D167, 0x1D169}, {0x1D17B, 0x1D182}, {0x1D185, 0x1D18B}, {0x1D1AA, 0x1D1AD},
    {0x1F3FB, 0x1F3FF}, {0xE0001, 0xE0001}, {0xE0020, 0xE007F}, {0xE0100, 0xE01EF},
};

// East Asian wide and fullwidth characters and the emoji that terminals draw two cells wide.
constexpr Range kWide[] = {
    {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},
    {0x23F0, 0x23F0},   {0x23F3, 0x23F3},   {0x25FD, 0x25FE},   {0x2614, 0x2615},
    {0x2648, 0x2653},   {0x267F, 0x267F},   {0x2693, 0x2693},   {0x26A1, 0x26A1},
    {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},   {0x26CE, 0x26CE},
    {0x26D4, 0x26D4},   {0x26EA, 0x26EA},   {0x26F2, 0x26F3},   {0x26F5, 0x26F5},
    {0x26FA, 0x26FA},   {0x26FD, 0x26FD},   {0x2705, 0x2705},   {0x270A, 0x270B},
    {0x2728, 0x2728},   {0x274C, 0x274C},   {0x274E, 0x274E},   {0x2753, 0x2755},
    {0x2757, 0x2757},   {0x2795, 0x2797},   {0x27B0, 0x27B0},   {0x27BF, 0x27BF},
    {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},   {0x2E80, 0x303E},
    {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},
    {0xA960, 0xA97F},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE10, 0xFE19},
    {0xFE30, 0xFE6F},   {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x16FE0, 0x16FE4},
    {0x17000, 0x18AFF}, {0x1B000, 0x1B2FF}, {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF},
    {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A}, {0x1F200, 0x1F202}, {0x1F210, 0x1F23B},
    {0x1F240, 0x1F248}, {0x1F250, 0x1F251}, {0x1F260, 0x1F265}, {0x1F300, 0x1F320},
    {0x1F32D, 0x1F335}, {0x1F337, 0x1F37C}, {0x1F37E, 0x1F393}, {0x1F3A0, 0x1F3CA},
    {0x1F3CF, 0x1F3D3}, {0x1F3E0, 0x1F3F0}, {0x1F3F4, 0x1F3F4}, {0x1F3F8, 0x1F3FA},
    {0x1F400, 0x1F43E}, {0x1F440, 0x1F440}, {0x1F442, 0x1F4FC}, {0x1F4FF, 0x1F53D},
    {0x1F54B, 0x1F54E}, {0x1F550, 0x1F567}, {0x1F57A, 0x1F57A}, {0x1F595, 0x1F596},
    {0x1F5A4, 0x1F5A4}, {0x1F5FB, 0x1F64F}, {0x1F680, 0x1F6C5}, {0x1F6CC, 0x1F6CC},
    {0x1F6D0, 0x1F6D2}, {0x1F6D5, 0x1F6D7}, {0x1F6EB, 0x1F6EC}, {0x1F6F4, 0x1F6FC},
    {0x1F7E0, 0x1F7EB}, {0x1F90C, 0x1F93A}, {0x1F93C, 0x1F945}, {0x1F947, 0x1F9FF},
    {0x1FA70, 0x1FAFF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};

template <size_t N>
bool inTable(const Range (&table)[N], char32_t c) {
    // upper_bound finds the first range that starts after c, so the range just before it is the
    // only one that can hold c; a value lying between two ranges steps back to the lower one and
    // then fails the last check.
    auto it = std::upper_bound(std::begin(table), std::end(table), c,
                               [](char32_t value, const Range& r) { return value < r.first; });
    // c lies before the first range.
    if (it == std::begin(table)) {
        return false;
    }
    --it;
    return c >= it->first && c <= it->last;
}

bool isControl(char32_t c) {
    // C0 controls, DEL and the C1 controls.
    return c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0);
}

// What drawing shows instead of a control character: the control pictures for C0 and DEL, the
// replacement character for C1.
char32_t visibleReplacement(char32_t c) {
    if (c < 0x20) {
        return 0x2400 + c;
    }
    if (c == 0x7F) {
        return 0x2421;
    }
    return 0xFFFD;
}

bool isZeroWidth(char32_t c) {
    // Covers the invisible format characters as well as combining marks; extendsCharacter and
    // isFormatCharacter tell them apart.
    return inTable(kZeroWidth, c);
}

// Invisible format characters that mean nothing without a character before them.
bool isFormatCharacter(char32_t c) {
    return (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2060 && c <= 0x2064) || c == 0xFEFF;
}

bool isRegionalIndicator(char32_t c) {
    return c >= 0x1F1E6 && c <= 0x1F1FF;
}

// Emoji and the symbols that may stand in an emoji sequence, roughly as Unicode's
// Extended_Pictographic property has them (the modifiers and regional indicators excluded).
bool isPictographic(char32_t c) {
    // Inside this block everything counts except the regional indicators and the emoji modifiers,
    // which join or pair by their own rules.
    if (c >= 0x1F000 && c <= 0x1FAFF) {
        return !isRegionalIndicator(c) && !(c >= 0x1F3FB && c <= 0x1F3FF);
    }
    return (c >= 0x2190 && c <= 0x21FF) || (c >= 0x2300 && c <= 0x23FF) ||
           (c >= 0x2600 && c <= 0x27BF) || (c >= 0x2B00 && c <= 0x2BFF) || c == 0x00A9 ||
           c == 0x00AE || c == 0x203C || c == 0x2049 || c == 0x2122 || c == 0x2139 || c == 0x3030 ||
           c == 0x303D || c == 0x3297 || c == 0x3299;
}

constexpr char32_t kZeroWidthJoiner = 0x200D;

// What joins the character before it: combining marks, variation selectors, emoji modifiers,
// tags and the joiners; not the invisible format characters that stand on their own.
bool extendsCharacter(char32_t c) {
    // A zero-width character extends what comes before it unless it is a format character, and two
    // of the format characters, 0x200C and the joiner, still extend.
    return isZeroWidth(c) && (!isFormatCharacter(c) || c == 0x200C || c == kZeroWidthJoiner);
}

}  // namespace

int UICharacterWidth(char32_t c) {
    // The order matters: controls are tested before the zero-width table, so each one keeps the
    // single cell its replacement takes.
    if (c >= 0x20 && c < 0x7F) {
        return 1;  // the common case, without a look at the tables
    }
    if (isControl(c)) {
        return 1;  // drawn as its one-cell replacement
    }
    if (isZeroWidth(c)) {
        return 0;
    }
    if (inTable(kWide, c)) {
        return 2;
    }
    // Anything in neither table, including unassigned code points, takes one cell.
    return 1;
}

UIDecodedChar UIDecodeUTF8(std::string_view s, std::size_t offset) {
    // Both failures give the replacement character with length 1, so each caller's loop moves on
    // by at least one byte and picks up again at the next one.
    if (offset >= s.size()) {
        return {UTF8::kReplacement, 1};
    }
    const UTF8::Decoded d = UTF8::decode(s.substr(offset));
    if (d.status != UTF8::Status::ok) {
        return {UTF8::kReplacement, 1};
    }
    return {d.codePoint, d.length};
}

void UIAppendUTF8(std::string& out, char32_t c) {
    UTF8::append(out, c);
}

std::vector<UITextCluster> UITextClusters(std::string_view utf8) {
    std::vector<UITextCluster> clusters;
    // Each cluster consumes at least one byte, so the byte count bounds the number of clusters.
    clusters.reserve(utf8.size());
    std::size_t offset = 0;
    while (offset < utf8.size()) {
        unsigned char byte = static_cast<unsigned char>(utf8[offset]);
        if (byte >= 0x20 && byte < 0x7F) {
            // Plain ASCII, unless a combining mark follows it (handled below).
            clusters.push_back(UITextCluster{std::string(1, static_cast<char>(byte)), 1});
            ++offset;
            continue;
        }
        UIDecodedChar d = UIDecodeUTF8(utf8, offset);
        offset += d.length;
        char32_t c = d.codePoint;
        // A control always starts a cluster of its own; a combining mark after it joins its
        // replacement.
        if (isControl(c)) {
            UITextCluster cluster;
            UIAppendUTF8(cluster.glyph, visibleReplacement(c));
            cluster.width = 1;
            clusters.push_back(std::move(cluster));
            continue;
        }
        int width = UICharacterWidth(c);
        // A zero-width character joins the previous cluster and adds no width, whether that
        // cluster was ASCII, wide or a control picture.
        if (width == 0) {
            if (!clusters.empty()) {
                UIAppendUTF8(clusters.back().glyph, c);
            } else if (!isFormatCharacter(c)) {
                // A mark with nothing to sit on is shown on a dotted circle, as fonts do.
                UITextCluster cluster;
                // The mark is drawn after the circle and the cluster gets no width here; a format
                // character in the same place is dropped.
                UIAppendUTF8(cluster.glyph, 0x25CC);
                UIAppendUTF8(cluster.glyph, c);
                clusters.push_back(std::move(cluster));
            }
            continue;
        }
        UITextCluster cluster;
        UIAppendUTF8(cluster.glyph, c);
        cluster.width = width;
        clusters.push_back(std::move(cluster));
    }
    return clusters;
}

int UITextWidth(std::string_view utf8) {
    // The width drawn for the text, counting control pictures and dropping zero-width characters.
    int width = 0;
    for (const UITextCluster& c : UITextClusters(utf8)) {
        width += c.width;
    }
    return width;
}

int UITextClustersTruncate(std::vector<UITextCluster>& clusters, int maxWidth) {
    // Returns the width that remains; text that already fits is left untouched.
    int total = 0;
    for (const UITextCluster& c : clusters) {
        total += c.width;
    }
    if (total <= maxWidth) {
        return total;
    }
    if (maxWidth <= 0) {
        clusters.clear();
        return 0;
    }
    // The ASCII ellipsis takes three cells; in less room it is as many dots as fit.
    const int ellipsis = std::min(UISymbolWidth(UISymbol::ellipsis), maxWidth);
    int used = 0;
    size_t keep = 0;
    // A cluster is kept only if it and the ellipsis both fit: with clusters of width 2 and room
    // for 3 before the ellipsis, one cluster stays and the result is a cell short of maxWidth.
    while (keep < clusters.size() && used + clusters[keep].width <= maxWidth - ellipsis) {
        used += clusters[keep].width;
        ++keep;
    }
    clusters.resize(keep);
    if (UIIsASCIIOnly()) {
        clusters.insert(clusters.end(), static_cast<size_t>(ellipsis), UITextCluster{".", 1});
    } else {
        clusters.push_back(UITextCluster{std::string(UISymbolText(UISymbol::ellipsis)), 1});
    }
    return used + ellipsis;
}

std::string UITextTruncated(std::string_view utf8, int maxWidth) {
    // No room gives empty text.
    if (maxWidth <= 0) {
        return {};
    }
    std::vector<UITextCluster> clusters = UITextClusters(utf8);
    UITextClustersTruncate(clusters, maxWidth);
    std::string out;
    for (const UITextCluster& c : clusters) {
        out += c.glyph;
    }
    return out;
}

std::string UITextVisible(std::string_view utf8) {
    // The same text with control characters shown as their pictures and leading format characters
    // dropped.
    std::string out;
    for (const UITextCluster& c : UITextClusters(utf8)) {
        out += c.glyph;
    }
    return out;
}

std::size_t UIUTF16Length(std::string_view utf8) {
    // Code points from 0x10000 up take a surrogate pair; a malformed byte counts as one unit, like
    // the replacement character it decodes to.
    std::size_t units = 0;
    std::size_t offset = 0;
    while (offset < utf8.size()) {
        UIDecodedChar d = UIDecodeUTF8(utf8, offset);
        offset += d.length;
        units += d.codePoint >= 0x10000 ? 2 : 1;
    }
    return units;
}

std::size_t UIUTF16Offset(std::string_view utf8, std::size_t byteOffset) {
    // An offset past the end counts the whole string.
    return UIUTF16Length(utf8.substr(0, std::min(byteOffset, utf8.size())));
}

std::size_t UINextGraphemeBoundary(std::string_view utf8, std::size_t offset) {
    if (offset >= utf8.size()) {
        return utf8.size();
    }
    const UIDecodedChar first = UIDecodeUTF8(utf8, offset);
    std::size_t pos = offset + first.length;
    // CR LF stays together as one step.
    if (first.codePoint == '\r' && pos < utf8.size() && utf8[pos] == '\n') {
        return pos + 1;
    }
    // Any other control stands alone, and nothing extends it.
    if (isControl(first.codePoint)) {
        return pos;
    }
    bool flagHalf = isRegionalIndicator(first.codePoint);  // a second indicator makes the flag
    bool emoji = isPictographic(first.codePoint);          // an emoji with what extends it so far
    bool joined = false;                                   // the emoji so far ends in a joiner
    // Example: two regional indicators make one step and a third starts the next; a pictograph, a
    // joiner and a second pictograph make one step; a letter followed by a joiner keeps the joiner
    // but stops before a pictograph after it, since emoji is false.
    while (pos < utf8.size()) {
        const UIDecodedChar next = UIDecodeUTF8(utf8, pos);
        const char32_t c = next.codePoint;
        if (extendsCharacter(c)) {
            joined = emoji && c == kZeroWidthJoiner;
            // A mark after a lone regional indicator ends its chance to pair.
            flagHalf = false;
        } else if (joined && isPictographic(c)) {
            joined = false;
        } else if (flagHalf && isRegionalIndicator(c)) {
            flagHalf = false;
        } else {
            break;
        }
        pos += next.length;
    }
    return pos;
}

std::size_t UIGraphemeStart(std::string_view utf8, std::size_t offset) {
    // Boundaries are found from the start: a run of regional indicators pairs up from its first.
    offset = std::min(offset, utf8.size());
    // Each call walks from the start of the text, so it costs time in proportion to offset.
    std::size_t boundary = 0;
    while (boundary < offset) {
        const std::size_t next = UINextGraphemeBoundary(utf8, boundary);
        // An offset inside a cluster returns that cluster's start: with four 4-byte regional
        // indicators the boundaries are 0, 8 and 16, so offset 12 returns 8.
        if (next > offset) {
            break;
        }
        boundary = next;
    }
    return boundary;
}

std::size_t UIPreviousGraphemeBoundary(std::string_view utf8, std::size_t offset) {
    offset = std::min(offset, utf8.size());
    // The start of the cluster holding the byte before offset: with the four indicators above,
    // offset 16 returns 8.
    return offset == 0 ? 0 : UIGraphemeStart(utf8, offset - 1);
}

std::vector<std::string> UITextWrapped(std::string_view utf8, int width) {
    std::vector<std::string> lines;
    if (width <= 0) {
        return lines;
    }
    // Paragraphs end at line feeds; within one, words are separated by spaces.
    std::size_t start = 0;
    // Using <= gives text ending in a line feed a last, empty paragraph, and so a last, empty
    // line.
    while (start <= utf8.size()) {
        std::size_t end = utf8.find('\n', start);
        std::string_view paragraph = utf8.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        std::string line;
        int lineWidth = 0;
        bool any = false;
        std::size_t pos = 0;
        // Runs of spaces give empty words, which are skipped, so words are always joined by one
        // space.
        while (pos <= paragraph.size()) {
            std::size_t space = paragraph.find(' ', pos);
            std::string_view word = paragraph.substr(
                pos, space == std::string_view::npos ? std::string_view::npos : space - pos);
            // size + 1 ends the loop after the last word.
            pos = space == std::string_view::npos ? paragraph.size() + 1 : space + 1;
            if (word.empty()) {
                continue;
            }
            std::vector<UITextCluster> clusters = UITextClusters(word);
            int wordWidth = 0;
            for (const UITextCluster& c : clusters) {
                wordWidth += c.width;
            }
            // Example with width 5 and the text "ab cd ef": "cd" fits after "ab" (2 + 1 + 2 = 5),
            // "ef" does not (5 + 1 + 2 > 5), so the lines are "ab cd" and "ef".
            if (lineWidth > 0 && lineWidth + 1 + wordWidth <= width) {
                line += ' ';
                lineWidth += 1;
            } else if (lineWidth > 0) {
                lines.push_back(std::move(line));
                line.clear();
                lineWidth = 0;
            }
            for (const UITextCluster& c : clusters) {
                // A word wider than the line is broken at cluster boundaries, so no cluster is
                // ever split.
                if (lineWidth + c.width > width) {
                    if (lineWidth > 0) {
                        lines.push_back(std::move(line));
                    }
                    line.clear();
                    lineWidth = 0;
                    if (c.width > width) {
                        continue;  // a wide character cannot fit a one-cell line at all
                    }
                }
                line += c.glyph;
                lineWidth += c.width;
            }
            any = true;
        }
        // An empty paragraph, or one of only spaces, still gives one empty line, so paragraphs
        // keep their line feeds.
        if (lineWidth > 0 || !any) {
            lines.push_back(std::move(line));
        }
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }
    return lines;
}
