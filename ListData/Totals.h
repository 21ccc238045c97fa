#pragma once

#include <string>
#include <vector>

#include "ListData/Product.h"

// The overall cost: the single-precision sum of price times quantity over every entry, bought or
// not, as "%.2f". The empty list gives "0.00".
std::string overallText(const std::vector<Product>& products);

// The share of entries marked bought, in whole percent, as "%.0f%%". The empty list gives "0%".
std::string progressText(const std::vector<Product>& products);
