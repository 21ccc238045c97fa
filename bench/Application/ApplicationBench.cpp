// Budgets of a big list, measured on the application itself through the headless driver, on a
// store in a folder of a real disk (fsync costs what it costs there):
//  - start: from launch to the first drawn list (row 1 on screen), store of N entries;
//  - start budget: 35 ms up to 100,000 entries, 248 ms beyond (half of what a start on
//    1,000,000 entries once took);
//  - toggle: a tap on a row until the store is durably written, against a bare durable write of
//    the same bytes in the same folder (temporary file, fsync, rename, fsync of the folder), of a
//    new file as the process benchmark's is (see bareDurableWriteOfNewFile). The two alternate,
//    so that both see the same disk; the budget is the median toggle at most 1.3 times the
//    median bare write up to 100,000 entries, 2 times beyond;
//  - memory: the peak resident set (VmHWM) of a child process that starts on the store, toggles
//    once and checks what was stored: at most 4 times the stored text plus 16 MiB;
//  - a store of 1,000,000 entries starts, toggles and is stored, within the same budgets;
//  - history: a toggle until durable with the history of changes kept and stored beside the
//    list, against the same toggle with the history off, taken in alternating rounds: with 100
//    small changes in the history, and with the history at its byte bound (a removal of a few
//    thousand bought products kept for undo). Budget: at most 1.2 times the toggle without.
// The figures come out as Markdown tables; the exit status is 1 when a budget is missed.
//
//   bench_application [--entries N] [--million | --no-million] [--repetitions R]
//                     [--folder DIR]   (default: $TMPDIR or /tmp; should not be a RAM disk)

#include <fcntl.h>
#include <ftw.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ftw.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "Classes/CestovoAppDelegate.h"
#include "Classes/Start.h"
#include "ListData/ListStore.h"
#include "ListData/Product.h"
#include "Platform/Foundation/NSUserDefaults.h"
#include "Platform/UIKit/UIHeadlessDriver.h"
#include "tests/Support/ListBench.h"
#include "tests/Support/Support.h"

extern char** environ;

namespace {

using namespace listbench;

constexpr double kLargeStartBudgetMs = 248.0;
constexpr double kHistoryBudget = 1.2;  // times a toggle without the history

// Points the application at the home's folders, without ads.
void use(const Home& home) {
    setenv("XDG_DATA_HOME", home.data().c_str(), 1);
    setenv("XDG_STATE_HOME", home.state().c_str(), 1);
    setenv("CESTOVO_ADS", "off", 1);
}

// The bought mark of the first entry, as the file on disk says.
bool firstBoughtOnDisk(const Home& home) {
    const std::string text =
        nlohmann::json::parse(readFile(home.store())).at("productsDB").get<std::string>();
    const std::vector<Product> first = productsFromText(text.substr(0, text.find('\n')));
    if (first.size() != 1) {
        fail("the stored first line is not an entry");
    }
    return first[0].bought;
}

std::string firstRowTitle() {
    return "1. " + bigList(1)[0].productName;
}

// Launches and waits for row 1 on screen; returns the wall time in milliseconds.
double startToFirstList(UIHeadlessDriver& driver) {
    const std::string title = firstRowTitle();
    const Clock::time_point start = Clock::now();
    driver.launch();
    // A transition may still run on the virtual clock: let it, up to two seconds of it.
    for (int step = 0; driver.screenText().find(title) == std::string::npos; ++step) {
        if (step == 40) {
            fail("row 1 never showed after the launch");
        }
        driver.advance(0.05);
    }
    return millisecondsSince(start);
}

// A tap on row 1; returns the wall time in milliseconds until the tap has come back, by which
// the store says the new mark (checked after the clock stops).
double toggleFirstRow(UIHeadlessDriver& driver, const Home& home) {
    const bool before = firstBoughtOnDisk(home);
    const Clock::time_point start = Clock::now();
    driver.tapRow(0);
    const double ms = millisecondsSince(start);
    if (firstBoughtOnDisk(home) == before) {
        fail("the toggle was not stored when the tap came back");
    }
    return ms;
}

// The peak resident set of a child process (this program, started afresh) that starts on the
// home's store and toggles once, in bytes.
double childPeakRSS(const Home& home, size_t entries) {
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) {
        fail("cannot find this program");
    }
    self[length] = '\0';
    int out[2];
    if (pipe(out) != 0) {
        fail("pipe");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string entriesText = std::to_string(entries);
    std::vector<char*> argv = {self, const_cast<char*>("--memory-child"),
                               const_cast<char*>(home.root.c_str()),
                               const_cast<char*>(entriesText.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, self, &actions, nullptr, argv.data(), environ) != 0) {
        fail("cannot start the child");
    }
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string report;
    char buffer[256];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) {
        report.append(buffer, static_cast<size_t>(n));
    }
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fail("the child failed: " + report);
    }
    return std::stod(report) * 1024.0;
}

