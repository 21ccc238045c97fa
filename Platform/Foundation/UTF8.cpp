/*
 * Decodes one UTF-8 character from the front of a byte run and encodes code points back to bytes.
 * The decoder takes the ASCII case at once and otherwise checks each byte in order, so a bad byte
 * is reported as invalid before any shortage as needMore. encodedLength and encode both turn a
 * non-encodable value into U+FFFD first, so the length one gives always matches what the other
 * writes.
 */
#include "Platform/Foundation/UTF8.h"

namespace UTF8 {

namespace {

// True only for Unicode scalar values: at most U+10FFFF and outside the surrogate block D800–DFFF.
bool encodable(char32_t c) {
    return c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
}

}  // namespace

Decoded decodeMultiByte(std::string_view s) noexcept {
    if (s.empty()) {
        return {};
    }
    const auto lead = static_cast<unsigned char>(s[0]);
    if (lead < 0x80) {
        return {Status::ok, lead, 1};
    }
    // The lead byte fixes the length and the range that its second byte may take; that range
    // alone keeps out overlong forms, surrogates and values past U+10FFFF.
    std::size_t length = 0;
    char32_t cp = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        cp = lead & 0x0F;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        // After ED, a second byte of A0 or more would start a surrogate, so it is refused here.
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        cp = lead & 0x07;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return {Status::invalid, 0, 1};
    }
    for (std::size_t i = 1; i < length; ++i) {
        // Reached only when every byte so far passed, so a cut-short input is never mistaken for
        // an invalid one.
        if (i >= s.size()) {
            return {Status::needMore, 0, 0};
        }
        const auto byte = static_cast<unsigned char>(s[i]);
        if (byte < (i == 1 ? low : 0x80) || byte > (i == 1 ? high : 0xBF)) {
            return {Status::invalid, 0, 1};
        }
        // Example: E2 82 AC gives 2, then (2 << 6) | 2 = 0x82, then (0x82 << 6) | 0x2C = 0x20AC.
        cp = (cp << 6) | (byte & 0x3F);
    }
    return {Status::ok, cp, length};
}

std::size_t encodedLength(char32_t c) noexcept {
    if (!encodable(c)) {
        c = kReplacement;
    }
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

char* encode(char* out, char32_t c) noexcept {
    if (!encodable(c)) {
        c = kReplacement;
    }
    if (c < 0x80) {
        *out++ = static_cast<char>(c);
    } else if (c < 0x800) {
        *out++ = static_cast<char>(0xC0 | (c >> 6));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (c >> 12));
        *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (c >> 18));
        *out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

void append(std::string& out, char32_t c) {
    char bytes[4];
    // encode writes at most four bytes, so this buffer is enough; its returned end minus the start
    // gives the count.
    out.append(bytes, static_cast<std::size_t>(encode(bytes, c) - bytes));
}

}  // namespace UTF8
