#include "Platform/Foundation/JSONEscaping.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>

#include "Platform/Foundation/UTF8.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
#define CESTOVO_SHUFFLED_ESCAPES 1
#endif

namespace DefaultsJSON {

namespace {

// Length of the well-formed UTF-8 character at `p`, or 0 when there is none.
size_t sequenceLength(const unsigned char* p, size_t available) {
    const UTF8::Decoded d =
        UTF8::decode(std::string_view(reinterpret_cast<const char*>(p), available));
    return d.status == UTF8::Status::ok ? d.length : 0;
}

// What JSON writes for each byte that it has to escape (the quote, the backslash and the control
// characters), as nlohmann-json writes it, padded to eight bytes so that every escape is one copy
// of a fixed size: the kind of escape never decides a branch, which matters when tabs and line
// feeds come every few bytes.
struct Escape {
    char bytes[8];
    unsigned char length;
};

constexpr std::array<Escape, 0x60> makeEscapes() {
    std::array<Escape, 0x60> table{};
    const char hex[] = "0123456789abcdef";
    for (unsigned c = 0; c < 0x20; ++c) {
        Escape& e = table[c];
        e.bytes[0] = '\\';
        char shortForm = 0;
        switch (c) {
            case '\b':
                shortForm = 'b';
                break;
            case '\f':
                shortForm = 'f';
                break;
            case '\n':
                shortForm = 'n';
                break;
            case '\r':
                shortForm = 'r';
                break;
            case '\t':
                shortForm = 't';
                break;
            default:
                break;
        }
        if (shortForm != 0) {
            e.bytes[1] = shortForm;
            e.length = 2;
        } else {
            e.bytes[1] = 'u';
            e.bytes[2] = '0';
            e.bytes[3] = '0';
            e.bytes[4] = hex[c >> 4];
            e.bytes[5] = hex[c & 0xF];
            e.length = 6;
        }
    }
    table['"'] = Escape{{'\\', '"'}, 2};
    table['\\'] = Escape{{'\\', '\\'}, 2};
    return table;
}

constexpr std::array<Escape, 0x60> kEscapes = makeEscapes();

char* writeEscape(char* out, unsigned char c) {
    const Escape& e = kEscapes[c];
    std::memcpy(out, e.bytes, sizeof e.bytes);
    return out + e.length;
}

// Writes the escaped form of `text` at `out`, without quotes, in a way every processor runs; `out`
// has room for six bytes per byte of text and sixteen spare bytes.
char* writeEscapedBodyPortable(char* out, std::string_view text) {
    const char* p = text.data();
    const char* const end = p + text.size();
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i control = _mm_set1_epi8(0x1F);
    // Blocks of 64 bytes, with 64 more readable behind each, so that every copy is a fixed number
    // of 16-byte moves. Within a block the escapes are taken one after the other from the mask:
    // in a list text tabs and line feeds come every few bytes, and finding the next one must not
    // cost another search or a mispredicted branch per escape.
    auto specials = [&](const char* at) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        // Unsigned x <= 0x1F: max(x, 0x1F) == 0x1F.
        const __m128i special =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, quote), _mm_cmpeq_epi8(x, backslash)),
                         _mm_cmpeq_epi8(_mm_max_epu8(x, control), control));
        return static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(special)));
    };
    auto copy16 = [](char* to, const char* from) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(from)));
    };
    auto copy64 = [&](char* to, const char* from) {
        copy16(to, from);
        copy16(to + 16, from + 16);
        copy16(to + 32, from + 32);
        copy16(to + 48, from + 48);
    };
    while (end - p >= 128) {
        uint64_t mask =
            specials(p) | specials(p + 16) << 16 | specials(p + 32) << 32 | specials(p + 48) << 48;
        if (mask == 0) {
            copy64(out, p);
            p += 64;
            out += 64;
            continue;
        }
        unsigned done = 0;  // bytes of the block written so far
        do {
            const unsigned at = static_cast<unsigned>(__builtin_ctzll(mask));
            mask &= mask - 1;
            // The plain bytes before the escape.
            copy16(out, p + done);
            for (unsigned copied = 16; copied < at - done; copied += 16) {
                copy16(out + copied, p + done + copied);
            }
            out += at - done;
            out = writeEscape(out, static_cast<unsigned char>(p[at]));
            done = at + 1;
        } while (mask != 0);
        copy64(out, p + done);  // the rest of the block, and some of the next one
        out += 64 - done;
        p += 64;
    }
