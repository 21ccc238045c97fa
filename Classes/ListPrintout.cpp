/*
 * Turns a list of products into text to take along, as aligned plain-text columns or as a markdown
 * checklist, each followed by the list's three figures. textPrintout measures every column by the
 * cells its texts take, header row included, and wraps names only when a terminal width is given
 * and the columns would not fit in it. printStoredList is the body of the "print" command-line
 * action, which the static initializer registers at start-up. It reads the store without changing
 * it, decodes the products and writes the printout, reporting each failure on `err` with its own
 * status.
 */
#include "Classes/ListPrintout.h"

#include <algorithm>
#include <ostream>

#include "Classes/Start.h"
#include "ListData/FixedText.h"
#include "ListData/ListStore.h"
#include "ListData/Totals.h"
#include "Platform/Foundation/NSUserDefaults.h"
#include "Platform/UIKit/UIScreenBackend.h"
#include "Platform/UIKit/UIText.h"

namespace {

// Used for an empty list in either format, whatever the width.
constexpr std::string_view kEmpty = "The list is empty.";

struct Row {
    std::string number;
    std::string mark;
    std::string name;
    std::string quantity;
    std::string price;
    std::string total;
};

// A negative count is clamped to zero, so a text wider than its column just runs on with no
// padding.
void pad(std::string& out, int cells) {
    out.append(static_cast<std::size_t>(std::max(cells, 0)), ' ');
}

void left(std::string& out, const std::string& text, int width) {
    out += text;
    pad(out, width - UITextWidth(text));
}

void right(std::string& out, const std::string& text, int width) {
    pad(out, width - UITextWidth(text));
    out += text;
}

// The quantity is turned to float before the multiplication, and the result is formatted by
// moneyText like every other money text here.
std::string lineTotal(const Product& product) {
    return moneyText(static_cast<float>(product.quantity) * product.price);
}

// The figures of the whole list, as the list screen's header names them.
std::vector<std::string> totals(const std::vector<Product>& products) {
    ListFigures figures = listFigures(products);
    return {"Overall cost: " + std::move(figures.overall), "Bought: " + std::move(figures.progress),
            "Left to buy: " + std::move(figures.leftToBuy)};
}

// One line; one figure a line where that line would be wider than `width` (0: no limit).
std::string totalsLines(const std::vector<Product>& products, int width) {
    const std::vector<std::string> figures = totals(products);
    std::string line;
    for (const std::string& figure : figures) {
        line += (line.empty() ? "" : "  ") + figure;
    }
    // With width 0 the joined line is always kept, however long; otherwise the first of the two
    // layouts that fits is taken, and the one-a-line form is never checked against the width.
    if (width <= 0 || UITextWidth(line) <= width) {
        return line + '\n';
    }
    std::string lines;
    for (const std::string& figure : figures) {
        lines += figure + '\n';
    }
    return lines;
}

// A name column narrower than this would wrap most names into a tall, thin column.
constexpr int kMinimumNameCells = 12;

std::string textPrintout(const std::vector<Product>& products, int width) {
    std::vector<Row> rows;
    // The title row takes part in the width measurement, so each column is at least as wide as its
    // title.
    rows.push_back({"#", "", "Product", "Qty", "Price", "Total"});
    for (std::size_t i = 0; i < products.size(); ++i) {
        const Product& product = products[i];
        rows.push_back({intText(static_cast<int32_t>(i + 1)), product.bought ? "[x]" : "[ ]",
                        UITextVisible(product.productName), intText(product.quantity),
                        moneyText(product.price), lineTotal(product)});
    }
    int number = 0;
    int name = 0;
    int quantity = 0;
    int price = 0;
    int total = 0;
    for (const Row& row : rows) {
        number = std::max(number, UITextWidth(row.number));
        name = std::max(name, UITextWidth(row.name));
        quantity = std::max(quantity, UITextWidth(row.quantity));
        price = std::max(price, UITextWidth(row.price));
        total = std::max(total, UITextWidth(row.total));
    }
    // On a terminal too narrow for the longest name, names wrap within their column, under
    // themselves, and the figures stay on each product's first line, aligned.
    const int beforeName = number + 2 + 3 + 2;
    const int afterName = 2 + quantity + 2 + price + 2 + total;
    // Example: number width 2, quantity 3, price 5 and total 6 give beforeName 9 and afterName 20,
    // so on an 80-cell terminal a name column wider than 51 is cut to 51.
    if (width > 0 && beforeName + name + afterName > width) {
        // The name column never drops below the smaller of its longest name and 12 cells, so on a
        // very narrow terminal the lines run past the width instead.
        name = std::max(width - beforeName - afterName, std::min(name, kMinimumNameCells));
    }
    std::string out;
    for (const Row& row : rows) {
        std::vector<std::string> nameLines{row.name};
        // Only names wider than the column are wrapped; an empty result from the wrap becomes one
        // empty line, so that front() below always exists.
        if (UITextWidth(row.name) > name) {
            nameLines = UITextWrapped(row.name, name);
            if (nameLines.empty()) {
                nameLines.emplace_back();
            }
        }
        std::string line;
        right(line, row.number, number);
        line += "  ";
        left(line, row.mark, 3);
        line += "  ";
        left(line, nameLines.front(), name);
        line += "  ";
        right(line, row.quantity, quantity);
        line += "  ";
        right(line, row.price, price);
        line += "  ";
        right(line, row.total, total);
        out += line;
        out += '\n';
        // Continuation lines start under the name column, padded by beforeName, and carry no
        // trailing padding.
        for (std::size_t i = 1; i < nameLines.size(); ++i) {
            pad(out, beforeName);
            out += nameLines[i];
            out += '\n';
        }
    }
    out += totalsLines(products, width);
    return out;
}

// Characters that would make a name format itself in a notes app are shown as themselves.
std::string markdownName(const std::string& name) {
    std::string out;
    for (char c : UITextVisible(name)) {
        // Each of these characters is preceded by a backslash, so "a*b" becomes "a\*b".
        if (std::string_view("\\`*_[]<>#|~").find(c) != std::string_view::npos) {
            out += '\\';
        }
        out += c;
    }
    return out;
}

std::string markdownPrintout(const std::vector<Product>& products) {
    std::string out;
    for (const Product& product : products) {
        out += product.bought ? "- [x] " : "- [ ] ";
        out += markdownName(product.productName);
        out += " (" + intText(product.quantity) + " x " + moneyText(product.price) + " = " +
               lineTotal(product) + ")\n";
    }
    out += '\n';
    // Two spaces end a line of markdown without ending its paragraph.
    const std::vector<std::string> figures = totals(products);
    for (std::size_t i = 0; i < figures.size(); ++i) {
        // Every figure but the last ends with two spaces before its newline.
        out += figures[i] + (i + 1 < figures.size() ? "  \n" : "\n");
    }
    return out;
}

// Runs once during static initialization; the stored value is only the means of running it.
const bool kPrintRegistered = [] {
    UIAddCommandLineAction(
        {"print", "--print[=text|markdown]",
         "write the list to standard output, as plain text or as a markdown checklist, and end; "
         "it only reads the list, also while Cestovo runs",
         [](std::string_view format, std::ostream& out, std::ostream& err) {
             return printStoredList(format, out, err, UIStandardOutputColumns());
         }});
    return true;
}();

}  // namespace

