/*
 * Hands out curses pair numbers for (foreground, background) combinations and counts how many
 * cells show each pair. A combination already defined gets its old pair back through `byColors_`;
 * otherwise a new number is taken, up to `capacity_`, and after that the oldest idle pair is
 * defined anew. `release` and `releaseAll` feed the idle queue that `acquire` draws on. When
 * nothing is free or `define_` fails, pair 0 is returned and counted instead.
 */
#include "Platform/Terminal/TerminalColorPairs.h"

#include <algorithm>

TerminalColorPairs::TerminalColorPairs(int capacity, Define define)
    : capacity_(std::max(capacity, 1)),
      define_(std::move(define)),
      colors_(1, {-1, -1}),
      shown_(1, 0) {}

int TerminalColorPairs::acquire(int foreground, int background) {
    // The terminal's own colours never go through `define_`: pair 0 already means them.
    if (foreground < 0 && background < 0) {
        ++shown_[0];
        return 0;
    }
    auto found = byColors_.find({foreground, background});
    if (found != byColors_.end()) {
        ++shown_[found->second];
        return found->second;
    }
    int pair = 0;
    if (nextUnused_ < capacity_) {
        // A terminal of 256 colours offers 65,536 pairs and a screen shows a few dozen: the
        // tables grow with the pairs handed out, not with what the terminal could hold.
        pair = nextUnused_++;
        colors_.emplace_back(-1, -1);
        shown_.push_back(0);
    } else {
        // The queue can hold pairs that were shown again after they fell idle, so each one's count
        // is checked before it is taken.
        while (!idle_.empty()) {
            int candidate = idle_.front();
            idle_.pop_front();
            if (shown_[candidate] != 0) {
                continue;  // shown again since it fell idle
            }
            // The old mapping is erased only if it still names this pair; a failed define left
            // `{-1, -1}` here, which `byColors_` never holds.
            auto defined = byColors_.find(colors_[candidate]);
            if (defined != byColors_.end() && defined->second == candidate) {
                byColors_.erase(defined);
            }
            pair = candidate;
            break;
        }
    }
    // Pair 0 here means no pair was free. A failed define sends the pair back to the idle queue.
    if (pair == 0 || !define_(pair, foreground, background)) {
        if (pair != 0) {
            idle_.push_back(pair);  // undefined now, free for the next try
            colors_[pair] = {-1, -1};
        }
        ++shown_[0];
        return 0;
    }
    colors_[pair] = {foreground, background};
    byColors_[{foreground, background}] = pair;
    ++shown_[pair];
    return pair;
}

void TerminalColorPairs::release(int pair) {
    // Pair 0's count goes down too, but pair 0 never joins the idle queue.
    if (pair < 0 || pair >= nextUnused_ || shown_[pair] == 0) {
        return;
    }
    if (--shown_[pair] == 0 && pair != 0) {
        idle_.push_back(pair);
    }
}

// Definitions stay in `byColors_`, so the same colours acquired after a clear get their old pair
// back without a new define.
void TerminalColorPairs::releaseAll() {
    idle_.clear();
    for (int pair = 1; pair < nextUnused_; ++pair) {
        shown_[pair] = 0;
        idle_.push_back(pair);
    }
    shown_[0] = 0;
}

int TerminalColorPairs::shownCount(int pair) const {
    return pair >= 0 && pair < nextUnused_ ? static_cast<int>(shown_[pair]) : 0;
}
