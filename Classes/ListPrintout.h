#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "ListData/Product.h"

// The list as text to take along: what `cestovo --print` writes and what `y` copies.
enum class ListPrintoutFormat { text, markdown };

// Plain text: a line of column titles, then one product a line (running number, bought mark,
// name, quantity, unit price, line total) in columns aligned by the cells each text takes, then
// the overall cost, the bought share and what is left to buy. Markdown: a checklist ("- [x] "
// bought, "- [ ] " not), each item with its figures, then the same three figures. Money texts as
// the list screen shows them; names drawn safely (no control character or escape sequence of a
// name reaches the text). An empty list is one line that says so.
//
// `width` is for text that goes to a terminal of that many cells: a name too long for the
// columns to fit in it wraps within its column, under itself, while the figures stay on its
// first line, aligned; the three figures of the list then take a line each when one line is too
// narrow for them. 0, for a pipe, a file or the clipboard, keeps one product a line.
std::string listPrintout(const std::vector<Product>& products, ListPrintoutFormat format,
                         int width = 0);

// `cestovo --print[=text|markdown]`: reads the stored list without the lock and without changing
// anything, and writes it to `out`, fitted to `width` as listPrintout says (the command passes
// the width of the terminal that standard output is, or 0). 0 when written; 1, with a message on
// `err`, when the store cannot be read or the output cannot be written; 2 for an unknown format.
int printStoredList(std::string_view format, std::ostream& out, std::ostream& err, int width = 0);
