/*
 * Turns one cell's UTF-8 text into the wide string that curses draws. The input is decoded
 * strictly and then checked: the first character must be visible, allowed by the locale, and
 * narrow or wide enough for the cell. Anything else gives `'?'`, or U+FFFD under a UTF-8 locale.
 * Zero-width marks after the first character are kept, and `padded` says when a blank must fill a
 * wide cell.
 */
#include "Platform/Terminal/TerminalGlyph.h"

#include <cwchar>
#include <vector>

#include "Platform/UIKit/UIText.h"

namespace {

// Decodes strict UTF-8; false on any byte that is not part of a valid character. The toolkit's
// decoder marks such a byte as a one-byte U+FFFD; a real U+FFFD takes three.
bool decode(std::string_view s, std::vector<char32_t>& out) {
    for (size_t i = 0; i < s.size();) {
        const UIDecodedChar c = UIDecodeUTF8(s, i);
        if (c.codePoint == 0xFFFD && c.length == 1) {
            return false;
        }
        out.push_back(c.codePoint);
        i += c.length;
    }
    return true;
}

int widthOf(char32_t cp) {
    return wcwidth(static_cast<wchar_t>(cp));
}

}  // namespace

bool TerminalGlyph::isFormatMark(char32_t cp) {
    return cp == 0x061c || cp == 0x180e || (cp >= 0x200b && cp <= 0x200f) ||
           (cp >= 0x2028 && cp <= 0x202e) || (cp >= 0x2060 && cp <= 0x206f) || cp == 0xfeff ||
           (cp >= 0xfe00 && cp <= 0xfe0f) || (cp >= 0xfff9 && cp <= 0xfffb) ||
           (cp >= 0xe0000 && cp <= 0xe0fff);
}

TerminalGlyph TerminalGlyph::forCell(std::string_view glyph, int cellWidth, bool unicode) {
    const wchar_t replacement = unicode ? L'\uFFFD' : L'?';
    TerminalGlyph result;
    // Any width other than 2 counts as 1.
    if (cellWidth != 2) {
        cellWidth = 1;
    }
    auto replaced = [&] {
        result.text.assign(1, replacement);
        result.padded = cellWidth == 2;
        return result;
    };

    std::vector<char32_t> cps;
    if (!decode(glyph, cps)) {
        return replaced();
    }
    // An empty glyph draws as a blank.
    if (cps.empty()) {
        result.text = L" ";
        result.padded = cellWidth == 2;
        return result;
    }
    char32_t first = cps[0];
    if (isControl(first) || isFormatMark(first) || (!unicode && first > 0x7e)) {
        return replaced();
    }
    // `wcwidth` gives -1 for what the locale cannot print, and that is replaced. A wide character
    // (2) in a cell of width 1 is replaced; a narrow one in a cell of width 2 is kept and padded.
    int width = first < 0x7f ? 1 : widthOf(first);
    if (width < 1 || width > cellWidth) {
        return replaced();
    }
    result.text.assign(1, static_cast<wchar_t>(first));
    result.padded = width < cellWidth;
    // The size is checked before each append, so the text stops at 5 characters, the first plus 4
    // marks; later marks are dropped.
    for (size_t i = 1; i < cps.size() && result.text.size() <= kMaxMarks; ++i) {
        char32_t cp = cps[i];
        // Only non-ASCII zero-width characters under a UTF-8 locale count as marks; any other
        // character after the first is dropped.
        if (unicode && !isControl(cp) && !isFormatMark(cp) && cp > 0x7e && widthOf(cp) == 0) {
            result.text += static_cast<wchar_t>(cp);
        }
    }
    return result;
}
