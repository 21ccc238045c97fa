#pragma once

#include <ostream>

#include "ListData/Product.h"

// The record has no comparison of its own; tests compare every field, the price exactly.
inline bool operator==(const Product& a, const Product& b) {
    return a.productName == b.productName && a.quantity == b.quantity && a.price == b.price &&
           a.bought == b.bought;
}

// Readable failure messages for entries.
inline void PrintTo(const Product& product, std::ostream* os) {
    *os << "{\"" << product.productName << "\", " << product.quantity << ", " << product.price
        << ", " << (product.bought ? "bought" : "not bought") << "}";
}