#endif
    for (; p != end; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '"' || c == '\\' || c < 0x20) {
            out = writeEscape(out, c);
        } else {
            *out++ = static_cast<char>(c);
        }
    }
    return out;
}

#if defined(CESTOVO_SHUFFLED_ESCAPES)

// For eight bytes whose tabs and line feeds are the set bits of the index: the byte shuffle that
// puts a backslash (byte 8 of its source) before each of them, and how many bytes that makes.
struct Expansions {
    std::array<std::array<uint8_t, 16>, 256> shuffle{};
    std::array<uint8_t, 256> length{};
};

constexpr Expansions makeExpansions() {
    Expansions e;
    for (unsigned mask = 0; mask < 256; ++mask) {
        unsigned out = 0;
        for (unsigned i = 0; i < 8; ++i) {
            if ((mask >> i & 1) != 0) {
                e.shuffle[mask][out++] = 8;
            }
            e.shuffle[mask][out++] = static_cast<uint8_t>(i);
        }
        e.length[mask] = static_cast<uint8_t>(out);
        for (; out < 16; ++out) {
            e.shuffle[mask][out] = 0x80;  // a zero byte, written past the end and overwritten
        }
    }
    return e;
}

alignas(64) constexpr Expansions kExpansions = makeExpansions();

// Writes eight bytes (the low half of `eightThenBackslashes`, whose high half is backslashes) at
// `to`, a backslash before each whose bit is set in `mask`; returns where they end.
__attribute__((target("ssse3"))) char* expand(char* to, __m128i eightThenBackslashes,
                                              unsigned mask) {
    const __m128i shuffle =
        _mm_load_si128(reinterpret_cast<const __m128i*>(kExpansions.shuffle[mask].data()));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to),
                     _mm_shuffle_epi8(eightThenBackslashes, shuffle));
    return to + kExpansions.length[mask];
}

// The same, for processors with byte shuffles (SSSE3). A list text has a tab or a line feed every
// few bytes: rather than taking them one after the other, each block of sixteen bytes becomes its
// escaped form with two shuffles, the tabs and line feeds turned into 't' and 'n' behind a
// backslash. A block with anything else to escape goes the portable way.
__attribute__((target("ssse3"))) char* writeEscapedBodyShuffled(char* out, std::string_view text) {
    const char* p = text.data();
    const char* const end = p + text.size();
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i control = _mm_set1_epi8(0x1F);
    const __m128i tab = _mm_set1_epi8('\t');
    const __m128i lineFeed = _mm_set1_epi8('\n');
    const __m128i tabToT = _mm_set1_epi8('\t' ^ 't');
    const __m128i lineFeedToN = _mm_set1_epi8('\n' ^ 'n');
    for (; end - p >= 16; p += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i isTab = _mm_cmpeq_epi8(x, tab);
        const __m128i isLineFeed = _mm_cmpeq_epi8(x, lineFeed);
        // Unsigned x <= 0x1F: max(x, 0x1F) == 0x1F.
        const __m128i special =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, quote), _mm_cmpeq_epi8(x, backslash)),
                         _mm_cmpeq_epi8(_mm_max_epu8(x, control), control));
        const auto specials = static_cast<unsigned>(_mm_movemask_epi8(special));
        if (specials == 0) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), x);
            out += 16;
            continue;
        }
        if (specials != static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(isTab, isLineFeed)))) {
            out = writeEscapedBodyPortable(out, std::string_view(p, 16));
            continue;
        }
        const __m128i letters = _mm_xor_si128(
            x, _mm_or_si128(_mm_and_si128(isTab, tabToT), _mm_and_si128(isLineFeed, lineFeedToN)));
        out = expand(out, _mm_unpacklo_epi64(letters, backslash), specials & 0xFF);
        out = expand(out, _mm_unpackhi_epi64(letters, backslash), specials >> 8);
    }
    return writeEscapedBodyPortable(out, std::string_view(p, static_cast<size_t>(end - p)));
}

