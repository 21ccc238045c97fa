#include "ListData/ListStore.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#include "ListData/FixedText.h"
#include "ListData/NumberText.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr std::string_view kBoughtMark = "bought";
constexpr std::string_view kNotBoughtMark = " ";

// Prices below this are written with at most a sign, seven digits, the point and two decimals.
constexpr float kShortPriceLimit = 1e6f;
constexpr std::size_t kShortPriceChars = 11;

std::size_t intChars(int32_t value) {
    std::size_t chars = value < 0 ? 2 : 1;
    auto magnitude = static_cast<uint32_t>(value);
    if (value < 0) {
        magnitude = 0u - magnitude;
    }
    for (; magnitude >= 10; magnitude /= 10) {
        ++chars;
    }
    return chars;
}

// A close upper bound of an entry's line with its line feed, so that the text is allocated once
// and not much larger than it ends up: touching memory that is never used costs as much as the
// formatting itself for large lists.
std::size_t lineCharsBound(const Product& product) {
    const bool shortPrice = product.price < kShortPriceLimit && product.price > -kShortPriceLimit;
    return (product.bought ? kBoughtMark.size() : kNotBoughtMark.size()) + 4 +
           intChars(product.quantity) + (shortPrice ? kShortPriceChars : kMaxNumberTextChars) +
           product.productName.size();
}

// A bound quicker to take than lineCharsBound, a few bytes looser: what a piece is filled to.
std::size_t lineCharsQuickBound(const Product& product) {
    constexpr std::size_t kMaxIntChars = 11;  // "-2147483648"
    const bool shortPrice = product.price < kShortPriceLimit && product.price > -kShortPriceLimit;
    return kBoughtMark.size() + 4 + kMaxIntChars +
           (shortPrice ? kShortPriceChars : kMaxNumberTextChars) + product.productName.size();
}

char* put(char* out, std::string_view text) {
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

const char* findOrEnd(const char* first, const char* last, char c) {
    const void* found = std::memchr(first, c, static_cast<std::size_t>(last - first));
    return found != nullptr ? static_cast<const char*>(found) : last;
}

struct Separators {
    std::size_t lineFeeds = 0;
    std::size_t tabs = 0;
};

// Byte-wide counters over blocks of at most 255 bytes let the compiler compare a whole vector
// of bytes at a time; with wider counters the loop stays scalar and costs several times more.
Separators countSeparators(std::string_view text) {
    Separators separators;
    const char* p = text.data();
    std::size_t left = text.size();
    while (left != 0) {
        const std::size_t block = std::min<std::size_t>(left, 255);
        uint8_t lineFeeds = 0;
        uint8_t tabs = 0;
        for (std::size_t i = 0; i < block; ++i) {
            lineFeeds += p[i] == '\n' ? 1 : 0;
            tabs += p[i] == '\t' ? 1 : 0;
        }
        separators.lineFeeds += lineFeeds;
        separators.tabs += tabs;
        p += block;
        left -= block;
    }
    return separators;
}

// Out of the way of the loop below, which a list without such lines never takes.
[[gnu::noinline, gnu::cold]] void keepSkipped(std::vector<std::string>& skipped, const char* begin,
                                              const char* end) {
    if (begin != end) {
        skipped.emplace_back(begin, end);
    }
}

// Reads the lines of [p, end) into new entries at the end of `products`: the last line ends at
// `end`, the others at their line feeds. A line of fewer than four fields is skipped; with
// kKeepsSkipped, such a line that is not empty goes to `skipped` as it was. Tabs and line feeds are
// found sixteen bytes at a time and taken one after the other from the block's mask: in a list one
// comes every few bytes, and a search for each would cost more than the line's reading.
template <bool kKeepsSkipped>
void readLines(std::vector<Product>& products, const char* p, const char* const end,
               std::vector<std::string>* skipped = nullptr) {
    const char* lineStart = p;
    const char* tabs[4] = {};
    int tabCount = 0;
    auto finishLine = [&](const char* lineEnd) {
        if (tabCount >= 3) {
            const char* const nameEnd = tabCount == 4 ? tabs[3] : lineEnd;
            Product& product = products.emplace_back();
            product.bought = std::string_view(lineStart, tabs[0]) == kBoughtMark;
            product.quantity = intValue(std::string_view(tabs[0] + 1, tabs[1]));
            product.price = floatValue(std::string_view(tabs[1] + 1, tabs[2]));
            product.productName.assign(tabs[2] + 1, nameEnd);
        } else if constexpr (kKeepsSkipped) {
            keepSkipped(*skipped, lineStart, lineEnd);
        }
        lineStart = lineEnd + 1;
        tabCount = 0;
    };
    auto separator = [&](const char* at) {
        if (*at == '\n') {
            finishLine(at);
        } else if (tabCount < 4) {
            tabs[tabCount++] = at;
        }
    };
#if defined(__SSE2__)
    const __m128i tab = _mm_set1_epi8('\t');
    const __m128i lineFeed = _mm_set1_epi8('\n');
    for (; end - p >= 16; p += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        auto mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(x, tab), _mm_cmpeq_epi8(x, lineFeed))));
        while (mask != 0) {
            separator(p + __builtin_ctz(mask));
            mask &= mask - 1;
        }
    }
