#pragma once

#include <ostream>

#include "ListData/Product.h"

// Readable failure messages for entries.
inline void PrintTo(const Product& product, std::ostream* os) {
    *os << "{\"" << product.productName << "\", " << product.quantity << ", " << product.price
        << ", " << (product.bought ? "bought" : "not bought") << "}";
}
