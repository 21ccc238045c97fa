#pragma once

#include <cstddef>

// A run of characters, counted in UTF-16 code units as the platform counts them.
struct NSRange {
    std::size_t location = 0;
    std::size_t length = 0;
    bool operator==(const NSRange&) const = default;
};

constexpr NSRange NSMakeRange(std::size_t location, std::size_t length) {
    return NSRange{location, length};
}
