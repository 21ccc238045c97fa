/*
 * Folds text into a form that compares the same under every locale and looks for a folded query
 * inside folded product names. `fold` walks the UTF-8 bytes, lowering ASCII in place and decoding
 * longer sequences with `utf8SequenceAt`. `appendFolded` maps each code point through the Latin
 * tables, the Greek switch or the Cyrillic offsets, and re-encodes the result with `append`. A
 * `ListSearch` folds its query once; `matches` refolds every name into the mutable `scratch_`, so
 * all calls on one object share that buffer, and `first` and `next` scan rows through `matches`.
 */
#include "ListData/ListSearch.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "ListData/UTF8Sequence.h"

namespace {

// Encodes a code point as UTF-8, one to four bytes chosen by its range; e.g. U+00E9 is below 0x800
// and gives 0xC3 (0xC0 | 3) then 0xA9 (0x80 | 0x29).
void append(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Latin-1 letters from U+00C0 on, and Latin Extended-A from U+0100, as their plain letters; "*"
// marks those that become two letters or none, handled one by one.
constexpr std::string_view kLatin1 =
    "aaaaaa*ceeeeiiii"   // C0..CF: Æ at C6
    "dnooooo*ouuuuy**"   // D0..DF: × at D7, Þ at DE, ß at DF
    "aaaaaa*ceeeeiiii"   // E0..EF: æ at E6
    "dnooooo*ouuuuy*y";  // F0..FF: ÷ at F7, þ at FE
// Both tables hold one char per code point and are indexed by the offset from their first code
// point, 0xC0 or 0x100, so each must keep exactly 16 chars per row.
constexpr std::string_view kLatinExtendedA =
    "aaaaaaccccccccdd"   // 0100
    "ddeeeeeeeeeegggg"   // 0110
    "gggghhhhiiiiiiii"   // 0120
    "ii**jjkkklllllll"   // 0130: Ĳ ĳ
    "lllnnnnnnnnnoooo"   // 0140
    "oo**rrrrrrssssss"   // 0150: Œ œ
    "sssttttttuuuuuuu"   // 0160
    "uuuuwwyyyzzzzzzs";  // 0170

// A mark yields nothing, so a letter written as base letter plus a combining accent folds like the
// single accented code point.
bool isCombiningMark(char32_t c) {
    return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) ||
           (c >= 0x1DC0 && c <= 0x1DFF) || (c >= 0x20D0 && c <= 0x20FF) ||
           (c >= 0xFE20 && c <= 0xFE2F);
}

// Greek letters with tonos or dialytika, upper and lower case, as their plain lower-case letters.
char32_t plainGreek(char32_t c) {
    switch (c) {
        case 0x0386:
        case 0x03AC:
            return 0x03B1;  // alpha
        case 0x0388:
        case 0x03AD:
            return 0x03B5;  // epsilon
        case 0x0389:
        case 0x03AE:
            return 0x03B7;  // eta
        case 0x038A:
        case 0x03AF:
        case 0x03AA:
        case 0x03CA:
        case 0x0390:
            return 0x03B9;  // iota
        case 0x038C:
        case 0x03CC:
            return 0x03BF;  // omicron
        case 0x038E:
        case 0x03CD:
        case 0x03AB:
        case 0x03CB:
        case 0x03B0:
            return 0x03C5;  // upsilon
        case 0x038F:
        case 0x03CE:
            return 0x03C9;  // omega
        case 0x03C2:
            return 0x03C3;  // final sigma
        default:
            break;
    }
    // Capitals U+0391..U+03A9 lie 0x20 below their lower-case letters, e.g. U+0391 becomes U+03B1.
    if (c >= 0x0391 && c <= 0x03A9) {
        return c + 0x20;
    }
    return c;
}

void appendFolded(std::string& out, char32_t c) {
    if (c >= 'A' && c <= 'Z') {
        out += static_cast<char>(c + ('a' - 'A'));
        return;
    }
    if (c < 0x80) {
        out += static_cast<char>(c);
        return;
    }
    if (isCombiningMark(c)) {
        return;
    }
    // A '*' entry falls through to the multi-letter cases below; any other starred code point is
    // written back unchanged.
    if (c >= 0xC0 && c <= 0xFF) {
        const char plain = kLatin1[c - 0xC0];
        if (plain != '*') {
            out += plain;
        } else if (c == 0xC6 || c == 0xE6) {
            out += "ae";
        } else if (c == 0xDE || c == 0xFE) {
            out += "th";
        } else if (c == 0xDF) {
            out += "ss";
        } else {
            append(out, c);  // × and ÷
        }
        return;
    }
    if (c >= 0x100 && c <= 0x17F) {
        const char plain = kLatinExtendedA[c - 0x100];
        if (plain != '*') {
            out += plain;
        } else {
            out += (c == 0x132 || c == 0x133) ? "ij" : "oe";
        }
        return;
    }
    // `plainGreek` returns unlisted code points as they are, and `append` re-encodes them.
    if (c >= 0x0386 && c <= 0x03CE) {
        append(out, plainGreek(c));
        return;
    }
    // Checked before the ranges below: U+0401 also lies in U+0400..U+040F and would otherwise
    // shift by 0x50 to U+0451 instead of becoming U+0435.
    if (c == 0x0401 || c == 0x0451) {
        append(out, 0x0435);  // ё as е, as Russian readers take it
        return;
    }
    if (c >= 0x0410 && c <= 0x042F) {
        append(out, c + 0x20);
        return;
    }
    // These capitals lie 0x50 below their lower-case letters, e.g. U+0404 becomes U+0454.
    if (c >= 0x0400 && c <= 0x040F) {
        append(out, c + 0x50);
        return;
    }
    // Any other code point, including other scripts, is kept unchanged.
    append(out, c);
}

void fold(std::string_view text, std::string& out) {
    // Clearing first lets `matches` reuse `scratch_` for every name.
    out.clear();
    for (std::size_t at = 0; at < text.size();) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte < 0x80) {
            out += static_cast<char>(byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : byte);
            ++at;
            continue;
        }
        const UTF8Sequence d = utf8SequenceAt(text, at);
        if (d.valid) {
            appendFolded(out, d.codePoint);
        } else {
            // Only the first byte is copied; the walk then moves on by the length `utf8SequenceAt`
            // reports.
            out += text[at];
        }
        at += d.length;
    }
}

}  // namespace

