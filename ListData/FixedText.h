#pragma once

// Locale-free number texts with exactly the digits of printf's "%i", "%.2f" and "%.0f".
// The float formats widen the value to double first, as a variadic call would, and round the
// exact binary value to the nearest, an exact half going to the even neighbour.

#include <cstddef>
#include <cstdint>
#include <string>

// Room enough for any text written by the functions below: the largest float has 39 digits.
inline constexpr std::size_t kMaxNumberTextChars = 48;

// Each writer puts its text at `out` (no terminating NUL) and returns the end of it. `out` needs
// room for the longest text the writer can give (kMaxNumberTextChars will do); what lies past
// the end of the text may be written over.
char* writeInt(char* out, int32_t value);   // "%i"
char* writeFixed2(char* out, float value);  // "%.2f"
char* writeFixed0(char* out, float value);  // "%.0f"

void appendInt(std::string& text, int32_t value);
void appendFixed2(std::string& text, float value);

std::string intText(int32_t value);
std::string moneyText(float value);  // "%.2f"
