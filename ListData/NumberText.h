#pragma once

#include <cstdint>
#include <string_view>

// Lenient readers of the number at the start of a text. Leading white space is skipped, then an
// optional sign and the digits are read up to the first character that cannot continue the
// number; whatever follows is ignored, and a text that does not begin with a number gives 0.
// The decimal point is always "." and no locale is consulted.

// An integer beyond the 32-bit range gives INT32_MAX or INT32_MIN.
int32_t intValue(std::string_view text);

// Digits with at most one "." (no exponent), rounded once, correctly, to single precision; a
// value too large for it gives an infinity of its sign.
float floatValue(std::string_view text);
