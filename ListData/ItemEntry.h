#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The rules of the item form's three fields, free of any screen.

// Whether an edit of the price field is accepted. Only the text before the edit and whether the
// replacement is empty count: a deletion is always accepted, and so is any edit while the text
// holds no "." or at most one character between its first "." and the next one (or the end).
bool acceptsPriceEdit(std::string_view priceText, std::string_view replacement);

// The decimal-point action: the text with a "." appended, or no change when it holds one already.
std::optional<std::string> priceTextAddingPoint(std::string_view priceText);

// The ".99" action: the integer value of the text followed by ".99".
std::string priceTextWith99(std::string_view priceText);

struct FieldTexts {
    std::string name, quantity, price;
};

// The texts that show an entry in the form: a zero quantity or price shows as an empty field.
FieldTexts fillInTexts(std::string_view name, int32_t quantity, float price);

struct FormValues {
    std::string name;
    int32_t quantity = 0;
    float price = 0.0f;
};

// The values that the form's texts stand for. Nothing is validated. A tab or line feed in the name
// becomes one space each, since the stored list cannot hold them; every other character, a
// carriage return included, is kept, so that a stored name saved unchanged stays the same.
FormValues valuesFromTexts(std::string_view name, std::string_view quantity,
                           std::string_view price);
