#pragma once

#include <vector>

#include "ListData/Product.h"

// Three-way merge of two versions of the list that grew apart from a common ancestor, entry by
// entry, for a list kept on two devices at once.
//
// - A change made on one side only wins: a tick, an edit, an add, a deletion, a move.
// - A deletion on one side and an edit (a tick included) on the other keep the edited entry.
//   A deletion and a move of the same entry: the entry goes.
// - The same entry changed on both sides keeps each side's changed fields. Where both changed the
//   same field: a tick wins over no tick, the larger quantity and the larger price win; an entry
//   renamed differently on both sides is kept twice, once with each side's version.
// - Entries added on both sides in the same place are all kept: each side's run of additions
//   stays together, the run that sorts first by its entries' names (then quantity, price, mark)
//   comes first. An entry added alike on both sides in the same place is kept once, and when the
//   two differ only in their mark it is kept ticked: with no history to say which came last, a
//   tick wins, so nothing bought is bought twice.
//
// The result is the same, in the stored text's bytes, whichever side is `ours` and which
// `theirs`. Entries are compared as the stored text keeps them (prices to the cent, names up to
// a tab or a line feed). The ancestor may be older than the newest list both sides held (a
// history too short to reach it): the changes made since, alike on both sides, are then taken
// once, as an add made alike on both sides is.
std::vector<Product> mergeLists(const std::vector<Product>& ancestor,
                                const std::vector<Product>& ours,
                                const std::vector<Product>& theirs);
