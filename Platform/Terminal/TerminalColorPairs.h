#pragma once

#include <deque>
#include <functional>
#include <map>
#include <utility>
#include <vector>

// Curses draws colours through numbered pairs of a foreground and a background, and a terminal
// has only so many (64 on many eight-colour terminals, fewer than the combinations of nine
// colours). Pairs are handed out as cells need them and counted per cell on the screen; a pair
// is defined anew only when no cell shows it any more, so that nothing on screen changes colour
// behind the screen's back.
class TerminalColorPairs {
  public:
    // Defines pair `pair` as (foreground, background); -1 is the terminal's own colour.
    using Define = std::function<bool(int pair, int foreground, int background)>;

    // Pairs 1 to capacity - 1 are handed out; pair 0 is always the terminal's own colours.
    TerminalColorPairs(int capacity, Define define);

    // The pair for these colours, counted once more as shown. When every pair is shown in other
    // colours, pair 0 stands in (the text stays readable in the terminal's own colours).
    int acquire(int foreground, int background);
    // One cell that showed `pair` shows something else now.
    void release(int pair);
    // Nothing is shown any more (the screen is cleared): all counts go back to zero.
    void releaseAll();

    int definedCount() const { return static_cast<int>(byColors_.size()); }
    int shownCount(int pair) const;

  private:
    int capacity_;
    Define define_;
    std::map<std::pair<int, int>, int> byColors_;
    std::vector<std::pair<int, int>> colors_;  // by pair number, up to nextUnused_
    std::vector<long> shown_;                  // cells showing each pair, up to nextUnused_
    std::deque<int> idle_;                     // pairs whose count fell to zero, oldest first
    int nextUnused_ = 1;
};
