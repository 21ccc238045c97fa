// The price rules on any texts: the edit rule against a reference written from its definition,
// and the decimal-point, ".99", fill-in and read-back rules against their promises.

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "ListData/FixedText.h"
#include "ListData/ItemEntry.h"
#include "ListData/NumberText.h"

namespace {

// Aborts instead of returning, so that libFuzzer counts a broken promise as a crash and keeps the
// input that caused it.
void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// UTF-16 units of a well-formed UTF-8 text; nullopt when it is not well formed.
std::optional<std::size_t> utf16Units(std::string_view text) {
    std::size_t units = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length;
        uint32_t codePoint;
        // Leads 0x80 to 0xC1 and 0xF5 to 0xFF fall to the refusal below; 0xC0 and 0xC1 could only
        // begin overlong two-byte forms, so the two-byte case needs no overlong check later.
        if (lead < 0x80) {
            length = 1;
            codePoint = lead;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            codePoint = lead & 0x1Fu;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            codePoint = lead & 0x0Fu;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            codePoint = lead & 0x07u;
        } else {
            return std::nullopt;
        }
        if (i + length > text.size()) {
            return std::nullopt;
        }
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0u) != 0x80u) {
                return std::nullopt;
            }
            // Each continuation byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC,
            // which counts as one UTF-16 unit.
            codePoint = (codePoint << 6) | (next & 0x3Fu);
        }
        const bool overlong =
            (length == 3 && codePoint < 0x800) || (length == 4 && codePoint < 0x10000);
        // Surrogate code points and anything past U+10FFFF have no UTF-16 form, so the whole text
        // counts as malformed.
        if (overlong || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
            return std::nullopt;
        }
        // Code points from U+10000 upward need a surrogate pair, so they count as two units.
        units += codePoint >= 0x10000 ? 2 : 1;
        i += length;
    }
    return units;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    FuzzedDataProvider provider(data, size);
    // The replacement takes at most 64 bytes from the front of the input; the price gets every
    // byte that remains.
    const std::string replacement = provider.ConsumeRandomLengthString(64);
    const std::string price = provider.ConsumeRemainingBytesAsString();

    // The edit rule: cut at every ".", judge the second piece.
    const bool accepted = acceptsPriceEdit(price, replacement);
    const std::size_t firstPoint = price.find('.');
    if (replacement.empty() || firstPoint == std::string::npos) {
        require(accepted);
    } else {
        // The piece runs from just after the first point to the second point, or to the end: in
        // "1.23.4" firstPoint is 1 and secondPoint is 4, so the piece is "23" (4 - 1 - 1 = 2
        // bytes). That is two units, so a non-empty replacement must be refused.
        const std::size_t secondPoint = price.find('.', firstPoint + 1);
        const std::string_view second = std::string_view(price).substr(
            firstPoint + 1,
            secondPoint == std::string::npos ? std::string::npos : secondPoint - firstPoint - 1);
        // When the piece is not well-formed UTF-8 there is no reference count, and the verdict
        // goes unchecked.
        if (const auto units = utf16Units(second)) {
            require(accepted == (*units <= 1));
        }
    }

    const std::optional<std::string> withPoint = priceTextAddingPoint(price);
    // A point is added exactly when the price has none; with one already present, nullopt is
    // required.
    require(withPoint.has_value() == (firstPoint == std::string::npos));
    if (withPoint) {
        require(*withPoint == price + ".");
    }

    const std::string with99 = priceTextWith99(price);
    // The ".99" text is built from the integer that the price reads as, not from the typed text.
    // For example, "12.5" must become "12.99".
    require(with99 == intText(intValue(price)) + ".99");
    require(intValue(with99) == intValue(price));

    // The price text is given as both the quantity and the price, so the quantity has to read
    // exactly as intValue reads the price.
    const FormValues values = valuesFromTexts(replacement, price, price);
    // The name must keep the replacement's byte length and still hold no tab, line feed or
    // carriage return.
    require(values.name.size() == replacement.size());
    require(values.name.find_first_of("\t\n\r") == std::string::npos);
    require(values.quantity == intValue(price));

    // A filled-in price reads back as its own two-decimal text (a finite one: "inf" is no number
    // to the reader).
    const FieldTexts texts = fillInTexts(values.name, values.quantity, values.price);
    require(texts.name == values.name);
    // An empty quantity text stands for zero and only for zero; the price follows the same rule on
    // the next line.
    require(texts.quantity.empty() == (values.quantity == 0));
    require(texts.price.empty() == (values.price == 0.0f));
    // The round trip is checked only for finite prices, because an infinite price's text does not
    // read back.
    if (!texts.price.empty() && std::isfinite(values.price)) {
        require(moneyText(floatValue(texts.price)) == texts.price);
    }
    return 0;
}
