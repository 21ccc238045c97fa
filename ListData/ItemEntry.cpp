/*
 * Holds the item form's text rules, with no state: which price edits are allowed, what the "." and
 * ".99" buttons produce, and how an entry's values become field texts and return as values.
 */
#include "ListData/ItemEntry.h"

#include "ListData/FixedText.h"
#include "ListData/NumberText.h"

namespace {

// The length that the platform's text field counts: UTF-16 units. Every byte that starts a
// character is one unit, and a four-byte sequence is a surrogate pair.
std::size_t utf16Length(std::string_view text) {
    // For example, "é" (two bytes) counts as one unit, and a four-byte emoji counts as two.
    std::size_t units = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte & 0xC0u) != 0x80u) {
            ++units;
        }
        if (byte >= 0xF0u) {
            ++units;
        }
    }
    return units;
}

}  // namespace

// An insertion is refused once two or more units follow the first point, counted up to any second
// point. Deletions, and text with no point, always pass.
bool acceptsPriceEdit(std::string_view priceText, std::string_view replacement) {
    if (replacement.empty()) {
        return true;
    }
    const std::size_t firstPoint = priceText.find('.');
    if (firstPoint == std::string_view::npos) {
        return true;
    }
    std::string_view second = priceText.substr(firstPoint + 1);
    second = second.substr(0, second.find('.'));
    return utf16Length(second) <= 1;
}

std::optional<std::string> priceTextAddingPoint(std::string_view priceText) {
    if (priceText.find('.') != std::string_view::npos) {
        return std::nullopt;
    }
    std::string text(priceText);
    text += '.';
    return text;
}

std::string priceTextWith99(std::string_view priceText) {
    std::string text = intText(intValue(priceText));
    text += ".99";
    return text;
}

FieldTexts fillInTexts(std::string_view name, int32_t quantity, float price) {
    FieldTexts texts;
    texts.name = name;
    // A zero leaves the text empty; 7 and 2.5f give "7" and "2.50".
    if (quantity != 0) {
        texts.quantity = intText(quantity);
    }
    if (price != 0.0f) {
        texts.price = moneyText(price);
    }
    return texts;
}

FormValues valuesFromTexts(std::string_view name, std::string_view quantity,
                           std::string_view price) {
    FormValues values;
    values.name = name;
    // A tab or line break in the name becomes a space, so the saved name holds neither.
    for (char& c : values.name) {
        if (c == '\t' || c == '\n') {
            c = ' ';
        }
    }
    values.quantity = intValue(quantity);
    values.price = floatValue(price);
    return values;
}