#endif
    for (; p != end; ++p) {
        if (*p == '\t' || *p == '\n') {
            separator(p);
        }
    }
    finishLine(end);
}

// A line is written with fixed-size stores where it can be, which need this much room after it:
// a copy of a variable size is a call to memcpy, several times the cost of one store.
constexpr std::size_t kLineSpare = 16;

// A mark and its tab, stored as eight bytes at once.
struct MarkAndTab {
    char bytes[8] = {};
    std::size_t length = 0;
};
constexpr MarkAndTab markAndTab(std::string_view mark) {
    MarkAndTab m;
    for (char c : mark) {
        m.bytes[m.length++] = c;
    }
    m.bytes[m.length++] = '\t';
    return m;
}
constexpr MarkAndTab kMarksAndTabs[2] = {markAndTab(kNotBoughtMark), markAndTab(kBoughtMark)};
static_assert(kBoughtMark.size() < 8 && kNotBoughtMark.size() < 8);

// A short name is copied as sixteen bytes: its text and what follows it in the string's storage,
// which holds at least capacity() + 1 bytes.
char* putName(char* out, const std::string& name) {
    if (name.size() < 16 && name.capacity() >= 15) {
        std::memcpy(out, name.data(), 16);
        return out + name.size();
    }
    return put(out, name);
}

// Writes the line at `out`, which has room for its bound and kLineSpare bytes more.
char* writeLine(char* out, const Product& product) {
    const MarkAndTab& mark = kMarksAndTabs[product.bought ? 1 : 0];
    std::memcpy(out, mark.bytes, sizeof mark.bytes);
    out += mark.length;
    out = writeInt(out, product.quantity);
    *out++ = '\t';
    out = writeFixed2(out, product.price);
    *out++ = '\t';
    return putName(out, product.productName);
}

}  // namespace

void textFromProductsInPieces(const std::vector<Product>& products,
                              const std::function<void(std::string_view)>& sink) {
    // Small enough to stay in the caches while the store escapes it.
    std::vector<char> buffer(kProductsTextPiece + kLineSpare);
    std::size_t used = 0;
    bool first = true;
    for (const Product& product : products) {
        const std::size_t bound = lineCharsQuickBound(product);
        if (used > 0 && used + bound > kProductsTextPiece) {
            sink(std::string_view(buffer.data(), used));
            used = 0;
        }
        if (bound + kLineSpare > buffer.size()) {
            buffer.resize(bound + kLineSpare);  // one line longer than a piece: a piece of its own
        }
        char* const begin = buffer.data() + used;
        char* out = begin;
        if (!first) {
            *out++ = '\n';
        }
        first = false;
        out = writeLine(out, product);
        used += static_cast<std::size_t>(out - begin);
    }
    if (used > 0) {
        sink(std::string_view(buffer.data(), used));
    }
}

