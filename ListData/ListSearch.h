#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ListData/Product.h"

// Finding a product by a piece of its name, as `/` on the list screen does. Case is ignored, and
// so are accents of Latin, Greek and Cyrillic letters ("kava" finds "Káva", "MLÉKO" finds
// "mléko"), the same under every locale: a terminal that cannot type an accent still finds the
// name that has one.

// The text as the search compares it: lower case, accents and combining marks dropped, "ß" as
// "ss", "æ" as "ae"; invalid UTF-8 bytes kept as they are.
std::string searchFolded(std::string_view text);

// What the search looks for, folded once.
class ListSearch {
  public:
    explicit ListSearch(std::string_view query);

    bool empty() const { return query_.empty(); }
    // Whether the name holds the query (an empty query holds nowhere).
    bool matches(std::string_view name) const;

    struct Found {
        std::size_t row = 0;
        bool wrapped = false;  // it was found past an end of the list, from the other end
    };
    // The first product from the top whose name holds the query.
    std::optional<Found> first(const std::vector<Product>& products) const;
    // The next product after `from` (forwards) or before it (backwards) whose name holds the
    // query, going round the ends of the list; `from` itself is looked at last, so that a
    // single match is found again. `from` past the end counts as before the first.
    std::optional<Found> next(const std::vector<Product>& products, std::size_t from,
                              bool forwards) const;

  private:
    std::string query_;
    mutable std::string scratch_;
};
