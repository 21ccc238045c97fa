// The table view at the size of a large terminal. Two kinds of figure:
// - how many rows the data source is asked for when a table of 100,000 rows shows, scrolls a
//   page and reloads: never more than the rows on screen plus a small constant;
// - how long the window takes to composite a 200 x 60 screen full of rows: under 1 ms median.
// A summary after the runs compares each figure with its target.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Foundation/NSRunLoop.h"
#include "Platform/UIKit/Canvas.h"
#include "Platform/UIKit/UITableView.h"
#include "Platform/UIKit/UITableViewCell.h"
#include "Platform/UIKit/UIWindow.h"

namespace {

constexpr int kRows = 100000;
constexpr int kWidth = 200;
constexpr int kScreenHeight = 60;  // the window and the line of keys below it

// Rows like the list screen's: a title line and a detail line, a checkmark on every third.
class ListSource : public UITableViewDataSource {
  public:
    int tableViewNumberOfRowsInSection(UITableView&, int) override { return kRows; }
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& table,
                                                                    NSIndexPath p) override {
        ++asked;
        auto cell = table.dequeueReusableCellWithIdentifier("Cell");
        if (!cell) {
            cell = std::make_shared<UITableViewCell>(UITableViewCellStyleSubtitle, "Cell");
        }
        const std::string n = std::to_string(p.row() + 1);
        cell->textLabel()->setText(n + ". Wholegrain basmati rice, 1 kg bag, organic " + n);
        cell->detailTextLabel()->setText("3 × 2.49 = 7.47");
        cell->setAccessoryType(p.row() % 3 == 0 ? UITableViewCellAccessoryCheckmark
                                                : UITableViewCellAccessoryNone);
        return cell;
    }
    bool respondsToCommitEditingStyle() const override { return true; }
    bool respondsToMoveRow() const override { return true; }
    long asked = 0;
};

struct Screen {
    explicit Screen(int rowHeight) {
        NSRunLoop::mainRunLoop().useVirtualClock();
        window = std::make_shared<UIWindow>(CGRectMake(0, 0, kWidth, kScreenHeight - 1));
        window->makeKeyAndVisible();
        table = std::make_shared<UITableView>(CGRectMake(0, 0, kWidth, kScreenHeight - 1),
                                              UITableViewStylePlain);
        table->setRowHeight(rowHeight);
        table->setDataSource(&source);
        window->addSubview(table);
    }
    int rowsOnScreen() const {
        return (kScreenHeight - 1 + table->rowHeight() - 1) / table->rowHeight();
    }
    ListSource source;
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UITableView> table;
    Canvas canvas;
};

// The largest count of rows asked for by one action, per kind of action, and the rows on screen.
struct Asked {
    long most = 0;
    long onScreen = 0;
};
std::map<std::string, Asked>& asked() {
    static std::map<std::string, Asked> figures;
    return figures;
}
std::map<std::string, double>& medians() {
    static std::map<std::string, double> figures;
    return figures;
}

void note(benchmark::State& state, const std::string& action, long count, long onScreen) {
    const std::string what = action + (state.range(0) == 2 ? ", 2-line rows" : ", 1-line rows");
    Asked& a = asked()[what];
    a.most = std::max(a.most, count);
    a.onScreen = onScreen;
    state.counters["rows_asked"] = static_cast<double>(count);
    state.counters["rows_on_screen"] = static_cast<double>(onScreen);
}

// Showing the table: a new table's first frame.
void BM_ShowTable(benchmark::State& state) {
    const int rowHeight = static_cast<int>(state.range(0));
    long count = 0;
    int onScreen = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto screen = std::make_unique<Screen>(rowHeight);
        onScreen = screen->rowsOnScreen();
        state.ResumeTiming();
        screen->window->render(screen->canvas);
        benchmark::DoNotOptimize(screen->canvas.at(0, 0));
        count = screen->source.asked;
        state.PauseTiming();
        screen.reset();
        state.ResumeTiming();
    }
    note(state, "showing the table", count, onScreen);
}

