#include "ListData/ListMerge.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "ListData/FixedText.h"

// How the entries of two lists are matched, when entries have no identity of their own (a name,
// a quantity, a price and a mark; the same entry may stand in the list twice):
//
// 1. Each side is aligned with the ancestor as a diff aligns lines: the longest run of entries
//    the two hold alike, in order (Myers' O(ND) diff, over a 64-bit key of each entry's stored
//    form; where the lists differ too much for that to be quick, unique entries are aligned first,
//    as patience diff does, and the gaps between them in turn). An entry held alike is kept.
// 2. Between two such entries, what the ancestor held and what the side holds instead are
//    paired by name, in order, again as a diff: an entry of the same name is the same entry,
//    changed (ticked, its quantity or price edited). Where the names differ, an entry with the
//    same quantity and price in the same place is the same entry renamed. The rest of the
//    ancestor's entries there were deleted, the rest of the side's were added.
// 3. An entry deleted in one place and added alike in another by the same side was moved; of
//    those left, one deleted and one added of the same name was moved and changed.
//
// The merge then walks the ancestor's entries in order, and before each of them (and after the
// last) the places where entries were added: each ancestor entry goes where its rules say, each
// side's additions in that place are merged as two lists with no ancestor (matched by all but
// the mark). To be the same whichever side merges, the two sides are first put in a fixed order
// (by their entries, see compareProducts); every choice below is then made alike on both devices.
//
// Keys are 64-bit hashes; two different entries with the same key would be taken for one. Only
// equality of keys is used, never their order, so the result does not depend on the hash.

