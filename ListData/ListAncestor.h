#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "ListData/ListHistory.h"
#include "ListData/Product.h"

// One device's version of the list, as a merge sees it: the list, the fingerprint of its stored
// text (ListTextFingerprint) and the history that led to it.
struct ListVersion {
    const std::vector<Product>& list;
    uint64_t fingerprint;
    const ListHistory& history;
};

// The newest list both versions passed through: the ancestor of a three-way merge. Each history
// names the list after each of its changes by its fingerprint, and a merge mark names the other
// device's list it took in; the list both name with the fewest changes between it and the two
// versions is rebuilt by taking changes back from a version that can reach it (never across a
// merge mark), and checked against its fingerprint. Nothing when the histories cannot reach a
// common list: the caller then falls back on a base of its own. The same whichever version is
// `ours`. `fingerprint`, when given, receives the fingerprint of the list found.
std::optional<std::vector<Product>> newestCommonList(const ListVersion& ours,
                                                     const ListVersion& theirs,
                                                     uint64_t* fingerprint = nullptr);
