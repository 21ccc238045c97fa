#include "ListData/Totals.h"

#include <cstdint>

#include "ListData/FixedText.h"

namespace {

// Every step stays in single precision, in list order, so that the figure matches what the list
// has always shown.
template <class Counts>
std::string sumText(const std::vector<Product>& products, Counts counts) {
    if (products.empty()) {
        return "0.00";
    }
    float sum = 0.0f;
    for (const Product& product : products) {
        if (!counts(product)) {
            continue;
        }
        const float amount = product.price * static_cast<float>(product.quantity);
        sum += amount;
    }
    return moneyText(sum);
}

}  // namespace

std::string overallText(const std::vector<Product>& products) {
    return sumText(products, [](const Product&) { return true; });
}

std::string leftToBuyText(const std::vector<Product>& products) {
    return sumText(products, [](const Product& product) { return !product.bought; });
}

std::string progressText(const std::vector<Product>& products) {
    if (products.empty()) {
        return "0%";
    }
    int32_t boughtCount = 0;
    for (const Product& product : products) {
        boughtCount += product.bought ? 1 : 0;
    }
    const auto entryCount = static_cast<uint32_t>(products.size());
    const float share = static_cast<float>(boughtCount) * 100.0f / static_cast<float>(entryCount);
    char buffer[kMaxNumberTextChars + 1];
    char* end = writeFixed0(buffer, share);
    *end++ = '%';
    return std::string(buffer, end);
}