std::string searchFolded(std::string_view text) {
    std::string out;
    fold(text, out);
    return out;
}

ListSearch::ListSearch(std::string_view query) : query_(searchFolded(query)) {}

bool ListSearch::matches(std::string_view name) const {
    // Returning early makes an empty query match nothing, where `find` would match the empty
    // string at position 0 of every name.
    if (query_.empty()) {
        return false;
    }
    fold(name, scratch_);
    return scratch_.find(query_) != std::string::npos;
}

std::optional<ListSearch::Found> ListSearch::first(const std::vector<Product>& products) const {
    for (std::size_t row = 0; row < products.size(); ++row) {
        if (matches(products[row].productName)) {
            return Found{row, false};
        }
    }
    return std::nullopt;
}

std::optional<ListSearch::Found> ListSearch::next(const std::vector<Product>& products,
                                                  std::size_t from, bool forwards) const {
    const std::size_t count = products.size();
    if (count == 0 || query_.empty()) {
        return std::nullopt;
    }
    if (from >= count) {
        // Before the first row: forwards from the top, backwards from the bottom.
        for (std::size_t step = 0; step < count; ++step) {
            const std::size_t row = forwards ? step : count - 1 - step;
            if (matches(products[row].productName)) {
                return Found{row, false};
            }
        }
        return std::nullopt;
    }
    // Steps 1 to count visit every other row once and reach `from` itself last, at step count. A
    // match at or before `from` going forwards, or at or after it going backwards, came round an
    // end; e.g. count 5, from 3, forwards: a match at row 1 is reached at step 3 and is marked
    // wrapped, and so is row 3 itself.
    for (std::size_t step = 1; step <= count; ++step) {
        const std::size_t row = forwards ? (from + step) % count : (from + count - step) % count;
        if (matches(products[row].productName)) {
            return Found{row, forwards ? row <= from : row >= from};
        }
    }
    return std::nullopt;
}