void ProductsTextReader::expect(std::size_t lineFeeds, std::size_t tabs) {
    lineFeeds_ = lineFeeds;
    tabs_ = tabs;
    expected_ = true;
}

void ProductsTextReader::reserveOnce() {
    if (!reserved_) {
        reserved_ = true;
        if (expected_) {
            // As productsFromText: every entry needs a line of its own and three tabs.
            products_.reserve(std::min(lineFeeds_ + 1, tabs_ / 3));
        }
    }
}

std::span<std::byte> ProductsTextReader::room() {
    reserveOnce();
    const std::size_t unused = products_.capacity() - products_.size();
    return {reinterpret_cast<std::byte*>(products_.data() + products_.size()),
            unused * sizeof(Product)};
}

void ProductsTextReader::read(std::string_view piece) {
    reserveOnce();
    if (piece.empty()) {
        return;
    }
    started_ = true;
    const char* p = piece.data();
    const char* const end = p + piece.size();
    if (!carry_.empty()) {
        const char* const lineEnd = findOrEnd(p, end, '\n');
        carry_.append(p, lineEnd);
        if (lineEnd == end) {
            return;
        }
        readLine(carry_);
        carry_.clear();
        p = lineEnd + 1;
    }
    // The whole lines at once; the start of the last one waits for the next piece.
    const std::size_t lastLineFeed =
        std::string_view(p, static_cast<std::size_t>(end - p)).rfind('\n');
    if (lastLineFeed == std::string_view::npos) {
        carry_.assign(p, end);
        return;
    }
    const char* const wholeEnd = p + lastLineFeed;
    readLines<true>(products_, p, wholeEnd, &skipped_);
    carry_.assign(wholeEnd + 1, end);
}

void ProductsTextReader::readLine(std::string_view line) {
    readLines<true>(products_, line.data(), line.data() + line.size(), &skipped_);
}

std::vector<std::string> ProductsTextReader::takeSkippedLines() {
    return std::exchange(skipped_, {});
}

std::vector<Product> ProductsTextReader::finish() {
    if (started_) {
        readLine(carry_);  // the last line, which no line feed ends
    }
    carry_.clear();
    started_ = false;
    reserved_ = false;
    expected_ = false;
    lineFeeds_ = tabs_ = 0;
    return std::move(products_);
}

std::string textFromProducts(const std::vector<Product>& products) {
    std::size_t bound = 0;
    for (const Product& product : products) {
        bound += lineCharsBound(product);
    }
    std::string text(bound + kLineSpare, '\0');
    char* const begin = text.data();
    char* out = begin;
    for (const Product& product : products) {
        if (out != begin) {
            *out++ = '\n';
        }
        out = writeLine(out, product);
    }
    text.resize(static_cast<std::size_t>(out - begin));
    return text;
}

namespace {

template <bool kKeepsSkipped>
std::vector<Product> readText(std::string_view text, std::vector<std::string>* skipped) {
    std::vector<Product> products;
    if (text.empty()) {
        return products;
    }
    // Room for every entry at once; each needs a line of its own and three tabs, so a text of
    // line feeds alone reserves nothing for entries that cannot be there.
    const Separators separators = countSeparators(text);
    products.reserve(std::min(separators.lineFeeds + 1, separators.tabs / 3));

    readLines<kKeepsSkipped>(products, text.data(), text.data() + text.size(), skipped);
    return products;
}

}  // namespace

std::vector<Product> productsFromText(std::string_view text) {
    return readText<false>(text, nullptr);
}

std::vector<Product> productsFromText(std::string_view text, std::vector<std::string>& skipped) {
    return readText<true>(text, &skipped);
}
