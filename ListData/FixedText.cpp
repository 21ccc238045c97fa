#include "ListData/FixedText.h"

#include <bit>
#include <charconv>
#include <cstring>

namespace {

__extension__ typedef unsigned __int128 Uint128;

char* writeUint64(char* out, uint64_t value) {
    return std::to_chars(out, out + 20, value).ptr;
}

// Only integers of 2^40 and beyond come here, so it may be slow.
char* writeUint128(char* out, Uint128 value) {
    char digits[40];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + static_cast<int>(value % 10));
        value /= 10;
    } while (value != 0);
    while (count > 0) {
        *out++ = digits[--count];
    }
    return out;
}

char* writeText(char* out, const char* text) {
    const std::size_t length = std::strlen(text);
    std::memcpy(out, text, length);
    return out + length;
}

// The value of a finite float is m * 2^e with m below 2^24. Printing it with D decimals means
// rounding m * 10^D / 2^-e to an integer; for e >= 0 the value is already an integer.
template <int Decimals>
char* writeFixed(char* out, float value) {
    const uint32_t bits = std::bit_cast<uint32_t>(value);
    const bool negative = (bits >> 31) != 0;
    const uint32_t exponentField = (bits >> 23) & 0xFFu;
    const uint32_t fraction = bits & 0x7FFFFFu;
    if (exponentField == 0xFFu) {
        // glibc's spelling of the values that have no digits.
        if (fraction != 0) {
            return writeText(out, negative ? "-nan" : "nan");
        }
        return writeText(out, negative ? "-inf" : "inf");
    }
    if (negative) {
        *out++ = '-';
    }
    uint32_t mantissa;
    int exponent;
    if (exponentField == 0) {
        mantissa = fraction;
        exponent = -149;
    } else {
        mantissa = fraction | 0x800000u;
        exponent = static_cast<int>(exponentField) - 150;
    }

    constexpr uint64_t kScale = Decimals == 2 ? 100 : 1;
    uint64_t whole;
    uint64_t hundredths = 0;
    if (exponent >= 0) {
        if (exponent > 40) {
            out = writeUint128(out, static_cast<Uint128>(mantissa) << exponent);
        } else {
            out = writeUint64(out, static_cast<uint64_t>(mantissa) << exponent);
        }
        if constexpr (Decimals == 2) {
            *out++ = '.';
            *out++ = '0';
            *out++ = '0';
        }
        return out;
    }
    const int shift = -exponent;
    if (shift >= 40) {
        // mantissa * 100 < 2^31, far below half of 2^shift: the value rounds to zero.
        whole = 0;
    } else {
        const uint64_t scaled = static_cast<uint64_t>(mantissa) * kScale;
        uint64_t rounded = scaled >> shift;
        const uint64_t rest = scaled & ((uint64_t{1} << shift) - 1);
        const uint64_t half = uint64_t{1} << (shift - 1);
        if (rest > half || (rest == half && (rounded & 1) != 0)) {
            ++rounded;
        }
        whole = rounded / kScale;
        hundredths = rounded % kScale;
    }
    out = writeUint64(out, whole);
    if constexpr (Decimals == 2) {
        *out++ = '.';
        *out++ = static_cast<char>('0' + hundredths / 10);
        *out++ = static_cast<char>('0' + hundredths % 10);
    }
    return out;
}

}  // namespace

char* writeInt(char* out, int32_t value) {
    return std::to_chars(out, out + 11, value).ptr;
}

char* writeFixed2(char* out, float value) {
    return writeFixed<2>(out, value);
}

char* writeFixed0(char* out, float value) {
    return writeFixed<0>(out, value);
}

void appendInt(std::string& text, int32_t value) {
    char buffer[kMaxNumberTextChars];
    text.append(buffer, writeInt(buffer, value));
}

void appendFixed2(std::string& text, float value) {
    char buffer[kMaxNumberTextChars];
    text.append(buffer, writeFixed2(buffer, value));
}

std::string intText(int32_t value) {
    std::string text;
    appendInt(text, value);
    return text;
}

std::string moneyText(float value) {
    std::string text;
    appendFixed2(text, value);
    return text;
}