#endif

using EscapedBodyWriter = char* (*)(char*, std::string_view);

EscapedBodyWriter fastestEscapedBodyWriter() {
#if defined(CESTOVO_SHUFFLED_ESCAPES)
    __builtin_cpu_init();  // this may run before the constructors that would otherwise do it
    if (__builtin_cpu_supports("ssse3")) {
        return writeEscapedBodyShuffled;
    }
#endif
    return writeEscapedBodyPortable;
}

// Read by the store's own threads too.
std::atomic<EscapedBodyWriter> escapedBodyWriter = fastestEscapedBodyWriter();

// Writes the escaped form of `text` at `out`, without quotes; `out` has room for six bytes per
// byte of text and sixteen spare bytes.
char* writeEscapedBody(char* out, std::string_view text) {
    return escapedBodyWriter.load(std::memory_order_relaxed)(out, text);
}

// The value of a lowercase hexadecimal digit, as encode() writes them; -1 for anything else.
int lowerHexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// What a byte that is not plain text begins in a canonical body, at `q`: where what it begins
// ends, or nullptr for anything that encode() never writes. The closing quote ends nothing: it
// is returned as it is, for the caller to tell by the byte.
const char* pastSpecial(const char* q, const char* end) {
    const unsigned char c = static_cast<unsigned char>(*q);
    if (c == '"') {
        return q;
    }
    if (c == '\\') {
        if (end - q < 2) {
            return nullptr;
        }
        switch (q[1]) {
            case '"':
            case '\\':
            case 'b':
            case 'f':
            case 'n':
            case 'r':
            case 't':
                return q + 2;
            case 'u': {
                if (end - q < 6 || q[2] != '0' || q[3] != '0') {
                    return nullptr;
                }
                const int high = lowerHexValue(q[4]);
                const int low = lowerHexValue(q[5]);
                if (high < 0 || high > 1 || low < 0) {
                    return nullptr;
                }
                const unsigned char escaped = static_cast<unsigned char>(high * 16 + low);
                if (kEscapes[escaped].length != 6) {
                    return nullptr;  // one with a short form
                }
                return q + 6;
            }
            default:
                return nullptr;
        }
    }
    if (c < 0x20) {
        return nullptr;
    }
    const size_t length =
        sequenceLength(reinterpret_cast<const unsigned char*>(q), static_cast<size_t>(end - q));
    return length == 0 ? nullptr : q + length;
}

// The byte that the escape at `p` (a backslash of a canonical body) stands for, and its length.
struct Unescaped {
    char byte;
    unsigned length;
};
Unescaped unescapeAt(const char* p, const char* end) {
    if (end - p >= 2) {
        switch (p[1]) {
            case 'b':
                return {'\b', 2};
            case 'f':
                return {'\f', 2};
            case 'n':
                return {'\n', 2};
            case 'r':
                return {'\r', 2};
            case 't':
                return {'\t', 2};
            case 'u':
                if (end - p >= 6) {
                    return {static_cast<char>(lowerHexValue(p[4]) * 16 + lowerHexValue(p[5])), 6};
                }
                break;
            default:
                return {p[1], 2};
        }
    }
    return {'\\', 1};
}

}  // namespace

// Writes `text` as a JSON string at `out`; `out` has room for six bytes per byte of text plus
// two quotes and sixteen spare bytes.
char* writeString(char* out, std::string_view text) {
    *out++ = '"';
    out = writeEscapedBody(out, text);
    *out++ = '"';
    return out;
}

