#pragma once

#include <cstddef>
#include <functional>
#include <span>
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
// The same, handing each skipped line that is not empty to `skipped`, as it was.
std::vector<Product> productsFromText(std::string_view text, std::vector<std::string>& skipped);

// The text of textFromProducts handed to `sink` in pieces of whole lines (the line feed before a
// line travels with it), each at most about kProductsTextPiece bytes unless one line is longer.
// Nothing the size of the whole text is built. The empty list hands over no piece.
inline constexpr std::size_t kProductsTextPiece = std::size_t{32} * 1024;
void textFromProductsInPieces(const std::vector<Product>& products,
                              const std::function<void(std::string_view)>& sink);

// productsFromText for a text that comes in pieces cut anywhere, read in order; finish() gives the
// list. Told first how many line feeds and tabs the text holds (whoever keeps it counts them), the
// reader allocates the list once, at its size; untold, the list grows as it is read.
class ProductsTextReader {
  public:
    void expect(std::size_t lineFeeds, std::size_t tabs);
    // The room the list is read into, allocated at its size once expected, and not yet written:
    // for a caller that makes memory ready before a large list is read.
    std::span<std::byte> room();
    void read(std::string_view piece);
    std::vector<Product> finish();
    // The lines read so far that held fewer than four fields, as they were and in order, empty
    // lines left out: no entry of the list, but what someone wrote there. Handed over once.
    std::vector<std::string> takeSkippedLines();

  private:
    void reserveOnce();
    void readLine(std::string_view line);

    std::size_t lineFeeds_ = 0;
    std::size_t tabs_ = 0;
    bool reserved_ = false;
    bool expected_ = false;
    bool started_ = false;
    std::string carry_;  // the start of a line that the next piece goes on with
    std::vector<Product> products_;
    std::vector<std::string> skipped_;
};