// Scrolling a page by PageDown, and its frame.
void BM_ScrollPage(benchmark::State& state) {
    Screen screen(static_cast<int>(state.range(0)));
    screen.window->render(screen.canvas);
    long most = 0;
    for (auto _ : state) {
        if (screen.table->contentOffset() + 2 * (kScreenHeight - 1) >
            screen.table->contentHeight()) {
            state.PauseTiming();
            screen.table->keyPressed("Home");
            screen.window->render(screen.canvas);
            state.ResumeTiming();
        }
        const long before = screen.source.asked;
        screen.table->keyPressed("PageDown");
        screen.window->render(screen.canvas);
        most = std::max(most, screen.source.asked - before);
    }
    note(state, "scrolling a page", most, screen.rowsOnScreen());
}

// reloadData halfway down the table, and its frame.
void BM_ReloadData(benchmark::State& state) {
    Screen screen(static_cast<int>(state.range(0)));
    screen.table->setContentOffset(kRows / 2);
    screen.window->render(screen.canvas);
    long most = 0;
    for (auto _ : state) {
        const long before = screen.source.asked;
        screen.table->reloadData();
        screen.window->render(screen.canvas);
        most = std::max(most, screen.source.asked - before);
    }
    note(state, "reloadData", most, screen.rowsOnScreen());
}

// Compositing a screen full of rows that do not change, one frame per iteration; the median of
// the frames is the figure.
void BM_CompositeScreen(benchmark::State& state) {
    Screen screen(static_cast<int>(state.range(0)));
    if (state.range(1) != 0) {
        screen.table->setEditing(true);
    }
    screen.table->setContentOffset(1000);
    screen.table->selectRowAtIndexPath(NSIndexPath(1003, 0), false);
    screen.window->render(screen.canvas);
    std::vector<double> frames;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        screen.window->render(screen.canvas);
        const auto end = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(screen.canvas.at(kWidth - 1, kScreenHeight - 1));
        frames.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    std::sort(frames.begin(), frames.end());
    const double median = frames.empty() ? 0.0 : frames[frames.size() / 2];
    state.counters["median_ms"] = median;
    const std::string name = std::string("compositing 200x60, ") +
                             (state.range(0) == 2 ? "2-line rows" : "1-line rows") +
                             (state.range(1) != 0 ? ", editing" : "");
    medians()[name] = median;
}

BENCHMARK(BM_ShowTable)->Arg(1)->Arg(2)->Iterations(50);
BENCHMARK(BM_ScrollPage)->Arg(1)->Arg(2);
BENCHMARK(BM_ReloadData)->Arg(1)->Arg(2);
BENCHMARK(BM_CompositeScreen)->Args({1, 0})->Args({2, 0})->Args({2, 1});

// Rows asked for beyond those on screen that a figure may show: none is needed today.
constexpr long kSlack = 2;

int summary() {
    int failed = 0;
    std::printf("\n%-40s %8s %10s %8s\n", "rows asked for (most per action)", "asked", "on screen",
                "target");
    for (const auto& [what, a] : asked()) {
        const bool met = a.most <= a.onScreen + kSlack;
        failed += met ? 0 : 1;
        std::printf("%-40s %8ld %10ld %8s\n", what.c_str(), a.most, a.onScreen,
                    met ? "met" : "MISSED");
    }
    std::printf("\n%-40s %10s %8s\n", "compositing (median of frames)", "ms", "target");
    for (const auto& [what, ms] : medians()) {
        const bool met = ms < 1.0;
        failed += met ? 0 : 1;
        std::printf("%-40s %10.3f %8s\n", what.c_str(), ms, met ? "met" : "MISSED");
    }
    return failed;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return summary() == 0 ? 0 : 1;
}