// After an opening quote at `p`: the end of a string body that is exactly as encode() writes it
// (the closing quote), or nullptr for anything else, be it damaged or only escaped otherwise.
const char* canonicalBodyEnd(const char* p, const char* end) {
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i space = _mm_set1_epi8(0x20);
    const __m128i letterT = _mm_set1_epi8('t');
    const __m128i letterN = _mm_set1_epi8('n');
    // Blocks of 16 bytes, each with the byte after it. A block whose only escapes are "\t" and
    // "\n", as in most of a list, is passed whole; in any other, the bytes that are not plain
    // text are taken one after the other from the block's mask.
    while (end - p >= 17) {
        const char* const block = p;
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block));
        const unsigned backslashes =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, backslash)));
        // Signed comparison: control characters and every byte from 0x80 up.
        const unsigned others = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(x, quote), _mm_cmplt_epi8(x, space))));
        if (others == 0) {
            const __m128i after = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 1));
            const unsigned tabsAndLineFeeds = static_cast<unsigned>(_mm_movemask_epi8(
                _mm_or_si128(_mm_cmpeq_epi8(after, letterT), _mm_cmpeq_epi8(after, letterN))));
            if ((backslashes & ~tabsAndLineFeeds) == 0) {
                // An escape's letter past the block is plain text to the next one.
                p = block + 16;
                continue;
            }
        }
        unsigned mask = backslashes | others;
        while (mask != 0) {
            const char* const q = block + __builtin_ctz(mask);
            mask &= mask - 1;
            if (q < p) {
                continue;  // inside an escape or a character already taken
            }
            p = pastSpecial(q, end);
            if (p == nullptr || p == q) {
                return p;
            }
        }
        p = std::max(p, block + 16);
    }
#endif
    while (p != end) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) {
            const char* const q = p;
            p = pastSpecial(q, end);
            if (p == nullptr || p == q) {
                return p;
            }
            continue;
        }
        ++p;
    }
    return nullptr;
}

bool isValidUTF8(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = p + text.size();
    while (p != end) {
#if defined(__SSE2__)
        // Runs of ASCII, 32 bytes at a time.
        while (end - p >= 32) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
            if (_mm_movemask_epi8(_mm_or_si128(a, b)) != 0) {
                break;
            }
            p += 32;
        }
#endif
        if (end - p >= 8) {
            uint64_t word;
            std::memcpy(&word, p, 8);
            if ((word & 0x8080808080808080ULL) == 0) {
                p += 8;
                continue;
            }
        }
        if (p == end) {
            break;
        }
        const size_t length = sequenceLength(p, static_cast<size_t>(end - p));
        if (length == 0) {
            return false;
        }
        p += length;
    }
    return true;
}

bool useEscaping(Escaping escaping) {
    const EscapedBodyWriter writer =
        escaping == Escaping::Portable ? writeEscapedBodyPortable : fastestEscapedBodyWriter();
    escapedBodyWriter = writer;
    return escaping == Escaping::Portable || writer != writeEscapedBodyPortable;
}

void appendEscaped(PageBuffer& out, std::string_view text) {
    char* const at = out.reserveMore(6 * text.size() + 16);
    out.grow(static_cast<size_t>(writeEscapedBody(at, text) - at));
}

void appendEscaped(std::string& out, std::string_view text) {
    const size_t start = out.size();
    out.resize(start + 6 * text.size() + 16);
    out.resize(static_cast<size_t>(writeEscapedBody(out.data() + start, text) - out.data()));
}

void EscapingWriter::add(std::string_view piece) {
    if (carry_.empty()) {
        addWhole(piece);
        return;
    }
    std::string joined = std::move(carry_);
    carry_.clear();
    joined.append(piece);
    addWhole(joined);
}

void EscapingWriter::addWhole(std::string_view piece) {
    // A character that the piece cuts short waits for the rest of it. Only a lead byte among the
    // last four can begin one; a byte before that begins nothing the next piece could complete.
    size_t keep = piece.size();
    for (size_t back = 1; back <= std::min<size_t>(4, piece.size()); ++back) {
        const unsigned char c = static_cast<unsigned char>(piece[piece.size() - back]);
        if ((c & 0xC0) == 0x80) {
            continue;  // a continuation byte: its lead may lie further back
        }
        if (c >= 0xC0 &&
            UTF8::decode(piece.substr(piece.size() - back)).status == UTF8::Status::needMore) {
            keep = piece.size() - back;
        }
        break;
    }
    carry_.assign(piece.substr(keep));
    const std::string_view whole = piece.substr(0, keep);
    if (isValidUTF8(whole)) {
        kept(whole);
        return;
    }
    kept(replaceInvalidUTF8(whole));
}

void EscapingWriter::kept(std::string_view piece) {
    if (seen_ != nullptr && *seen_) {
        (*seen_)(piece);
    }
    if (keep_ != nullptr) {
        (*keep_)(piece);
        return;
    }
    appendEscaped(out_, piece);
}

