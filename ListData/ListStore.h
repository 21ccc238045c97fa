#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ListData/Product.h"

// The stored form of the list: one line per entry, lines joined by single line feeds (none before
// the first or after the last), each line "mark\tquantity\tprice\tname" where the mark is "bought"
// or " ", the quantity is "%i" and the price "%.2f". The empty list is the empty text.
std::string textFromProducts(const std::vector<Product>& products);

// Reads a stored text back. Never fails: a line with fewer than four fields is skipped (so are
// the empty lines of doubled, leading or trailing line feeds), fields after the fourth are
// ignored, and number fields are read leniently.
std::vector<Product> productsFromText(std::string_view text);
