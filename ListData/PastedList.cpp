#include "ListData/PastedList.h"

#include <cmath>
#include <limits>

#include "ListData/NumberText.h"
#include "ListData/UTF8Sequence.h"

namespace {

// The line as a name field would take it: a tab or a line separator as a space, other control
// characters left out, invalid bytes as U+FFFD; then without the blanks around it.
std::string safeLine(std::string_view line) {
    std::string out;
    out.reserve(line.size());
    for (std::size_t at = 0; at < line.size();) {
        const UTF8Sequence sequence = utf8SequenceAt(line, at);
        if (!sequence.valid) {
            out += "\xEF\xBF\xBD";
            ++at;
            continue;
        }
        const char32_t c = sequence.codePoint;
        const std::size_t length = sequence.length;
        if (c == '\t' || c == 0x2028 || c == 0x2029 || c == 0x85) {
            out += ' ';
        } else if (!(c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0))) {
            out.append(line.substr(at, length));
        }
        at += length;
    }
    const std::size_t first = out.find_first_not_of(' ');
    if (first == std::string::npos) {
        return {};
    }
    return out.substr(first, out.find_last_not_of(' ') - first + 1);
}

std::string_view trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

bool isDigits(std::string_view text) {
    if (text.empty()) {
        return false;
    }
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

// A whole number as "%i" writes it.
std::optional<int32_t> intToken(std::string_view token) {
    const std::string_view digits = startsWith(token, "-") ? token.substr(1) : token;
    if (!isDigits(digits)) {
        return std::nullopt;
    }
    return intValue(token);
}

// Money as "%.2f" writes it, infinities and not-a-number included.
std::optional<float> moneyToken(std::string_view token) {
    const bool negative = startsWith(token, "-");
    const std::string_view unsigned_ = negative ? token.substr(1) : token;
    if (unsigned_ == "inf") {
        return negative ? -std::numeric_limits<float>::infinity()
                        : std::numeric_limits<float>::infinity();
    }
    if (unsigned_ == "nan") {
        return std::numeric_limits<float>::quiet_NaN();
    }
    const std::size_t point = unsigned_.find('.');
    if (point == std::string_view::npos || !isDigits(unsigned_.substr(0, point)) ||
        !isDigits(unsigned_.substr(point + 1))) {
        return std::nullopt;
    }
    return floatValue(token);
}

// The last word of `text` (words are parted by spaces), taken off its end.
std::string_view takeLastWord(std::string_view& text) {
    text = trimmed(text);
    const std::size_t space = text.find_last_of(' ');
    const std::string_view word = space == std::string_view::npos ? text : text.substr(space + 1);
    text = space == std::string_view::npos ? std::string_view() : text.substr(0, space);
    return word;
}

// The first word of `text`, taken off its start.
std::string_view takeFirstWord(std::string_view& text) {
    text = trimmed(text);
    const std::size_t space = text.find(' ');
    const std::string_view word = text.substr(0, space);
    text = space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
    return word;
}

// The lines of the printout that are about the whole list, not a product.
bool isPrintoutOwnLine(std::string_view line) {
    if (line == "The list is empty.") {
        return true;
    }
    std::string_view rest = line;
    if (takeFirstWord(rest) == "#") {
        return rest.find("Qty") != std::string_view::npos &&
               rest.find("Total") != std::string_view::npos;
    }
    for (std::string_view caption : {"Overall cost: ", "Left to buy: "}) {
        if (startsWith(line, caption)) {
            rest = line.substr(caption.size());
            return moneyToken(takeFirstWord(rest)).has_value();
        }
    }
    if (startsWith(line, "Bought: ")) {
        rest = line.substr(8);
        const std::string_view share = takeFirstWord(rest);
        return share.size() > 1 && share.back() == '%' &&
               isDigits(share.substr(0, share.size() - 1));
    }
    return false;
}

// "[x]", "[X]" or "[ ]" at the start: the mark, taken off the text.
std::optional<bool> takeMark(std::string_view& text) {
    text = trimmed(text);
    if (text.size() < 3 || text[0] != '[' || text[2] != ']' ||
        (text[1] != ' ' && text[1] != 'x' && text[1] != 'X')) {
        return std::nullopt;
    }
    if (text.size() > 3 && text[3] != ' ') {
        return std::nullopt;  // "[x]y" is a name
    }
    const bool bought = text[1] != ' ';
    text.remove_prefix(3);
    return bought;
}

Product product(std::string_view name, int32_t quantity, float price, bool bought) {
    Product made;
    made.productName = std::string(trimmed(name));
    made.quantity = quantity;
    made.price = price;
    made.bought = bought;
    return made;
}

// What the markdown printout escapes in a name, shown as itself again.
std::string unescapedMarkdown(std::string_view name) {
    static constexpr std::string_view kEscaped = "\\`*_[]<>#|~";
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '\\' && i + 1 < name.size() &&
            kEscaped.find(name[i + 1]) != std::string_view::npos) {
            ++i;
        }
        out += name[i];
    }
    return out;
}

