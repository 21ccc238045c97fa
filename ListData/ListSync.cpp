#include "ListData/ListSync.h"

#include "ListData/ListMerge.h"
#include "ListData/ListStore.h"

namespace {

// Whether `history` took back changes made after the list `fingerprint` names. A list that
// undo went back to is alike in bytes to the one before the change undone, which an ancestor
// found by fingerprint alone would take it for: the other side would then see the undone change
// as one it has not had, and make it again. The changes undone say that this side passed
// through the other's list and went on from it.
bool wentBackFrom(const ListHistory& history, uint64_t fingerprint) {
    for (std::size_t k = 0; const ListChange* change = history.redoable(k); ++k) {
        if (change->after && *change->after == fingerprint) {
            return true;
        }
    }
    return false;
}

}  // namespace

TakenIn takeIn(ListModel& model, const ListVersion& theirs,
               const std::optional<std::vector<Product>>& base) {
    TakenIn result;
    const uint64_t oursFingerprint = listTextFingerprint(textFromProducts(model.products));
    if (oursFingerprint == theirs.fingerprint) {
        result.sameList = true;
        result.base = model.products;
        return result;
    }
    if (wentBackFrom(model.history, theirs.fingerprint)) {
        result.base = theirs.list;
        return result;
    }
    if (wentBackFrom(theirs.history, oursFingerprint)) {
        model.products = theirs.list;
        result.how = TakenIn::How::adopted;
        result.base = theirs.list;
        model.history.recordMerge(theirs.fingerprint, model.device);
        return result;
    }
    uint64_t ancestorFingerprint = 0;
    std::optional<std::vector<Product>> ancestor = newestCommonList(
        ListVersion{model.products, oursFingerprint, model.history}, theirs, &ancestorFingerprint);
    if (!ancestor) {
        ancestor = base.value_or(std::vector<Product>{});
        ancestorFingerprint = listTextFingerprint(textFromProducts(*ancestor));
    }
    if (ancestorFingerprint == theirs.fingerprint) {
        // This device went on from the other's list: its next write carries both.
        result.base = theirs.list;
        return result;
    }
    if (ancestorFingerprint == oursFingerprint) {
        model.products = theirs.list;
        result.how = TakenIn::How::adopted;
        result.base = theirs.list;
    } else {
        model.products = mergeLists(*ancestor, model.products, theirs.list);
        result.how = TakenIn::How::merged;
        result.base = std::move(*ancestor);
    }
    // This device's changes before the mark were made to a list it no longer shows.
    model.history.recordMerge(theirs.fingerprint, model.device);
    return result;
}

std::optional<std::size_t> sameProductIn(const std::vector<Product>& list, const Product& product,
                                         std::size_t near) {
    std::optional<std::size_t> alike;
    std::optional<std::size_t> named;
    auto nearer = [near](std::size_t index, const std::optional<std::size_t>& best) {
        auto distance = [near](std::size_t at) { return at > near ? at - near : near - at; };
        return !best || distance(index) < distance(*best);
    };
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (sameStoredEntry(list[i], product)) {
            if (nearer(i, alike)) {
                alike = i;
            }
        } else if (list[i].productName == product.productName && nearer(i, named)) {
            named = i;
        }
    }
    return alike ? alike : named;
}
