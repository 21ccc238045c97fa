#include "ListData/NumberText.h"

#include <charconv>
#include <limits>
#include <system_error>

namespace {

bool isWhiteSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Skips the white space and the sign; tells whether the sign was a minus.
std::size_t skipToDigits(std::string_view text, bool& negative) {
    std::size_t i = 0;
    while (i < text.size() && isWhiteSpace(text[i])) {
        ++i;
    }
    negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    return i;
}

// Powers of ten that float holds exactly (5^10 < 2^24).
constexpr float kExactPowersOfTen[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f,
                                       1e6f, 1e7f, 1e8f, 1e9f, 1e10f};

}  // namespace

int32_t intValue(std::string_view text) {
    bool negative;
    std::size_t i = skipToDigits(text, negative);
    // Saturates just past the largest magnitude that clamps differently for either sign.
    constexpr int64_t kCap = int64_t{std::numeric_limits<int32_t>::max()} + 1;
    int64_t magnitude = 0;
    for (; i < text.size() && isDigit(text[i]); ++i) {
        magnitude = magnitude * 10 + (text[i] - '0');
        if (magnitude > kCap) {
            magnitude = kCap;
        }
    }
    if (negative) {
        return static_cast<int32_t>(-magnitude);
    }
    if (magnitude >= kCap) {
        return std::numeric_limits<int32_t>::max();
    }
    return static_cast<int32_t>(magnitude);
}

float floatValue(std::string_view text) {
    bool negative;
    std::size_t i = skipToDigits(text, negative);
    const std::size_t start = i;

    // The accepted prefix, and on the way its digits as an integer while that stays small
    // enough for the exact quick path below.
    uint32_t digitsValue = 0;
    bool small = true;
    bool anyDigit = false;
    bool wholeNonZero = false;
    int fractionDigits = 0;
    bool seenPoint = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (isDigit(c)) {
            anyDigit = true;
            if (seenPoint) {
                ++fractionDigits;
            } else if (c != '0') {
                wholeNonZero = true;
            }
            if (small) {
                digitsValue = digitsValue * 10 + static_cast<uint32_t>(c - '0');
                small = digitsValue < (1u << 24);
            }
        } else if (c == '.' && !seenPoint) {
            seenPoint = true;
        } else {
            break;
        }
    }
    if (!anyDigit) {
        return 0.0f;
    }

    float magnitude;
    if (small && fractionDigits <= 10) {
        // Both operands are exact floats, so the one division rounds correctly.
        magnitude = static_cast<float>(digitsValue) / kExactPowersOfTen[fractionDigits];
    } else {
        const char* first = text.data() + start;
        const char* last = text.data() + i;
        const auto result = std::from_chars(first, last, magnitude, std::chars_format::fixed);
        if (result.ec == std::errc::result_out_of_range) {
            // A whole part of 1 or more can only overflow; a smaller value can only underflow.
            magnitude = wholeNonZero ? std::numeric_limits<float>::infinity() : 0.0f;
        } else if (result.ec != std::errc{}) {
            magnitude = 0.0f;
        }
    }
    return negative ? -magnitude : magnitude;
}