void EscapingWriter::finish() {
    if (carry_.empty()) {
        return;
    }
    const std::string clean = replaceInvalidUTF8(carry_);
    carry_.clear();
    kept(clean);
}

void unescapePieces(std::string_view escaped, const PieceSink& sink) {
    // A piece fits the caches; spare bytes take the block stores that run past its end.
    constexpr size_t kPiece = size_t{16} * 1024;
    constexpr size_t kSpare = 32;
    char buffer[kPiece + kSpare];
    char* o = buffer;
    const char* p = escaped.data();
    const char* const end = p + escaped.size();
    auto flushIfFull = [&] {
        if (o - buffer >= static_cast<std::ptrdiff_t>(kPiece - kSpare)) {
            sink(std::string_view(buffer, static_cast<size_t>(o - buffer)));
            o = buffer;
        }
    };
#if defined(__SSE2__)
    auto copy16 = [](char* to, const char* from) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(from)));
    };
    // Plain bytes, fewer than 16: one block store where the input has room behind them.
    auto copyShort = [&](char* to, const char* from, size_t count) {
        if (end - from >= 16) {
            copy16(to, from);
        } else {
            std::memcpy(to, from, count);
        }
    };
    const __m128i backslash = _mm_set1_epi8('\\');
    // Blocks of 16 bytes; the escapes are taken one after the other from the block's mask, since
    // in a list one comes every few bytes.
    while (end - p >= 16) {
        flushIfFull();
        const char* const block = p;
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block));
        unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, backslash)));
        if (mask == 0) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o), x);
            p += 16;
            o += 16;
            continue;
        }
        while (mask != 0) {
            const char* const q = block + __builtin_ctz(mask);
            mask &= mask - 1;
            if (q < p) {
                continue;  // the second backslash of an escaped one
            }
            copyShort(o, p, static_cast<size_t>(q - p));
            o += q - p;
            const Unescaped u = unescapeAt(q, end);
            *o++ = u.byte;
            p = q + u.length;
        }
        if (p < block + 16) {
            copyShort(o, p, static_cast<size_t>(block + 16 - p));
            o += block + 16 - p;
            p = block + 16;
        }
    }
#endif
    while (p != end) {
        flushIfFull();
        if (*p != '\\') {
            *o++ = *p++;
            continue;
        }
        const Unescaped u = unescapeAt(p, end);
        *o++ = u.byte;
        p += u.length;
    }
    if (o != buffer) {
        sink(std::string_view(buffer, static_cast<size_t>(o - buffer)));
    }
}

LineFeedsAndTabs countLineFeedsAndTabs(std::string_view escaped) {
    LineFeedsAndTabs counts;
    const char* p = escaped.data();
    const char* const end = p + escaped.size();
    // Canonical text writes both with their short escapes, "\\n" and "\\t", and nothing else.
    auto take = [&](const char* q) {
        const char e = end - q >= 2 ? q[1] : '\0';
        counts.lineFeeds += e == 'n' ? 1 : 0;
        counts.tabs += e == 't' ? 1 : 0;
        return q + (e == 'u' ? 6 : 2);
    };
#if defined(__SSE2__)
    const __m128i backslash = _mm_set1_epi8('\\');
    while (end - p >= 16) {
        const char* const block = p;
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block));
        unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, backslash)));
        while (mask != 0) {
            const char* const q = block + __builtin_ctz(mask);
            mask &= mask - 1;
            if (q >= p) {
                p = take(q);
            }
        }
        p = std::max(p, block + 16);
    }
#endif
    while (p < end) {
        p = *p == '\\' ? take(p) : p + 1;
    }
    return counts;
}

std::string unescape(std::string_view escaped) {
    std::string text;
    text.reserve(escaped.size());
    unescapePieces(escaped, [&](std::string_view piece) { text.append(piece); });
    return text;
}

std::string replaceInvalidUTF8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = p + text.size();
    while (p != end) {
        const size_t length = sequenceLength(p, static_cast<size_t>(end - p));
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            ++p;
        } else {
            out.append(reinterpret_cast<const char*>(p), length);
            p += length;
        }
    }
    return out;
}

}  // namespace DefaultsJSON
