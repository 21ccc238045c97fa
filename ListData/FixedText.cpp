#include "ListData/FixedText.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <string_view>

namespace {

__extension__ typedef unsigned __int128 Uint128;

char* writeUint64(char* out, uint64_t value) {
    return std::to_chars(out, out + 20, value).ptr;
}

// Only whole numbers of 2^64 and beyond come here, so it may be slow.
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

char* writeText(char* out, std::string_view text) {
    return std::copy(text.begin(), text.end(), out);
}

constexpr char kTwoDigits[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes `value` in decimal. Below 100, which most quantities and prices are, it takes one pair
// from the table, whose leading zero is skipped for one digit: the number of digits is then no
// branch, which would be mispredicted as often as the digits vary. That writes one byte past the
// text, which the caller's room covers.
char* writeSmall(char* out, uint32_t value) {
    if (value >= 100) {
        return std::to_chars(out, out + 10, value).ptr;
    }
    const uint32_t oneDigit = value < 10 ? 1 : 0;
    std::memcpy(out, kTwoDigits + 2 * static_cast<std::size_t>(value) + oneDigit, 2);
    return out + 2 - oneDigit;
}

// The value of a finite float is m * 2^e with m below 2^24. Printing it with D decimals means
// rounding m * 10^D / 2^-e to an integer; for e >= 0 the value is already an integer.
// Prices go through here once per entry whenever the list is written, so the common path has no
// branch that depends on the digits.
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
    *out = '-';
    out += negative ? 1 : 0;
    const uint32_t mantissa = exponentField == 0 ? fraction : (fraction | 0x800000u);
    const int exponent = exponentField == 0 ? -149 : static_cast<int>(exponentField) - 150;

    if (exponent >= 0) {
        if (exponent > 40) {
            out = writeUint128(out, static_cast<Uint128>(mantissa) << exponent);
        } else {
            out = writeUint64(out, static_cast<uint64_t>(mantissa) << exponent);
        }
        if constexpr (Decimals == 2) {
            out = writeText(out, ".00");
        }
        return out;
    }

    // mantissa * 100 is below 2^31. Past a shift of 40 the value lies below 2^-16 and rounds to
    // zero; a shift capped at 63 still gives zero, without a branch.
    constexpr uint64_t kScale = Decimals == 2 ? 100 : 1;
    const int shift = std::min(-exponent, 63);
    const uint64_t scaled = static_cast<uint64_t>(mantissa) * kScale;
    const uint64_t half = uint64_t{1} << (shift - 1);
    // Adding half - 1, and one more when the truncated result is odd, rounds to the nearest and
    // an exact half to the even neighbour.
    const uint64_t odd = (scaled >> shift) & 1u;
    const auto rounded = static_cast<uint32_t>((scaled + half - 1 + odd) >> shift);
    const uint32_t whole = rounded / static_cast<uint32_t>(kScale);
    out = writeSmall(out, whole);
    if constexpr (Decimals == 2) {
        const uint32_t hundredths = rounded - whole * static_cast<uint32_t>(kScale);
        out[0] = '.';
        std::memcpy(out + 1, kTwoDigits + 2 * static_cast<std::size_t>(hundredths), 2);
        out += 3;
    }
    return out;
}

}  // namespace

char* writeInt(char* out, int32_t value) {
    if (value < 0) {
        return std::to_chars(out, out + 11, value).ptr;
    }
    return writeSmall(out, static_cast<uint32_t>(value));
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
