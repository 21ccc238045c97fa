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
constexpr std::array<Shapes, 15> kShapes = {{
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
}};

}  // namespace

void UISetASCIIOnly(bool only) {
    asciiOnly = only;
}

bool UIIsASCIIOnly() {
    return asciiOnly;
}

std::string_view UISymbolText(UISymbol symbol) {
    const Shapes& shapes = kShapes.at(static_cast<size_t>(symbol));
    return asciiOnly ? shapes.ascii : shapes.unicode;
}

int UISymbolWidth(UISymbol symbol) {
    return UITextWidth(UISymbolText(symbol));
}
