#pragma once

#include <string>
#include <string_view>

// What one canvas cell puts on the terminal: a spacing character and the combining marks that
// belong to it, checked so that nothing but visible text can reach the terminal whatever the
// canvas holds. Control characters (C0, DEL, C1), invalid UTF-8, characters the terminal's locale
// cannot show and characters whose width disagrees with the cell become a replacement
// character; marks that can change the width or the direction of text around them are dropped.
struct TerminalGlyph {
    std::wstring text;    // the spacing character first, then at most kMaxMarks marks
    bool padded = false;  // a narrow character stands in a wide cell: a blank fills the rest

    static constexpr size_t kMaxMarks = 4;  // curses keeps five characters in a cell

    // `cellWidth`: 1, or 2 for a wide cell whose right half is free for it. `unicode`: the
    // locale's character set is UTF-8; otherwise only ASCII is drawn.
    static TerminalGlyph forCell(std::string_view glyph, int cellWidth, bool unicode);

    static bool isControl(char32_t cp) { return cp < 0x20 || (cp >= 0x7f && cp <= 0x9f); }
    // Invisible characters that steer the text around them: bidirectional controls, joiners,
    // variation selectors, tags.
    static bool isFormatMark(char32_t cp);
};