// In the child: VmHWM of this process after a start and a toggle, in kB, on standard output.
int memoryChild(const std::string& root, size_t entries) {
    setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    setenv("XDG_STATE_HOME", (root + "/state").c_str(), 1);
    setenv("CESTOVO_ADS", "off", 1);
    {
        UIHeadlessDriver driver(80, 24);
        if (entries > 0) {
            const std::string title = firstRowTitle();
            driver.launch();
            for (int step = 0; driver.screenText().find(title) == std::string::npos; ++step) {
                if (step == 40) {
                    std::fprintf(stderr, "row 1 never showed\n");
                    return 1;
                }
                driver.advance(0.05);
            }
            driver.tapRow(0);
        } else {
            driver.launch();
        }
    }
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) {
            std::printf("%ld\n", std::strtol(line.c_str() + 6, nullptr, 10));
            return 0;
        }
    }
    return 1;
}

struct Options {
    size_t entries = 100000;
    bool million = true;
    int repetitions = 15;
    std::string folder;
};

struct Figures {
    size_t entries = 0;
    size_t textBytes = 0;
    size_t fileBytes = 0;
    double startMedian = 0;
    double startMax = 0;
    double toggleMedian = 0;
    double bareMedian = 0;
    double peakRSS = 0;
};

Figures measure(const Options& options, size_t entries, int startRuns, int toggleRuns) {
    Figures f;
    f.entries = entries;
    Home home(options.folder);
    use(home);
    f.textBytes = seedStore(home, entries);
    f.fileBytes = readFile(home.store()).size();

    std::vector<double> starts;
    {
        UIHeadlessDriver driver(80, 24);
        for (int i = 0; i < startRuns; ++i) {
            starts.push_back(startToFirstList(driver));
            driver.terminate();
        }
        f.startMedian = median(starts);
        f.startMax = *std::max_element(starts.begin(), starts.end());

        // Toggle and bare write take turns, the bare write with the bytes the toggle just wrote.
        startToFirstList(driver);
        std::vector<double> toggles;
        std::vector<double> bares;
        for (int i = 0; i < toggleRuns; ++i) {
            toggles.push_back(toggleFirstRow(driver, home));
            bares.push_back(
                bareDurableWriteOfNewFile(home.storeFolder(), readFile(home.store())).whole);
        }
        f.toggleMedian = median(toggles);
        f.bareMedian = median(bares);
        driver.terminate();
    }
    NSUserDefaults::resetStandardUserDefaults();
    f.peakRSS = childPeakRSS(home, entries);
    return f;
}

Start& listScreen() {
    auto* delegate =
        dynamic_cast<CestovoAppDelegate*>(UIApplication::sharedApplication().delegate());
    if (delegate == nullptr) {
        fail("the application has no delegate");
    }
    auto start = std::dynamic_pointer_cast<Start>(
        delegate->navigationController()->viewControllers().front());
    if (!start) {
        fail("the list screen is not the root");
    }
    return *start;
}

struct HistoryFigures {
    const char* history = "";
    size_t recordBytes = 0;
    size_t fileBytes = 0;
    double withMedian = 0;
    double withoutMedian = 0;
};

