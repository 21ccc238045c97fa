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

void ListModel::changed(ListChange change) {
    if (recordsHistory) {
        change.device = device;
        history.record(std::move(change));
    }
    changed();
}

void ListModel::saveInfoFromForm(std::string name, int32_t quantity, float price) {
    Product product{std::move(name), quantity, price, false};
    ListChange change;
    // An editID that names no entry (the list cannot change under the form, so this only
    // happens through misuse) appends rather than losing what was entered.
    if (holds(editID)) {
        Product& old = products[static_cast<std::size_t>(editID)];
        change.kind = ListChange::Kind::edit;
        change.row = editID;
        change.products = {old, product};
        const bool same = old.productName == product.productName &&
                          old.quantity == product.quantity && old.price == product.price &&
                          !old.bought;
        old = std::move(product);
        // A save that leaves the entry as it was is written, as every save is, but is no step
        // of its own: undoing it would show nothing.
        if (same) {
            changed();
            return;
        }
    } else {
        change.kind = ListChange::Kind::add;
        change.row = static_cast<int32_t>(products.size());
        change.products = {product};
        products.push_back(std::move(product));
    }
    changed(std::move(change));
}

std::size_t ListModel::addProducts(std::vector<Product> added) {
    const std::size_t count = added.size();
    if (count == 0) {
        return 0;
    }
    ListChange change;
    change.kind = ListChange::Kind::add;
    change.row = static_cast<int32_t>(products.size());
    products.insert(products.end(), added.begin(), added.end());
    change.products = std::move(added);
    changed(std::move(change));
    return count;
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
    ListChange change;
    change.kind = ListChange::Kind::tick;
    change.row = row;
    change.bought = product.bought;
    changed(std::move(change));
    return selection;
}

void ListModel::moveRow(int32_t from, int32_t to) {
    // Positions come from the table; one outside the list is refused rather than trusted.
    if (!holds(from) || !holds(to)) {
        return;
    }
    // A move to where the entry already is still writes the list, but changes nothing to undo.
    if (from == to) {
        changed();
        return;
    }
    ListChange change;
    change.kind = ListChange::Kind::move;
    change.row = from;
    change.to = to;
    change.applyForward(products);
    changed(std::move(change));
}

void ListModel::commitEditingStyle(int32_t style, int32_t row) {
    if (style != kEditingStyleDelete || !holds(row)) {
        return;
    }
    edited = true;
    ListChange change;
    change.kind = ListChange::Kind::deletion;
    change.row = row;
    change.products = {std::move(products[static_cast<std::size_t>(row)])};
    products.erase(products.begin() + row);
    changed(std::move(change));
}

std::size_t ListModel::removeBought() {
    ListChange change;
    change.kind = ListChange::Kind::removeBought;
    for (std::size_t i = 0; i < products.size(); ++i) {
        if (products[i].bought) {
            change.rows.push_back(static_cast<int32_t>(i));
            change.products.push_back(products[i]);
        }
    }
    const std::size_t count = change.rows.size();
    if (count == 0) {
        return 0;
    }
    edited = true;
    change.applyForward(products);
    changed(std::move(change));
    return count;
}

std::size_t ListModel::untickAll() {
    ListChange change;
    change.kind = ListChange::Kind::untickAll;
    for (std::size_t i = 0; i < products.size(); ++i) {
        if (products[i].bought) {
            change.rows.push_back(static_cast<int32_t>(i));
        }
    }
    const std::size_t count = change.rows.size();
    if (count == 0) {
        return 0;
    }
    change.applyForward(products);
    changed(std::move(change));
    return count;
}

ListModel::Step ListModel::undo() {
    Step step;
    const ListChange* change = history.nextUndo();
    if (change == nullptr) {
        return step;
    }
    // A change that another device made, or the list it sent, is not this one's to take back:
    // undoing past it would make a list this screen never showed.
    if (change->kind == ListChange::Kind::merge ||
        (!change->device.empty() && change->device != device)) {
        step.reachedUpdate = true;
        return step;
    }
    if (!change->fitsBackward(products)) {
        // Only a list changed behind the history's back gets here; taking a step back then
        // would make a list that was never shown, so the history goes instead.
        history.clear();
        step.historyDropped = true;
        return step;
    }
    step.words = change->words(products);
    change->applyBackward(products);
    history.markUndone();
    step.done = true;
    changed();
    return step;
}

ListModel::Step ListModel::redo() {
    Step step;
    const ListChange* change = history.nextRedo();
    if (change == nullptr) {
        return step;
    }
    if (!change->fitsForward(products)) {
        history.clear();
        step.historyDropped = true;
        return step;
    }
    change->applyForward(products);
    if (change->kind == ListChange::Kind::deletion ||
        change->kind == ListChange::Kind::removeBought) {
        edited = true;
    }
    step.words = change->words(products);
    history.markRedone();
    step.done = true;
    changed();
    return step;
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
