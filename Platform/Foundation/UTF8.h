#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The one UTF-8 codec of the platform. It accepts exactly the well-formed sequences of RFC 3629:
// no overlong forms, no surrogates, nothing above U+10FFFF. A sequence is judged as early as its
// bytes allow, so that a reader of a stream holds back only a character that can still be valid.
namespace UTF8 {

enum class Status {
    ok,        // a whole character: `codePoint`, taking `length` bytes
    needMore,  // the bytes so far begin a valid character that the input cuts short
    invalid,   // the first byte starts no valid character: skip `length` (one) byte
};

struct Decoded {
    Status status = Status::needMore;
    char32_t codePoint = 0;
    std::size_t length = 0;  // bytes taken: the character's on ok, 1 on invalid, 0 on needMore
};

inline constexpr char32_t kReplacement = 0xFFFD;

// Everything but ASCII; decode() keeps the common case inline.
Decoded decodeMultiByte(std::string_view s) noexcept;

// The character at the start of `s`; the empty input needs more.
inline Decoded decode(std::string_view s) noexcept {
    if (!s.empty() && static_cast<unsigned char>(s[0]) < 0x80) {
        return {Status::ok, static_cast<unsigned char>(s[0]), 1};
    }
    return decodeMultiByte(s);
}

// Bytes that `c` takes in UTF-8: 1 to 4. A surrogate or a value past U+10FFFF is written as
// U+FFFD, so that what is written is always well formed.
std::size_t encodedLength(char32_t c) noexcept;

// Writes `c` at `out` and returns the end of what was written (at most 4 bytes).
char* encode(char* out, char32_t c) noexcept;

void append(std::string& out, char32_t c);

}  // namespace UTF8
