#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "ListData/ListAncestor.h"
#include "ListData/ListModel.h"
#include "ListData/Product.h"

// What taking in a version of the list from another device did.
struct TakenIn {
    enum class How {
        nothingNew,  // the other version is this one, or one this device has gone on from
        adopted,     // the other version went on from this one: it is taken as it is
        merged,      // both went on: the two are merged
    };
    How how = How::nothingNew;
    // The other version is this very list: nothing needs writing for the other device's sake.
    bool sameList = false;
    // The newest list this device now knows both devices held: the base of a later merge whose
    // histories cannot reach a common list.
    std::vector<Product> base;
};

// Takes a version of the list made on another device (its list, its stored text's fingerprint,
// the history written beside it) into `model`: its list becomes the merged one and, unless
// nothing was new, its history gets a merge mark that undo stops at. The ancestor is the newest
// list both histories reach (newestCommonList), else `base`, else none: then entries alike on
// both sides are one, the rest all kept. `model.onChange` is not called; storing is the caller's.
TakenIn takeIn(ListModel& model, const ListVersion& theirs,
               const std::optional<std::vector<Product>>& base);

// Where `product` stands in `list` after the list changed around it: the entry stored alike
// nearest to `near`, else the entry of the same name nearest to it (changed elsewhere, a tick or
// an edit), else nothing (gone).
std::optional<std::size_t> sameProductIn(const std::vector<Product>& list, const Product& product,
                                         std::size_t near);
