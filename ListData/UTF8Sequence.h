#pragma once

#include <cstddef>
#include <string_view>

// One UTF-8 sequence of a text, for the list's own readers (the search, a pasted list), which
// work on names as they are stored: well-formed sequences of RFC 3629 only, no overlong forms,
// no surrogates, nothing above U+10FFFF.
struct UTF8Sequence {
    char32_t codePoint = 0;
    std::size_t length = 1;  // bytes taken; an invalid byte is taken alone
    bool valid = false;
};

// The sequence at `at`, which must be inside `text`.
UTF8Sequence utf8SequenceAt(std::string_view text, std::size_t at);
