#pragma once

#include <string>
#include <vector>

#include "ListData/Product.h"

// The overall cost: the single-precision sum of price times quantity over every entry, bought or
// not, as "%.2f". The empty list gives "0.00".
std::string overallText(const std::vector<Product>& products);

// What is left to buy: the same sum as the overall cost, in the same single-precision steps and
// list order, over the entries not marked bought. The empty list gives "0.00".
std::string leftToBuyText(const std::vector<Product>& products);

// The share of entries marked bought, in whole percent, as "%.0f%%". The empty list gives "0%".
std::string progressText(const std::vector<Product>& products);

// The three figures above from one pass over the list, each exactly as its own function gives
// it: a change to a long list shows them all, and each pass costs as much as the others.
struct ListFigures {
    std::string overall;
    std::string leftToBuy;
    std::string progress;
};
ListFigures listFigures(const std::vector<Product>& products);
