#include "ListData/Totals.h"

#include <cstdint>

#include "ListData/FixedText.h"

namespace {

// The list's sums in one pass. Every step stays in single precision, in list order, so that the
// figures match what the list has always shown; what is left to buy adds the same amounts in the
// same order, skipping the bought ones.
struct Sums {
    float overall = 0.0f;
    float leftToBuy = 0.0f;
    int32_t bought = 0;
};
Sums sumsOf(const std::vector<Product>& products) {
    Sums sums;
    for (const Product& product : products) {
        const float amount = product.price * static_cast<float>(product.quantity);
        sums.overall += amount;
        if (product.bought) {
            ++sums.bought;
        } else {
            sums.leftToBuy += amount;
        }
    }
    return sums;
}

// The share bought, as "%.0f%%"; the empty list has none bought.
std::string shareText(int32_t boughtCount, std::size_t entries) {
    if (entries == 0) {
        return "0%";
    }
    const auto entryCount = static_cast<uint32_t>(entries);
    const float share = static_cast<float>(boughtCount) * 100.0f / static_cast<float>(entryCount);
    char buffer[kMaxNumberTextChars + 1];
    char* end = writeFixed0(buffer, share);
    *end++ = '%';
    return std::string(buffer, end);
}

}  // namespace

std::string overallText(const std::vector<Product>& products) {
    return moneyText(sumsOf(products).overall);
}

std::string leftToBuyText(const std::vector<Product>& products) {
    return moneyText(sumsOf(products).leftToBuy);
}

std::string progressText(const std::vector<Product>& products) {
    return shareText(sumsOf(products).bought, products.size());
}

ListFigures listFigures(const std::vector<Product>& products) {
    const Sums sums = sumsOf(products);
    return {moneyText(sums.overall), moneyText(sums.leftToBuy),
            shareText(sums.bought, products.size())};
}
