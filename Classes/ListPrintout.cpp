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

constexpr std::string_view kEmpty = "The list is empty.";

struct Row {
    std::string number;
    std::string mark;
    std::string name;
    std::string quantity;
    std::string price;
    std::string total;
};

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

std::string lineTotal(const Product& product) {
    return moneyText(static_cast<float>(product.quantity) * product.price);
}

std::string totalsLine(const std::vector<Product>& products) {
    return "Overall cost: " + overallText(products) + "  Bought: " + progressText(products);
}

std::string textPrintout(const std::vector<Product>& products) {
    std::vector<Row> rows;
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
    std::string out;
    for (const Row& row : rows) {
        std::string line;
        right(line, row.number, number);
        line += "  ";
        left(line, row.mark, 3);
        line += "  ";
        left(line, row.name, name);
        line += "  ";
        right(line, row.quantity, quantity);
        line += "  ";
        right(line, row.price, price);
        line += "  ";
        right(line, row.total, total);
        out += line;
        out += '\n';
    }
    out += totalsLine(products);
    out += '\n';
    return out;
}

// Characters that would make a name format itself in a notes app are shown as themselves.
std::string markdownName(const std::string& name) {
    std::string out;
    for (char c : UITextVisible(name)) {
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
    out += "Overall cost: " + overallText(products) + "  \nBought: " + progressText(products);
    out += '\n';
    return out;
}

const bool kPrintRegistered = [] {
    UIAddCommandLineAction(
        {"print", "--print[=text|markdown]",
         "write the list to standard output, as plain text or as a markdown checklist, and end; "
         "it only reads the list, also while Cestovo runs",
         &printStoredList});
    return true;
}();

}  // namespace

std::string listPrintout(const std::vector<Product>& products, ListPrintoutFormat format) {
    if (products.empty()) {
        return std::string(kEmpty) + "\n";
    }
    return format == ListPrintoutFormat::markdown ? markdownPrintout(products)
                                                  : textPrintout(products);
}

int printStoredList(std::string_view format, std::ostream& out, std::ostream& err) {
    ListPrintoutFormat chosen = ListPrintoutFormat::text;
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
    if (NSUserDefaults::readWithoutChanging(path, values, why) ==
        NSUserDefaults::ReadResult::Unreadable) {
        err << "cestovo: cannot read the list in " << path << ": " << why << "\n";
        return 1;
    }
    std::vector<Product> products;
    if (auto found = values.find(Start::kProductsKey); found != values.end()) {
        products = productsFromText(found->second);
    }
    out << listPrintout(products, chosen);
    out.flush();
    if (!out) {
        err << "cestovo: the list could not be written to standard output\n";
        return 1;
    }
    return 0;
}
