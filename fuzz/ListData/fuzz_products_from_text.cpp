// Any bytes decode without a crash, and what they decode to survives a write and a read: the
// entries come back with the same names, quantities and marks, and prices as their two-decimal
// texts read; a second round changes nothing at all.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "ListData/FixedText.h"
#include "ListData/ListStore.h"
#include "ListData/NumberText.h"

namespace {

bool sameBits(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

bool sameEntries(const std::vector<Product>& a, const std::vector<Product>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].productName != b[i].productName || a[i].quantity != b[i].quantity ||
            !sameBits(a[i].price, b[i].price) || a[i].bought != b[i].bought) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::vector<Product> first = productsFromText(text);
    require(first.size() <=
            static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
    for (const Product& product : first) {
        require(product.productName.find_first_of("\t\n") == std::string::npos);
    }

    const std::string written = textFromProducts(first);
    require(written.empty() == first.empty());
    const std::vector<Product> second = productsFromText(written);
    require(second.size() == first.size());
    for (std::size_t i = 0; i < first.size(); ++i) {
        require(second[i].productName == first[i].productName);
        require(second[i].quantity == first[i].quantity);
        require(second[i].bought == first[i].bought);
        require(sameBits(second[i].price, floatValue(moneyText(first[i].price))));
    }

    const std::string rewritten = textFromProducts(second);
    require(sameEntries(productsFromText(rewritten), second));
    require(textFromProducts(productsFromText(rewritten)) == rewritten);
    return 0;
}
