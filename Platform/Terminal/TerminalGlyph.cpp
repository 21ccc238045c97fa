#include "Platform/Terminal/TerminalGlyph.h"

#include <cwchar>
#include <vector>

namespace {

// Decodes strict UTF-8; false on any byte that is not part of a valid character.
bool decode(std::string_view s, std::vector<char32_t>& out) {
    size_t i = 0;
    while (i < s.size()) {
        auto lead = static_cast<unsigned char>(s[i]);
        size_t length = 0;
        char32_t cp = 0;
        char32_t min = 0;
        if (lead < 0x80) {
            length = 1;
            cp = lead;
        } else if (lead >= 0xc2 && lead <= 0xdf) {
            length = 2;
            cp = lead & 0x1f;
            min = 0x80;
        } else if (lead >= 0xe0 && lead <= 0xef) {
            length = 3;
            cp = lead & 0x0f;
            min = 0x800;
        } else if (lead >= 0xf0 && lead <= 0xf4) {
            length = 4;
            cp = lead & 0x07;
            min = 0x10000;
        } else {
            return false;
        }
        if (i + length > s.size()) {
            return false;
        }
        for (size_t k = 1; k < length; ++k) {
            auto c = static_cast<unsigned char>(s[i + k]);
            if ((c & 0xc0) != 0x80) {
                return false;
            }
            cp = (cp << 6) | (c & 0x3f);
        }
        if (cp < min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) {
            return false;
        }
        out.push_back(cp);
        i += length;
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
    if (cps.empty()) {
        result.text = L" ";
        result.padded = cellWidth == 2;
        return result;
    }
    char32_t first = cps[0];
    if (isControl(first) || isFormatMark(first) || (!unicode && first > 0x7e)) {
        return replaced();
    }
    int width = first < 0x7f ? 1 : widthOf(first);
    if (width < 1 || width > cellWidth) {
        return replaced();
    }
    result.text.assign(1, static_cast<wchar_t>(first));
    result.padded = width < cellWidth;
    for (size_t i = 1; i < cps.size() && result.text.size() <= kMaxMarks; ++i) {
        char32_t cp = cps[i];
        if (unicode && !isControl(cp) && !isFormatMark(cp) && cp > 0x7e && widthOf(cp) == 0) {
            result.text += static_cast<wchar_t>(cp);
        }
    }
    return result;
}
