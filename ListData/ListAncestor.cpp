#include "ListData/ListAncestor.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "ListData/ListStore.h"

namespace {

// Where a list stands in a version's past: `order` counts the lists between it and the version
// (0: the version itself); `back` changes taken back reach it, when `reachable`.
struct Past {
    std::size_t order = 0;
    std::size_t back = 0;
    bool reachable = false;
};

// Every list a version names in its past, by fingerprint: the nearest place each stands, and
// the nearest from which it can be rebuilt.
struct Pasts {
    std::map<uint64_t, Past> nearest;
    std::map<uint64_t, std::size_t> reachableBack;
};

Pasts pastsOf(const ListVersion& version) {
    Pasts pasts;
    std::size_t order = 0;
    auto note = [&](uint64_t fingerprint, std::size_t back, bool reachable) {
        pasts.nearest.try_emplace(fingerprint, Past{order, back, reachable});
        if (reachable) {
            pasts.reachableBack.try_emplace(fingerprint, back);
        }
        ++order;
    };
    note(version.fingerprint, 0, true);
    bool reachable = true;
    for (std::size_t k = 0;; ++k) {
        const ListChange* change = version.history.undoable(k);
        if (change == nullptr) {
            break;
        }
        if (change->kind == ListChange::Kind::merge) {
            // The other device's list it took in: named here, rebuilt only from that device.
            note(change->mergedIn, 0, false);
            reachable = false;
        }
        const ListChange* before = version.history.undoable(k + 1);
        if (before != nullptr && before->after) {
            note(*before->after, k + 1, reachable);
        }
    }
    return pasts;
}

// The list `back` changes before the version, when they can all be taken back.
std::optional<std::vector<Product>> takenBack(const ListVersion& version, std::size_t back) {
    std::vector<Product> list = version.list;
    for (std::size_t k = 0; k < back; ++k) {
        const ListChange* change = version.history.undoable(k);
        if (change == nullptr || !change->fitsBackward(list)) {
            return std::nullopt;
        }
        change->applyBackward(list);
    }
    return list;
}

std::optional<std::vector<Product>> rebuilt(const ListVersion& version, std::size_t back,
                                            uint64_t fingerprint) {
    // The version itself: its fingerprint is known, and a long list is not encoded again.
    if (back == 0) {
        return version.fingerprint == fingerprint ? std::optional(version.list) : std::nullopt;
    }
    std::optional<std::vector<Product>> list = takenBack(version, back);
    if (!list || listTextFingerprint(textFromProducts(*list)) != fingerprint) {
        return std::nullopt;
    }
    return list;
}

// The list before the version's oldest change that can be taken back, which no change names:
// the list a device started from when its history began there (a list first read, or one
// written before histories were kept). Its fingerprint is noted among the version's pasts.
void noteOrigin(const ListVersion& version, Pasts& pasts) {
    std::size_t back = 0;
    while (const ListChange* change = version.history.undoable(back)) {
        if (change->kind == ListChange::Kind::merge) {
            break;
        }
        ++back;
    }
    if (back == 0) {
        return;
    }
    if (std::optional<std::vector<Product>> origin = takenBack(version, back)) {
        const uint64_t fingerprint = listTextFingerprint(textFromProducts(*origin));
        pasts.nearest.try_emplace(fingerprint, Past{pasts.nearest.size(), back, true});
        pasts.reachableBack.try_emplace(fingerprint, back);
    }
}

// The newest list both pasts name that can be rebuilt, as newestCommonList finds it.
std::optional<std::vector<Product>> newestInBoth(const ListVersion& ours, const Pasts& oursPasts,
                                                 const ListVersion& theirs,
                                                 const Pasts& theirsPasts, uint64_t* found) {
    // Lists both name, nearest first: by the lists between it and the two versions together,
    // then the larger of the two, then the fingerprint; all of them alike whichever is `ours`.
    using Candidate = std::tuple<std::size_t, std::size_t, uint64_t>;
    std::vector<Candidate> candidates;
    for (const auto& [fingerprint, past] : oursPasts.nearest) {
        const auto other = theirsPasts.nearest.find(fingerprint);
        if (other != theirsPasts.nearest.end()) {
            candidates.emplace_back(past.order + other->second.order,
                                    std::max(past.order, other->second.order), fingerprint);
        }
    }
    std::sort(candidates.begin(), candidates.end());

    for (const Candidate& candidate : candidates) {
        const uint64_t fingerprint = std::get<2>(candidate);
        const auto oursBack = oursPasts.reachableBack.find(fingerprint);
        const auto theirsBack = theirsPasts.reachableBack.find(fingerprint);
        // Rebuilt from the version that needs fewer steps back, else from the other; the
        // fingerprint makes sure both would give the same list.
        const bool oursReach = oursBack != oursPasts.reachableBack.end();
        const bool theirsReach = theirsBack != theirsPasts.reachableBack.end();
        const bool oursFirst =
            oursReach && (!theirsReach || oursBack->second <= theirsBack->second);
        std::optional<std::vector<Product>> list;
        if (oursFirst) {
            list = rebuilt(ours, oursBack->second, fingerprint);
        }
        if (!list && theirsReach) {
            list = rebuilt(theirs, theirsBack->second, fingerprint);
        }
        if (!list && oursReach && !oursFirst) {
            list = rebuilt(ours, oursBack->second, fingerprint);
        }
        if (list) {
            if (found != nullptr) {
                *found = fingerprint;
            }
            return list;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::vector<Product>> newestCommonList(const ListVersion& ours,
                                                     const ListVersion& theirs,
                                                     uint64_t* fingerprint) {
    Pasts oursPasts = pastsOf(ours);
    Pasts theirsPasts = pastsOf(theirs);
    if (std::optional<std::vector<Product>> list =
            newestInBoth(ours, oursPasts, theirs, theirsPasts, fingerprint)) {
        return list;
    }
    // Only then, since it takes a whole history back: the list each side started from. Two
    // devices that began from one list read from a shared folder name it nowhere else.
    noteOrigin(ours, oursPasts);
    noteOrigin(theirs, theirsPasts);
    return newestInBoth(ours, oursPasts, theirs, theirsPasts, fingerprint);
}
