// Both readers against the C library on the same accepted prefix, and the money texts against
// snprintf, for the value read and for the input's first four bytes taken as a float.

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "ListData/FixedText.h"
#include "ListData/NumberText.h"

namespace {

// Aborts so that libFuzzer records any disagreement with the C library as a crash.
void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// These are the six characters that isspace accepts in the "C" locale, and they are the only
// leading bytes skipped.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The sign and what follows it that the readers accept: digits, and for floats one ".".
std::string acceptedPrefix(std::string_view text, bool allowPoint, bool& anyDigit) {
    // Leading white space is skipped and left out of the prefix; only the sign, digits and one
    // point are copied.
    std::size_t i = 0;
    while (i < text.size() && isSpace(text[i])) {
        ++i;
    }
    std::string prefix;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        prefix += text[i++];
    }
    anyDigit = false;
    bool point = false;
    // The scan stops at the first byte it cannot take: " -12.3.4" gives "-12.3". With no digit at
    // all, as in "-.", anyDigit stays false and the reader must give zero.
    for (; i < text.size(); ++i) {
        if (isDigit(text[i])) {
            anyDigit = true;
        } else if (allowPoint && text[i] == '.' && !point) {
            point = true;
        } else {
            break;
        }
        prefix += text[i];
    }
    return prefix;
}

int32_t referenceInt(std::string_view text) {
    bool anyDigit;
    const std::string prefix = acceptedPrefix(text, false, anyDigit);
    if (!anyDigit) {
        return 0;
    }
    // Values beyond the 32-bit range are clamped below, so "99999999999" must read as INT32_MAX
    // and "-99999999999" as INT32_MIN.
    const long long value = std::strtoll(prefix.c_str(), nullptr, 10);  // saturates
    if (value > INT32_MAX) {
        return INT32_MAX;
    }
    if (value < INT32_MIN) {
        return INT32_MIN;
    }
    return static_cast<int32_t>(value);
}

float referenceFloat(std::string_view text) {
    bool anyDigit;
    const std::string prefix = acceptedPrefix(text, true, anyDigit);
    if (!anyDigit) {
        return 0.0f;
    }
    return std::strtof(prefix.c_str(), nullptr);  // correctly rounded; infinity when too large
}

void checkMoney(float value) {
    char expected[128];
    // The expected texts come from printf rounding of the exact double value of the float.
    std::snprintf(expected, sizeof expected, "%.2f", static_cast<double>(value));
    require(moneyText(value) == expected);
    char whole[kMaxNumberTextChars];
    std::snprintf(expected, sizeof expected, "%.0f", static_cast<double>(value));
    // writeFixed0 returns the end of what it wrote, so the length of the written text is that
    // pointer minus the buffer start.
    require(std::string_view(whole, static_cast<std::size_t>(writeFixed0(whole, value) - whole)) ==
            expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    require(intValue(text) == referenceInt(text));

    const float value = floatValue(text);
    const float expected = referenceFloat(text);
    // The floats are compared bit by bit, so the sign of a zero read from "-0" must match as well
    // as the value.
    require(std::memcmp(&value, &expected, sizeof value) == 0);
    checkMoney(value);

    if (size >= sizeof(float)) {
        float raw;
        std::memcpy(&raw, data, sizeof raw);
        // The first four input bytes are used as a float so that any bit pattern is tested,
        // including infinities and subnormals; NaN is skipped.
        if (!std::isnan(raw)) {
            checkMoney(raw);
        }
    }
    return 0;
}
