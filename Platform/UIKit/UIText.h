#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// How text meets the cells of a terminal, decided here and not by the locale: East Asian wide
// and fullwidth characters and emoji take two cells, combining marks and other zero-width
// characters none, everything else one. Control characters (C0, DEL, C1) are never drawn as
// themselves: each becomes a visible replacement (U+2400.. control pictures, or U+FFFD), and so
// does every byte that is not valid UTF-8.

// Display width of one code point after replacement: 0, 1 or 2.
int UICharacterWidth(char32_t c);

// One drawable unit: a base character with the zero-width characters that follow it.
struct UITextCluster {
    std::string glyph;  // UTF-8, never a control character
    int width = 1;      // 1 or 2
};

std::vector<UITextCluster> UITextClusters(std::string_view utf8);

// Cuts clusters to at most `maxWidth` cells, ending with an ellipsis when they do not fit ("…",
// or "..." on a screen that shows only ASCII, see UISymbol.h); returns the
// cells they take then. (UITextTruncated on clusters already made.)
int UITextClustersTruncate(std::vector<UITextCluster>& clusters, int maxWidth);

// Cells that the text takes when drawn.
int UITextWidth(std::string_view utf8);

// The text cut to at most `maxWidth` cells; a text that does not fit ends with an ellipsis.
std::string UITextTruncated(std::string_view utf8, int maxWidth);

// The text with every control character and invalid byte replaced as drawing replaces it.
std::string UITextVisible(std::string_view utf8);

// UTF-8 decoding and UTF-16 counting. Invalid bytes decode one at a time as U+FFFD.
struct UIDecodedChar {
    char32_t codePoint = 0;
    std::size_t length = 0;  // bytes taken from the input, at least 1
};
UIDecodedChar UIDecodeUTF8(std::string_view s, std::size_t offset);
void UIAppendUTF8(std::string& out, char32_t c);

// Code units that the text takes in UTF-16 (invalid bytes count as one unit each).
std::size_t UIUTF16Length(std::string_view utf8);
// The UTF-16 offset of a byte offset (which must fall on a character boundary).
std::size_t UIUTF16Offset(std::string_view utf8, std::size_t byteOffset);

// Characters as a person sees them (grapheme clusters): a letter with its combining marks, a
// flag (two regional indicators), an emoji with its modifiers and the emoji that zero-width
// joiners tie to it. Editing moves and deletes by them. Offsets are bytes of `utf8`.
// The end of the character that starts at `offset`; `utf8.size()` at or past the end.
std::size_t UINextGraphemeBoundary(std::string_view utf8, std::size_t offset);
// The start of the character that ends at `offset` (or holds the byte before it); 0 at the start.
std::size_t UIPreviousGraphemeBoundary(std::string_view utf8, std::size_t offset);
// The start of the character that holds the byte at `offset` (`offset` itself on a boundary).
std::size_t UIGraphemeStart(std::string_view utf8, std::size_t offset);

// Words broken into lines of at most `width` cells; a word longer than a line is cut.
std::vector<std::string> UITextWrapped(std::string_view utf8, int width);
