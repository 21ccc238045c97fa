#include "ListData/ListSync.h"

#include "ListData/ListMerge.h"
#include "ListData/ListStore.h"

TakenIn takeIn(ListModel& model, const ListVersion& theirs,
               const std::optional<std::vector<Product>>& base) {
    TakenIn result;
    const uint64_t oursFingerprint = listTextFingerprint(textFromProducts(model.products));
    if (oursFingerprint == theirs.fingerprint) {
        result.sameList = true;
        result.base = model.products;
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
