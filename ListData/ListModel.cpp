#include "ListData/ListModel.h"

#include <algorithm>
#include <utility>

#include "ListData/FixedText.h"

bool ListModel::holds(int32_t row) const {
    return row >= 0 && static_cast<std::size_t>(row) < products.size();
}

void ListModel::changed() {
    if (onChange) {
        onChange();
    }
}

void ListModel::saveInfoFromForm(std::string name, int32_t quantity, float price) {
    Product product{std::move(name), quantity, price, false};
    // An editID that names no entry (the list cannot change under the form, so this only
    // happens through misuse) appends rather than losing what was entered.
    if (holds(editID)) {
        products[static_cast<std::size_t>(editID)] = std::move(product);
    } else {
        products.push_back(std::move(product));
    }
    changed();
}

FormValues ListModel::addItem() {
    editID = -1;
    return FormValues{};
}

ListModel::Selection ListModel::didSelectRow(int32_t row, bool tableEditing) {
    Selection selection;
    if (products.empty() || !holds(row)) {
        return selection;
    }
    Product& product = products[static_cast<std::size_t>(row)];
    if (tableEditing) {
        editID = row;
        selection.kind = Selection::Kind::startEdit;
        selection.fill = FormValues{product.productName, product.quantity, product.price};
        return selection;
    }
    product.bought = !product.bought;
    selection.kind = Selection::Kind::toggled;
    selection.bought = product.bought;
    changed();
    return selection;
}

void ListModel::moveRow(int32_t from, int32_t to) {
    // Positions come from the table; one outside the list is refused rather than trusted.
    if (!holds(from) || !holds(to)) {
        return;
    }
    const auto first = products.begin();
    if (from < to) {
        std::rotate(first + from, first + from + 1, first + to + 1);
    } else if (to < from) {
        std::rotate(first + to, first + from, first + from + 1);
    }
    changed();
}

void ListModel::commitEditingStyle(int32_t style, int32_t row) {
    if (style != kEditingStyleDelete || !holds(row)) {
        return;
    }
    edited = true;
    products.erase(products.begin() + row);
    changed();
}

int32_t ListModel::numberOfRowsInSection() const {
    if (isPlaceholderRow()) {
        return 1;
    }
    return static_cast<int32_t>(products.size());
}

bool ListModel::canEditRow(int32_t /*row*/) const {
    return !products.empty();
}

bool ListModel::canMoveRow(int32_t /*row*/) const {
    return !products.empty();
}

bool ListModel::isPlaceholderRow() const {
    return products.empty() && !edited;
}

std::string ListModel::titleText(int32_t row) const {
    if (!holds(row)) {
        return {};
    }
    const Product& product = products[static_cast<std::size_t>(row)];
    std::string text = intText(row + 1);
    text += ". ";
    text += product.productName;
    return text;
}

std::string ListModel::detailText(int32_t row) const {
    if (!holds(row)) {
        return {};
    }
    const Product& product = products[static_cast<std::size_t>(row)];
    const float lineTotal = static_cast<float>(product.quantity) * product.price;
    std::string text = "Price: ";
    appendFixed2(text, product.price);
    text += ", Quantity: ";
    appendInt(text, product.quantity);
    text += " (";
    appendFixed2(text, lineTotal);
    text += ')';
    return text;
}

bool ListModel::boughtMark(int32_t row) const {
    return holds(row) && products[static_cast<std::size_t>(row)].bought;
}