std::string listPrintout(const std::vector<Product>& products, ListPrintoutFormat format,
                         int width) {
    // The format and the width are ignored here.
    if (products.empty()) {
        return std::string(kEmpty) + "\n";
    }
    return format == ListPrintoutFormat::markdown ? markdownPrintout(products)
                                                  : textPrintout(products, width);
}

int printStoredList(std::string_view format, std::ostream& out, std::ostream& err, int width) {
    ListPrintoutFormat chosen = ListPrintoutFormat::text;
    // A bare `--print` passes an empty format, which means text.
    if (format == "markdown") {
        chosen = ListPrintoutFormat::markdown;
    } else if (!format.empty() && format != "text") {
        err << "cestovo: unknown format '" << format << "' for --print (text or markdown)\n";
        return 2;
    }
    const std::string path = NSUserDefaults::storePath();
    if (path.empty()) {
        err << "cestovo: cannot find the list: there is no home folder (HOME is not set)\n";
        return 1;
    }
    DefaultsJSON::Object values;
    std::string why;
    // Only Unreadable stops the command: a missing store leaves values empty and prints the
    // empty-list line with status 0.
    if (NSUserDefaults::readWithoutChanging(path, values, why) ==
        NSUserDefaults::ReadResult::Unreadable) {
        err << "cestovo: cannot read the list in " << path << ": " << why << "\n";
        return 1;
    }
    std::vector<Product> products;
    if (auto found = values.find(Start::kProductsKey); found != values.end()) {
        products = productsFromText(found->second);
    }
    out << listPrintout(products, chosen, width);
    // The flush comes before the check so that a failed buffered write shows in the stream state.
    out.flush();
    if (!out) {
        err << "cestovo: the list could not be written to standard output\n";
        return 1;
    }
    return 0;
}
