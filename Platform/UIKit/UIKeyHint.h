#pragma once

#include <string>

// How much a hint is worth when the bottom line has no room for them all: the bottom line keeps
// the essential ones first, then the useful, and gives up the obvious ones (keys every terminal
// user tries anyway) before the others. F1 help always lists them all.
enum class UIKeyHintRank { essential, useful, obvious };

// One key that works on the current screen, as the bottom line and the help show it:
// keys "a/+", what "add".
struct UIKeyHint {
    std::string keys;
    std::string what;
    UIKeyHintRank rank = UIKeyHintRank::essential;
    // The same key doing the same thing is one hint, whatever its worth.
    bool operator==(const UIKeyHint& other) const {
        return keys == other.keys && what == other.what;
    }
};
