#pragma once

#include <cstdint>
#include <string>

// One entry of the shopping list. Plain value: the list that holds it is its only owner.
struct Product {
    std::string productName;
    int32_t quantity = 0;
    float price = 0.0f;
    bool bought = false;
};
