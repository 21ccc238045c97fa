#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ListData/Product.h"

// A list pasted onto the list screen: one product a line. A line as `cestovo --print` writes it
// comes back with its mark, quantity and price:
//   text:      "  2  [x]  Milk          2  1.49  2.98"   (also "[x] 2 x Milk 1.49")
//   markdown:  "- [x] Milk (2 x 1.49 = 2.98)"          (names unescaped)
// The printout's own lines (its column titles, "Overall cost: …", "Bought: …", "Left to buy: …",
// "The list is empty.") and blank lines give no product. Any other line is a product of that
// name, not bought, with quantity 0 and price 0.00, as the form saves a name alone; a leading
// "- " or "* " of a list item is left out. Names are made safe as the form's fields make them:
// no control characters (a tab becomes a space), invalid UTF-8 as U+FFFD, and no blanks around.

// The product of one line, or nothing for a line that gives none.
std::optional<Product> productFromPastedLine(std::string_view line);

// Every product of a pasted text, in order. Lines end at LF, CR LF or CR.
std::vector<Product> productsFromPastedText(std::string_view text);