// Toggles of row 1 with the history kept and with it off, in alternating rounds on the same
// store. `prepare` runs once after each start with the history kept, to fill it.
HistoryFigures historyCost(const Options& options, size_t entries, int rounds, int perRound,
                           const char* what, size_t boughtAtStart,
                           const std::function<void(UIHeadlessDriver&)>& prepare) {
    HistoryFigures f;
    f.history = what;
    std::vector<double> with;
    std::vector<double> without;
    for (int round = 0; round < rounds; ++round) {
        for (const bool keep : {true, false}) {
            Home home(options.folder);
            use(home);
            std::vector<Product> list = bigList(entries);
            for (size_t i = 0; i < list.size(); ++i) {
                list[i].bought = i < boughtAtStart;
            }
            {
                NSUserDefaults store(home.store());
                store.setObjectForKey(textFromProducts(list), "productsDB");
                store.synchronize();
            }
            NSUserDefaults::resetStandardUserDefaults();
            Start::setKeepsHistory(keep);
            UIHeadlessDriver driver(80, 24);
            driver.launch();
            driver.advance(1.0);
            if (keep) {
                prepare(driver);
            } else {
                // The same writes, so that both see a store that has been written as often.
                for (int i = 0; i < 100; ++i) {
                    driver.tapRow(0);
                }
            }
            for (int i = 0; i < perRound; ++i) {
                (keep ? with : without).push_back(toggleFirstRow(driver, home));
            }
            if (keep) {
                f.recordBytes = listScreen().history().recordBytes();
                f.fileBytes = readFile(home.store()).size();
            }
            driver.terminate();
            NSUserDefaults::resetStandardUserDefaults();
        }
    }
    Start::setKeepsHistory(true);
    f.withMedian = median(with);
    f.withoutMedian = median(without);
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    const char* tmp = std::getenv("TMPDIR");
    options.folder = tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--memory-child" && i + 2 < argc) {
            return memoryChild(argv[i + 1], std::strtoul(argv[i + 2], nullptr, 10));
        } else if (arg == "--entries" && i + 1 < argc) {
            options.entries = std::strtoul(argv[++i], nullptr, 10);
        } else if (arg == "--repetitions" && i + 1 < argc) {
            options.repetitions = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--folder" && i + 1 < argc) {
            options.folder = argv[++i];
        } else if (arg == "--million") {
            options.million = true;
        } else if (arg == "--no-million") {
            options.million = false;
        } else {
            std::fprintf(stderr,
                         "usage: %s [--entries N] [--million | --no-million] [--repetitions R] "
                         "[--folder DIR]\n",
                         argv[0]);
            return 2;
        }
    }

    try {
        Home baseHome(options.folder);
        const double baseline = childPeakRSS(baseHome, 0);

        std::vector<Figures> all = {
            measure(options, options.entries, options.repetitions, options.repetitions)};
        if (options.million && options.entries != 1000000) {
            all.push_back(measure(options, 1000000, 3, 5));
        }

        bool met = true;
        std::printf("Store folder: %s; peak RSS of a start on an empty store: %.1f MiB\n\n",
                    options.folder.c_str(), baseline / kMiB);
        std::printf(
            "| entries | stored text | start to row 1 (median / max) | toggle until durable "
            "(median) | bare durable write (median) | ratio | peak RSS |\n");
        std::printf("| ---: | ---: | ---: | ---: | ---: | ---: | ---: |\n");
        for (const Figures& f : all) {
            const bool small = f.entries <= kSmallListEntries;
            const double ratio = f.toggleMedian / f.bareMedian;
            const double toggleBudget = small ? kSmallTickBudget : kLargeTickBudget;
            const double startBudget = small ? kSmallStartBudgetMs : kLargeStartBudgetMs;
            const double memoryBudget =
                kMemoryTextFactor * static_cast<double>(f.textBytes) + kMemoryFixedMiB * kMiB;
            const bool startOk = f.startMedian <= startBudget;
            const bool toggleOk = ratio <= toggleBudget;
            const bool memoryOk = f.peakRSS <= memoryBudget;
            met = met && startOk && toggleOk && memoryOk;
            auto mark = [](bool ok) { return ok ? "met" : "MISSED"; };
            std::printf(
                "| %zu | %.2f MiB | %.0f / %.0f ms (%s: %.0f) | %.1f ms | %.1f ms | %.2fx (%s: "
                "%.1fx) | %.1f MiB (%s: %.1f) |\n",
                f.entries, static_cast<double>(f.textBytes) / kMiB, f.startMedian, f.startMax,
                mark(startOk), startBudget, f.toggleMedian, f.bareMedian, ratio, mark(toggleOk),
                toggleBudget, f.peakRSS / kMiB, mark(memoryOk), memoryBudget / kMiB);
        }

        // The history's cost on a tick of the budgeted list.
        const size_t entries = options.entries;
        std::vector<HistoryFigures> history;
        history.push_back(historyCost(options, entries, 3, options.repetitions, "100 ticks",
                                      entries / 3, [](UIHeadlessDriver& driver) {
                                          for (int i = 0; i < 100; ++i) {
                                              driver.tapRow(0);
                                          }
                                      }));
        history.push_back(historyCost(options, entries, 3, options.repetitions,
                                      "at its byte bound (a removal kept)", 6500,
                                      [](UIHeadlessDriver& driver) {
                                          for (int i = 0; i < 99; ++i) {
                                              driver.tapRow(6600);
                                          }
                                          driver.key("c");
                                      }));
        std::printf(
            "\n| entries | history | its records | store file | toggle with the history "
            "(median) | toggle without (median) | ratio (budget 1.2x) |\n");
        std::printf("| ---: | --- | ---: | ---: | ---: | ---: | ---: |\n");
        for (const HistoryFigures& f : history) {
            const double ratio = f.withMedian / f.withoutMedian;
            const bool ok = ratio <= kHistoryBudget;
            met = met && ok;
            std::printf("| %zu | %s | %.1f KiB | %.2f MiB | %.1f ms | %.1f ms | %.2fx%s |\n",
                        entries, f.history, static_cast<double>(f.recordBytes) / 1024.0,
                        static_cast<double>(f.fileBytes) / kMiB, f.withMedian, f.withoutMedian,
                        ratio, ok ? " (met)" : " (MISSED)");
        }
        std::printf("\n%s\n", met ? "All budgets met." : "A budget was missed.");
        return met ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_application: %s\n", e.what());
        return 1;
    }
}
