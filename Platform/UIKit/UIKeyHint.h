#pragma once

#include <string>

// One key that works on the current screen, as the bottom line and the help show it:
// keys "a/+", what "add".
struct UIKeyHint {
    std::string keys;
    std::string what;
    bool operator==(const UIKeyHint&) const = default;
};
