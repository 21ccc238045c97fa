#include "Platform/UIKit/UISymbol.h"

#include <array>

#include "Platform/UIKit/UIText.h"

namespace {

bool asciiOnly = false;

struct Shapes {
    std::string_view unicode;
    std::string_view ascii;
};

// In the order of UISymbol.
constexpr std::array<Shapes, 16> kShapes = {{
    {"✓", "x"},
    {"›", ">"},
    {"⊖", "-"},
    {"≡", "="},
    {"↑", "^"},
    {"↓", "v"},
    {"…", "..."},
    {"‹", "<"},
    {"┌", "+"},
    {"┐", "+"},
    {"└", "+"},
    {"┘", "+"},
    {"─", "-"},
    {"│", "|"},
    {"×", "x"},
    {"·", "."},
}};

}  // namespace

void UISetASCIIOnly(bool only) {
    asciiOnly = only;
}

bool UIIsASCIIOnly() {
    return asciiOnly;
}

std::string_view UISymbolText(UISymbol symbol) {
    // at() throws std::out_of_range for a symbol value beyond the sixteen entries, so the table
    // must grow with the enum.
    const Shapes& shapes = kShapes.at(static_cast<size_t>(symbol));
    return asciiOnly ? shapes.ascii : shapes.unicode;
}

int UISymbolWidth(UISymbol symbol) {
    return UITextWidth(UISymbolText(symbol));
}

std::string UISymbolArrows(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    while (!text.empty()) {
        if (text.starts_with("↑")) {
            shown += UISymbolText(UISymbol::arrowUp);
            text.remove_prefix(std::string_view("↑").size());
        } else if (text.starts_with("↓")) {
            shown += UISymbolText(UISymbol::arrowDown);
            text.remove_prefix(std::string_view("↓").size());
        } else {
            // Other bytes are copied one at a time, which keeps any multi-byte UTF-8 character
            // whole. With ASCII off, the arrows map to themselves and the text comes back
            // unchanged.
            shown += text.front();
            text.remove_prefix(1);
        }
    }
    return shown;
}

std::string UISymbolDashes(std::string_view text) {
    if (!asciiOnly) {
        // Returns the text unchanged when the screen shows Unicode.
        return std::string(text);
    }
    std::string shown;
    shown.reserve(text.size());
    while (!text.empty()) {
        if (text.starts_with("—") || text.starts_with("–")) {
            shown += '-';
            text.remove_prefix(std::string_view("—").size());  // both take three bytes
        } else {
            shown += text.front();
            text.remove_prefix(1);
        }
    }
    return shown;
}
