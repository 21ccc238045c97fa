#include "ListData/ListStore.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "ListData/FixedText.h"
#include "ListData/NumberText.h"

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

// Reads one line into a new entry at the end of `products`; a line of fewer than four fields
// is skipped.
void readLine(std::vector<Product>& products, const char* lineStart, const char* lineEnd) {
    const char* const tab1 = findOrEnd(lineStart, lineEnd, '\t');
    const char* const tab2 = tab1 == lineEnd ? lineEnd : findOrEnd(tab1 + 1, lineEnd, '\t');
    const char* const tab3 = tab2 == lineEnd ? lineEnd : findOrEnd(tab2 + 1, lineEnd, '\t');
    if (tab3 != lineEnd) {
        const char* const nameEnd = findOrEnd(tab3 + 1, lineEnd, '\t');
        Product& product = products.emplace_back();
        product.bought = std::string_view(lineStart, tab1) == kBoughtMark;
        product.quantity = intValue(std::string_view(tab1 + 1, tab2));
        product.price = floatValue(std::string_view(tab2 + 1, tab3));
        product.productName.assign(tab3 + 1, nameEnd);
    }
}

char* writeLine(char* out, const Product& product) {
    out = put(out, product.bought ? kBoughtMark : kNotBoughtMark);
    *out++ = '\t';
    out = writeInt(out, product.quantity);
    *out++ = '\t';
    out = writeFixed2(out, product.price);
    *out++ = '\t';
    return put(out, product.productName);
}

}  // namespace

void textFromProductsInPieces(const std::vector<Product>& products,
                              const std::function<void(std::string_view)>& sink) {
    // Small enough to stay in the caches while the store escapes it.
    std::vector<char> buffer(kProductsTextPiece);
    std::size_t used = 0;
    bool first = true;
    for (const Product& product : products) {
        const std::size_t bound = lineCharsBound(product);
        if (used > 0 && used + bound > kProductsTextPiece) {
            sink(std::string_view(buffer.data(), used));
            used = 0;
        }
        if (bound > buffer.size()) {
            buffer.resize(bound);  // one line longer than a piece: a piece of its own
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

void ProductsTextReader::measure(std::string_view piece) {
    const Separators separators = countSeparators(piece);
    lineFeeds_ += separators.lineFeeds;
    tabs_ += separators.tabs;
    measuredBytes_ += piece.size();
}

void ProductsTextReader::expect(std::size_t lineFeeds, std::size_t tabs) {
    lineFeeds_ = lineFeeds;
    tabs_ = tabs;
    expected_ = true;
}

void ProductsTextReader::read(std::string_view piece) {
    if (!reserved_) {
        reserved_ = true;
        if (measuredBytes_ > 0 || expected_) {
            // As productsFromText: every entry needs a line of its own and three tabs.
            products_.reserve(std::min(lineFeeds_ + 1, tabs_ / 3));
        }
    }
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
    for (;;) {
        const char* const lineEnd = findOrEnd(p, end, '\n');
        if (lineEnd == end) {
            carry_.assign(p, end);
            return;
        }
        ::readLine(products_, p, lineEnd);
        p = lineEnd + 1;
    }
}

void ProductsTextReader::readLine(std::string_view line) {
    ::readLine(products_, line.data(), line.data() + line.size());
}

std::vector<Product> ProductsTextReader::finish() {
    if (started_) {
        readLine(carry_);  // the last line, which no line feed ends
    }
    carry_.clear();
    started_ = false;
    reserved_ = false;
    expected_ = false;
    measuredBytes_ = lineFeeds_ = tabs_ = 0;
    return std::move(products_);
}

std::string textFromProducts(const std::vector<Product>& products) {
    std::size_t bound = 0;
    for (const Product& product : products) {
        bound += lineCharsBound(product);
    }
    std::string text(bound, '\0');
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

std::vector<Product> productsFromText(std::string_view text) {
    std::vector<Product> products;
    if (text.empty()) {
        return products;
    }
    // Room for every entry at once; each needs a line of its own and three tabs, so a text of
    // line feeds alone reserves nothing for entries that cannot be there.
    const Separators separators = countSeparators(text);
    products.reserve(std::min(separators.lineFeeds + 1, separators.tabs / 3));

    const char* lineStart = text.data();
    const char* const textEnd = text.data() + text.size();
    while (true) {
        const char* const lineEnd = findOrEnd(lineStart, textEnd, '\n');
        readLine(products, lineStart, lineEnd);
        if (lineEnd == textEnd) {
            break;
        }
        lineStart = lineEnd + 1;
    }
    return products;
}
