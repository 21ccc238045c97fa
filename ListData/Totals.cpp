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

std::string shareText(int32_t boughtCount, std::size_t entries) {
    const auto entryCount = static_cast<uint32_t>(entries);
    const float share = static_cast<float>(boughtCount) * 100.0f / static_cast<float>(entryCount);
    char buffer[kMaxNumberTextChars + 1];
    char* end = writeFixed0(buffer, share);
    *end++ = '%';
    return std::string(buffer, end);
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
    return shareText(boughtCount, products.size());
}

ListFigures listFigures(const std::vector<Product>& products) {
    if (products.empty()) {
        return {"0.00", "0.00", "0%"};
    }
    float overall = 0.0f;
    float leftToBuy = 0.0f;
    int32_t boughtCount = 0;
    for (const Product& product : products) {
        const float amount = product.price * static_cast<float>(product.quantity);
        overall += amount;
        if (product.bought) {
            ++boughtCount;
        } else {
            leftToBuy += amount;
        }
    }
    return {moneyText(overall), moneyText(leftToBuy), shareText(boughtCount, products.size())};
}