namespace {

using List = std::vector<Product>;
using Pairs = std::vector<std::pair<uint32_t, uint32_t>>;

// --- Keys -------------------------------------------------------------------------------------

constexpr uint64_t kMultiplier1 = 0x9e3779b97f4a7c15ull;
constexpr uint64_t kMultiplier2 = 0xc2b2ae3d27d4eb4full;

uint64_t mix(uint64_t h, uint64_t word) {
    return std::rotl(h ^ (word * kMultiplier1), 31) * kMultiplier2;
}

uint64_t hashBytes(uint64_t h, std::string_view bytes) {
    while (bytes.size() >= 8) {
        uint64_t word = 0;
        std::memcpy(&word, bytes.data(), 8);
        h = mix(h, word);
        bytes.remove_prefix(8);
    }
    uint64_t tail = 0;
    if (!bytes.empty()) {
        std::memcpy(&tail, bytes.data(), bytes.size());
    }
    return mix(h, tail ^ (static_cast<uint64_t>(bytes.size()) << 56));
}

uint64_t finish(uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    return h;
}

// The name as the stored text keeps it: up to a tab or a line feed.
std::string_view storedName(const Product& product) {
    const std::string_view name = product.productName;
    std::size_t end = 0;
    while (end < name.size() && name[end] != '\t' && name[end] != '\n') {
        ++end;
    }
    return name.substr(0, end);
}

bool samePrice(const Product& a, const Product& b) {
    return a.price == b.price || moneyText(a.price) == moneyText(b.price);
}

struct Key {
    uint64_t exact = 0;  // every stored field
    uint64_t loose = 0;  // all but the mark
    uint64_t name = 0;   // the stored name alone
};

Key keyOf(const Product& product) {
    Key key;
    key.name = finish(hashBytes(0x243f6a8885a308d3ull, storedName(product)));
    char numbers[2 * kMaxNumberTextChars + 1];
    char* end = writeInt(numbers, product.quantity);
    *end++ = '\t';
    end = writeFixed2(end, product.price);
    key.loose = finish(hashBytes(key.name, std::string_view(numbers, end)));
    key.exact = finish(mix(key.loose, product.bought ? 1 : 2));
    return key;
}

struct Keys {
    std::vector<uint64_t> exact, name;
};

Keys keysOf(const List& list) {
    Keys keys;
    keys.exact.resize(list.size());
    keys.name.resize(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        const Key key = keyOf(list[i]);
        keys.exact[i] = key.exact;
        keys.name[i] = key.name;
    }
    return keys;
}

// A fixed order of entries, by what the stored text shows: name, quantity, price, then the mark.
int compareProducts(const Product& a, const Product& b) {
    const int byName = storedName(a).compare(storedName(b));
    if (byName != 0) {
        return byName < 0 ? -1 : 1;
    }
    if (a.quantity != b.quantity) {
        return a.quantity < b.quantity ? -1 : 1;
    }
    if (!samePrice(a, b)) {
        if (a.price < b.price) {
            return -1;
        }
        if (b.price < a.price) {
            return 1;
        }
        const int byText = moneyText(a.price).compare(moneyText(b.price));  // NaNs
        return byText < 0 ? -1 : 1;
    }
    if (a.bought != b.bought) {
        return a.bought ? 1 : -1;
    }
    return 0;
}

template <typename It>
int compareRuns(It a, It aEnd, It b, It bEnd) {
    for (; a != aEnd && b != bEnd; ++a, ++b) {
        if (const int order = compareProducts(*a, *b); order != 0) {
            return order;
        }
    }
    if (a == aEnd && b == bEnd) {
        return 0;
    }
    return a == aEnd ? -1 : 1;
}

// --- Alignment --------------------------------------------------------------------------------

// Beyond these, Myers' diff gives way to aligning unique entries first: its time grows with the
// length times the differences, its memory with the square of the differences.
constexpr int kMaxDifferences = 1024;
constexpr int64_t kMaxSteps = int64_t{64} * 1024 * 1024;

// The longest common subsequence of a and b by Myers' greedy algorithm, as pairs of positions
// (plus the bases) appended to `out` in order; false when it would take more than the limits.
bool myers(const uint64_t* a, int n, const uint64_t* b, int m, uint32_t aBase, uint32_t bBase,
           Pairs& out) {
    const int maxD = std::min(n + m, kMaxDifferences);
    const int offset = maxD + 1;
    std::vector<int> v(static_cast<std::size_t>(2 * maxD + 3), 0);
    // After round d, the furthest x on each diagonal -d..d, at trace[d * d].
    std::vector<int> trace;
    int64_t steps = 0;
    auto at = [&](int k) -> int& {
        const int index = offset + k;
        return v[static_cast<std::size_t>(index)];
    };
    for (int d = 0; d <= maxD; ++d) {
        for (int k = -d; k <= d; k += 2) {
            int x = (k == -d || (k != d && at(k - 1) < at(k + 1))) ? at(k + 1) : at(k - 1) + 1;
            int y = x - k;
            const int start = x;
            while (x < n && y < m && a[x] == b[y]) {
                ++x;
                ++y;
            }
            steps += x - start + 1;
            at(k) = x;
            if (x >= n && y >= m) {
                // Walk back through the rounds, collecting each round's diagonal run.
                std::vector<std::pair<uint32_t, uint32_t>> back;
                for (int round = d; round > 0; --round) {
                    const std::ptrdiff_t before = round - 1;
                    const int* previous = trace.data() + before * before + before;
                    const int diagonal = x - y;
                    const int from =
                        (diagonal == -round ||
                         (diagonal != round && previous[diagonal - 1] < previous[diagonal + 1]))
                            ? diagonal + 1
                            : diagonal - 1;
                    const int fromX = previous[from];
                    const int runStart = from == diagonal + 1 ? fromX : fromX + 1;
                    while (x > runStart) {
                        --x;
                        --y;
                        back.emplace_back(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
                    }
                    x = fromX;
                    y = fromX - from;
                }
                while (x > 0 && y > 0) {
                    --x;
                    --y;
                    back.emplace_back(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
                }
                for (auto it = back.rbegin(); it != back.rend(); ++it) {
                    out.emplace_back(aBase + it->first, bBase + it->second);
                }
                return true;
            }
        }
        if (steps > kMaxSteps) {
            return false;
        }
        trace.insert(trace.end(), v.begin() + (offset - d), v.begin() + (offset + d + 1));
    }
    return false;
}

void align(const uint64_t* a, std::size_t n, const uint64_t* b, std::size_t m, uint32_t aBase,
           uint32_t bBase, Pairs& out);

// Entries that stand once in a and once in b, aligned in the longest increasing run (patience
// sorting), then the gaps between them aligned in turn.
void alignUnique(const uint64_t* a, std::size_t n, const uint64_t* b, std::size_t m, uint32_t aBase,
                 uint32_t bBase, Pairs& out) {
    struct Seen {
        uint32_t inA = 0, inB = 0, atA = 0, atB = 0;
    };
    std::unordered_map<uint64_t, Seen> seen;
    seen.reserve(n + m);
    for (std::size_t i = 0; i < n; ++i) {
        Seen& s = seen[a[i]];
        ++s.inA;
        s.atA = static_cast<uint32_t>(i);
    }
    for (std::size_t j = 0; j < m; ++j) {
        auto it = seen.find(b[j]);
        if (it != seen.end()) {
            ++it->second.inB;
            it->second.atB = static_cast<uint32_t>(j);
        }
    }
    Pairs candidates;
    for (std::size_t i = 0; i < n; ++i) {
        const Seen& s = seen.find(a[i])->second;
        if (s.inA == 1 && s.inB == 1) {
            candidates.emplace_back(static_cast<uint32_t>(i), s.atB);
        }
    }
    // Longest run increasing in b, by patience sorting.
    std::vector<std::size_t> tops;
    std::vector<std::size_t> below(candidates.size());
    for (std::size_t c = 0; c < candidates.size(); ++c) {
        auto pile = std::lower_bound(
            tops.begin(), tops.end(), candidates[c].second,
            [&](std::size_t top, uint32_t value) { return candidates[top].second < value; });
        below[c] = pile == tops.begin() ? SIZE_MAX : *(pile - 1);
        if (pile == tops.end()) {
            tops.push_back(c);
        } else {
            *pile = c;
        }
    }
    if (tops.empty()) {
        return;  // nothing in common that can be told apart: the gap stays unmatched
    }
    Pairs anchors;
    for (std::size_t c = tops.back(); c != SIZE_MAX; c = below[c]) {
        anchors.push_back(candidates[c]);
    }
    std::reverse(anchors.begin(), anchors.end());
    std::size_t i = 0;
    std::size_t j = 0;
    for (const auto& [ai, bj] : anchors) {
        align(a + i, ai - i, b + j, bj - j, aBase + static_cast<uint32_t>(i),
              bBase + static_cast<uint32_t>(j), out);
        out.emplace_back(aBase + ai, bBase + bj);
        i = ai + 1;
        j = bj + 1;
    }
    align(a + i, n - i, b + j, m - j, aBase + static_cast<uint32_t>(i),
          bBase + static_cast<uint32_t>(j), out);
}

// Appends to `out` the pairs of positions (plus the bases) of entries that a and b hold alike,
// in order: a longest common subsequence where it can be had quickly, a good one otherwise.
void align(const uint64_t* a, std::size_t n, const uint64_t* b, std::size_t m, uint32_t aBase,
           uint32_t bBase, Pairs& out) {
    std::size_t prefix = 0;
    while (prefix < n && prefix < m && a[prefix] == b[prefix]) {
        out.emplace_back(aBase + static_cast<uint32_t>(prefix),
                         bBase + static_cast<uint32_t>(prefix));
        ++prefix;
    }
    std::size_t suffix = 0;
    while (suffix < n - prefix && suffix < m - prefix && a[n - 1 - suffix] == b[m - 1 - suffix]) {
        ++suffix;
    }
    const std::size_t midN = n - prefix - suffix;
    const std::size_t midM = m - prefix - suffix;
    const uint32_t midA = aBase + static_cast<uint32_t>(prefix);
    const uint32_t midB = bBase + static_cast<uint32_t>(prefix);
    if (midN > 0 && midM > 0 &&
        !myers(a + prefix, static_cast<int>(midN), b + prefix, static_cast<int>(midM), midA, midB,
               out)) {
        alignUnique(a + prefix, midN, b + prefix, midM, midA, midB, out);
    }
    for (std::size_t s = suffix; s > 0; --s) {
        out.emplace_back(aBase + static_cast<uint32_t>(n - s),
                         bBase + static_cast<uint32_t>(m - s));
    }
}

Pairs alignAll(const std::vector<uint64_t>& a, const std::vector<uint64_t>& b) {
    Pairs out;
    align(a.data(), a.size(), b.data(), b.size(), 0, 0, out);
    return out;
}

// --- One side against the ancestor ------------------------------------------------------------

constexpr int32_t kNone = -1;

struct Side {
    const List* list = nullptr;
    const Keys* keys = nullptr;
    std::vector<int32_t> inPlace;    // ancestor entry -> the side's entry standing for it, or kNone
    std::vector<int32_t> movedTo;    // ancestor entry -> the side's entry it was moved to, or kNone
    std::vector<int32_t> movedFrom;  // side entry -> the ancestor entry it is a move of, or kNone
    // side entry -> kNone when it stands for an ancestor entry in place; otherwise the place it
    // was added in: before ancestor entry `slot` (the ancestor's size: after the last).
    std::vector<int32_t> slot;

    const Product& entry(int32_t j) const { return (*list)[static_cast<std::size_t>(j)]; }
};

Side sideOf(const List& ancestor, const Keys& ancestorKeys, const List& list, const Keys& keys) {
    Side side;
    side.list = &list;
    side.keys = &keys;
    side.inPlace.assign(ancestor.size(), kNone);
    side.movedTo.assign(ancestor.size(), kNone);
    side.movedFrom.assign(list.size(), kNone);
    side.slot.assign(list.size(), kNone);

    const Pairs alike = alignAll(ancestorKeys.exact, keys.exact);
    std::vector<int32_t> standsFor(list.size(), kNone);
    auto pair = [&](std::size_t i, std::size_t j) {
        side.inPlace[i] = static_cast<int32_t>(j);
        standsFor[j] = static_cast<int32_t>(i);
    };
    // Pairs the changed entries between two entries held alike.
    auto pairGap = [&](std::size_t a0, std::size_t a1, std::size_t s0, std::size_t s1) {
        if (a0 == a1 || s0 == s1) {
            return;
        }
        Pairs byName;
        align(ancestorKeys.name.data() + a0, a1 - a0, keys.name.data() + s0, s1 - s0,
              static_cast<uint32_t>(a0), static_cast<uint32_t>(s0), byName);
        byName.emplace_back(static_cast<uint32_t>(a1), static_cast<uint32_t>(s1));
        std::size_t i = a0;
        std::size_t j = s0;
        for (const auto& [ni, nj] : byName) {
            // Renamed: the same place, the same count, the same quantity and price.
            if (ni - i == nj - j) {
                for (std::size_t r = 0; r < ni - i; ++r) {
                    const Product& was = ancestor[i + r];
                    const Product& now = list[j + r];
                    if (was.quantity == now.quantity && samePrice(was, now)) {
                        pair(i + r, j + r);
                    }
                }
            }
            if (ni < a1) {
                pair(ni, nj);
            }
            i = ni + 1;
            j = nj + 1;
        }
    };
    std::size_t nextA = 0;
    std::size_t nextS = 0;
    for (const auto& [i, j] : alike) {
        pairGap(nextA, i, nextS, j);
        pair(i, j);
        nextA = i + 1;
        nextS = j + 1;
    }
    pairGap(nextA, ancestor.size(), nextS, list.size());

    int32_t lastInPlace = kNone;
    bool anyAdded = false;
    for (std::size_t j = 0; j < list.size(); ++j) {
        if (standsFor[j] != kNone) {
            lastInPlace = standsFor[j];
        } else {
            side.slot[j] = lastInPlace + 1;
            anyAdded = true;
        }
    }

    // Moves: a deleted entry and an added one alike, paired in order; then, of those left, a
    // deleted entry and an added one of the same name (moved and changed, a tick say).
    if (anyAdded) {
        auto pairMoves = [&](const std::vector<uint64_t>& ancestorKey,
                             const std::vector<uint64_t>& sideKey) {
            std::unordered_map<uint64_t, std::vector<int32_t>> added;
            for (std::size_t j = 0; j < list.size(); ++j) {
                if (side.slot[j] != kNone && side.movedFrom[j] == kNone) {
                    added[sideKey[j]].push_back(static_cast<int32_t>(j));
                }
            }
            std::unordered_map<uint64_t, std::size_t> used;
            for (std::size_t i = 0; i < ancestor.size(); ++i) {
                if (side.inPlace[i] != kNone || side.movedTo[i] != kNone) {
                    continue;
                }
                auto it = added.find(ancestorKey[i]);
                if (it == added.end()) {
                    continue;
                }
                std::size_t& next = used[ancestorKey[i]];
                if (next < it->second.size()) {
                    const int32_t j = it->second[next++];
                    side.movedTo[i] = j;
                    side.movedFrom[static_cast<std::size_t>(j)] = static_cast<int32_t>(i);
                }
            }
        };
        pairMoves(ancestorKeys.exact, keys.exact);
        pairMoves(ancestorKeys.name, keys.name);
    }
    return side;
}

// --- Merging ----------------------------------------------------------------------------------

// One ancestor entry as both sides left it: nothing when it goes, one side's entry as it is
// (most often), or entries made of both.
struct Outcome {
    const Product* as = nullptr;
    List made;
    const Side* movedBy = nullptr;  // where it stands: the side that moved it, or in place

    void appendTo(List& out) const {
        if (as != nullptr) {
            out.push_back(*as);
        } else {
            out.insert(out.end(), made.begin(), made.end());
        }
    }
};

// Both sides hold the entry (changed or not): each side's changed fields win.
List mergeFields(const Product& was, const Product& ours, const Product& theirs) {
    const bool oursRenamed = storedName(ours) != storedName(was);
    const bool theirsRenamed = storedName(theirs) != storedName(was);
    if (oursRenamed && theirsRenamed && storedName(ours) != storedName(theirs)) {
        // Two new names for one entry: neither is dropped.
        return compareProducts(ours, theirs) <= 0 ? List{ours, theirs} : List{theirs, ours};
    }
    Product merged = oursRenamed ? ours : theirs;
    const bool oursQuantity = ours.quantity != was.quantity;
    const bool theirsQuantity = theirs.quantity != was.quantity;
    merged.quantity = oursQuantity && theirsQuantity ? std::max(ours.quantity, theirs.quantity)
                      : oursQuantity                 ? ours.quantity
                                                     : theirs.quantity;
    const bool oursPrice = !samePrice(ours, was);
    const bool theirsPrice = !samePrice(theirs, was);
    merged.price = oursPrice && theirsPrice ? std::max(ours.price, theirs.price)
                   : oursPrice              ? ours.price
                                            : theirs.price;
    merged.bought = ours.bought != was.bought ? ours.bought : theirs.bought;
    return {merged};
}

Outcome outcomeOf(const List& ancestor, const Keys& ancestorKeys, std::size_t i, const Side& ours,
                  const Side& theirs) {
    Outcome outcome;
    const int32_t o = ours.inPlace[i] != kNone ? ours.inPlace[i] : ours.movedTo[i];
    const int32_t t = theirs.inPlace[i] != kNone ? theirs.inPlace[i] : theirs.movedTo[i];
    if (o == kNone && t == kNone) {
        return outcome;
    }
    if (o == kNone || t == kNone) {
        // Deleted on one side: kept only when the other changed it (a move is no change).
        const Side& other = o == kNone ? theirs : ours;
        const int32_t j = o == kNone ? t : o;
        if ((*other.keys).exact[static_cast<std::size_t>(j)] != ancestorKeys.exact[i]) {
            outcome.as = &other.entry(j);
            if (other.movedTo[i] != kNone) {
                outcome.movedBy = &other;
            }
        }
        return outcome;
    }
    const bool oursChanged = ours.keys->exact[static_cast<std::size_t>(o)] != ancestorKeys.exact[i];
    const bool theirsChanged =
        theirs.keys->exact[static_cast<std::size_t>(t)] != ancestorKeys.exact[i];
    if (!oursChanged) {
        outcome.as = &theirs.entry(t);
    } else if (!theirsChanged) {
        outcome.as = &ours.entry(o);
    } else {
        outcome.made = mergeFields(ancestor[i], ours.entry(o), theirs.entry(t));
    }
    if (ours.movedTo[i] != kNone) {
        outcome.movedBy = &ours;
    } else if (theirs.movedTo[i] != kNone) {
        outcome.movedBy = &theirs;
    }
    return outcome;
}

void append(List& out, const List& entries) {
    out.insert(out.end(), entries.begin(), entries.end());
}

// Two runs of additions in the same place, merged as lists with no ancestor: entries alike but
// for the mark are one (ticked if either is), the rest kept, each side's run together.
void mergeAdditions(const List& x, const List& y, List& out) {
    if (x.empty() || y.empty()) {
        append(out, x.empty() ? y : x);
        return;
    }
    std::vector<uint64_t> xKeys(x.size());
    std::vector<uint64_t> yKeys(y.size());
    std::transform(x.begin(), x.end(), xKeys.begin(),
                   [](const Product& p) { return keyOf(p).loose; });
    std::transform(y.begin(), y.end(), yKeys.begin(),
                   [](const Product& p) { return keyOf(p).loose; });
    Pairs alike = alignAll(xKeys, yKeys);
    alike.emplace_back(static_cast<uint32_t>(x.size()), static_cast<uint32_t>(y.size()));
    std::size_t i = 0;
    std::size_t j = 0;
    for (const auto& [xi, yj] : alike) {
        const auto xFirst = x.begin() + static_cast<std::ptrdiff_t>(i);
        const auto xLast = x.begin() + static_cast<std::ptrdiff_t>(xi);
        const auto yFirst = y.begin() + static_cast<std::ptrdiff_t>(j);
        const auto yLast = y.begin() + static_cast<std::ptrdiff_t>(yj);
        if (compareRuns(xFirst, xLast, yFirst, yLast) <= 0) {
            out.insert(out.end(), xFirst, xLast);
            out.insert(out.end(), yFirst, yLast);
        } else {
            out.insert(out.end(), yFirst, yLast);
            out.insert(out.end(), xFirst, xLast);
        }
        if (xi < x.size()) {
            out.push_back(x[xi]);
            out.back().bought = x[xi].bought || y[yj].bought;
        }
        i = xi + 1;
        j = yj + 1;
    }
}

}  // namespace

std::vector<Product> mergeLists(const std::vector<Product>& ancestor,
                                const std::vector<Product>& ours,
                                const std::vector<Product>& theirs) {
    const Keys ancestorKeys = keysOf(ancestor);
    const Keys oursKeys = keysOf(ours);
    const Keys theirsKeys = keysOf(theirs);

    // The two sides in a fixed order, so that both devices make every choice alike.
    const List* first = &ours;
    const List* second = &theirs;
    const Keys* firstKeys = &oursKeys;
    const Keys* secondKeys = &theirsKeys;
    {
        const auto differ = std::mismatch(oursKeys.exact.begin(), oursKeys.exact.end(),
                                          theirsKeys.exact.begin(), theirsKeys.exact.end());
        const std::size_t at = static_cast<std::size_t>(differ.first - oursKeys.exact.begin());
        if (at == ours.size() && at == theirs.size()) {
            return ours;
        }
        const bool swap =
            at == theirs.size() || (at < ours.size() && compareProducts(theirs[at], ours[at]) < 0);
        if (swap) {
            std::swap(first, second);
            std::swap(firstKeys, secondKeys);
        }
    }

    const Side one = sideOf(ancestor, ancestorKeys, *first, *firstKeys);
    const Side two = sideOf(ancestor, ancestorKeys, *second, *secondKeys);

    // A side's additions in one place, with the moves into it that stand there.
    auto additions = [&](const Side& side, std::size_t& j, int32_t slot) {
        List run;
        for (; j < side.list->size() && side.slot[j] <= slot; ++j) {
            if (side.slot[j] != slot) {
                continue;
            }
            const int32_t from = side.movedFrom[j];
            if (from == kNone) {
                run.push_back(side.entry(static_cast<int32_t>(j)));
            } else {
                const Outcome moved =
                    outcomeOf(ancestor, ancestorKeys, static_cast<std::size_t>(from), one, two);
                if (moved.movedBy == &side) {
                    moved.appendTo(run);
                }
            }
        }
        return run;
    };

    List merged;
    merged.reserve(std::max(first->size(), second->size()));
    std::size_t nextOne = 0;
    std::size_t nextTwo = 0;
    for (std::size_t i = 0; i <= ancestor.size(); ++i) {
        const int32_t slot = static_cast<int32_t>(i);
        mergeAdditions(additions(one, nextOne, slot), additions(two, nextTwo, slot), merged);
        if (i < ancestor.size()) {
            // Computed where it is needed, here and at a move's end, not kept for every entry.
            const Outcome outcome = outcomeOf(ancestor, ancestorKeys, i, one, two);
            if (outcome.movedBy == nullptr) {
                outcome.appendTo(merged);
            }
        }
    }
    return merged;
}
