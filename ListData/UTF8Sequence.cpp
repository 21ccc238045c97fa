/*
 * Decodes the one UTF-8 sequence at a byte of a text; anything ill-formed comes back as a single
 * invalid byte.
 */
#include "ListData/UTF8Sequence.h"

UTF8Sequence utf8SequenceAt(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) {
        return {lead, 1, true};
    }
    std::size_t length = 0;
    char32_t value = 0;
    char32_t least = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        value = lead & 0x1F;
        least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        value = lead & 0x0F;
        least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        value = lead & 0x07;
        least = 0x10000;
    } else {
        // A continuation byte, or any byte from 0xF8 up, starts no sequence.
        return {};
    }
    if (at + length > text.size()) {
        return {};
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) {
            return {};
        }
        // Each continuation byte adds six bits: E2 82 AC builds 0x2, then 0x82, then 0x20AC.
        value = (value << 6) | (byte(at + i) & 0x3F);
    }
    // An overlong form builds a value under least: C0 80 gives 0, below 0x80.
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return {};
    }
    return {value, length, true};
}