// "- [x] Milk (2 x 1.49 = 2.98)", or a checklist item without its figures.
Product markdownItem(std::string_view rest, bool bought) {
    // The figures stand in the last brackets that open the text or follow a space.
    std::size_t open = rest.rfind('(');
    while (open != std::string_view::npos && open > 0 && rest[open - 1] != ' ') {
        open = rest.rfind('(', open - 1);
    }
    if (open != std::string_view::npos && rest.back() == ')') {
        std::string_view figures = rest.substr(open + 1, rest.size() - open - 2);
        const std::optional<int32_t> quantity = intToken(takeFirstWord(figures));
        const bool times = takeFirstWord(figures) == "x";
        const std::optional<float> price = moneyToken(takeFirstWord(figures));
        const bool equals = takeFirstWord(figures) == "=";
        const std::optional<float> total = moneyToken(takeFirstWord(figures));
        if (quantity && times && price && equals && total && figures.empty()) {
            return product(unescapedMarkdown(trimmed(rest.substr(0, open))), *quantity, *price,
                           bought);
        }
    }
    return product(unescapedMarkdown(rest), 0, 0.0f, bought);
}

// After the mark of a text row: "Milk  2  1.49  2.98" (name, quantity, price, total),
// "2 x Milk 1.49", or a name alone.
Product textRow(std::string_view rest, bool bought) {
    std::string_view front = rest;
    const std::optional<float> total = moneyToken(takeLastWord(front));
    const std::optional<float> price = moneyToken(takeLastWord(front));
    const std::optional<int32_t> quantity = intToken(takeLastWord(front));
    if (total && price && quantity) {
        return product(front, *quantity, *price, bought);
    }
    std::string_view middle = rest;
    const std::optional<int32_t> count = intToken(takeFirstWord(middle));
    const bool times = takeFirstWord(middle) == "x";
    const std::optional<float> unitPrice = moneyToken(takeLastWord(middle));
    if (count && times && unitPrice) {
        return product(middle, *count, *unitPrice, bought);
    }
    return product(rest, 0, 0.0f, bought);
}

}  // namespace

std::optional<Product> productFromPastedLine(std::string_view line) {
    const std::string safe = safeLine(line);
    const std::string_view text = safe;
    if (text.empty() || isPrintoutOwnLine(text)) {
        return std::nullopt;
    }
    // A markdown list item: a checklist item of the printout, or a plain one.
    if (startsWith(text, "- ") || startsWith(text, "* ")) {
        std::string_view rest = trimmed(text.substr(2));
        if (const std::optional<bool> bought = takeMark(rest)) {
            return markdownItem(trimmed(rest), *bought);
        }
        return product(rest, 0, 0.0f, false);
    }
    // A row of the text printout: its running number, then the mark; or the mark first.
    std::string_view afterNumber = text;
    if (isDigits(takeFirstWord(afterNumber))) {
        if (const std::optional<bool> bought = takeMark(afterNumber)) {
            return textRow(afterNumber, *bought);
        }
    }
    std::string_view rest = text;
    if (const std::optional<bool> bought = takeMark(rest)) {
        return textRow(rest, *bought);
    }
    return product(text, 0, 0.0f, false);
}

std::vector<Product> productsFromPastedText(std::string_view text) {
    std::vector<Product> products;
    std::size_t at = 0;
    while (at <= text.size()) {
        std::size_t end = text.find_first_of("\r\n", at);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        if (std::optional<Product> made = productFromPastedLine(text.substr(at, end - at))) {
            products.push_back(std::move(*made));
        }
        if (end < text.size() && text[end] == '\r' && end + 1 < text.size() &&
            text[end + 1] == '\n') {
            ++end;
        }
        at = end + 1;
    }
    return products;
}
