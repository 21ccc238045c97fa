// The whole process, as a person at a terminal meets it: the real `cestovo` started on a
// pseudo-terminal on a store of N entries, in a folder of a real disk.
//  - start to first screen: from starting the process to the first row's name drawn on the
//    terminal (median of R starts, each a fresh process);
//  - tick until durable: from the key (Space, which taps the highlighted row) to the store file
//    replaced (the rename seen by inotify), against a bare durable write of the same bytes in the
//    same folder (write, fsync, rename, fsync of the folder), taken in turn with the ticks. Ticks
//    go as a shopper's do: each on the next row (Down, untimed, between them), so that each one
//    changes a line's length and every page after it; --same-row ticks the first row again and
//    again instead, where every second tick undoes the one before (the easy case for a store
//    that writes only the pages that differ);
//  - a change from another device until shown: the store as it stands edited as another device
//    edits it (the first row renamed, with the history that device writes), delivered as a sync
//    engine delivers a file (written beside the store, renamed into its place), timed from the
//    rename to the new name drawn on the terminal;
//  - peak RSS: VmHWM of the process after its start and all its ticks, and again after the
//    changes from elsewhere (not judged: taking one in holds both versions and their merge).
// The tick is seen to end at the rename, before the application flushes the folder, so the bare
// write is also timed to its rename, and the tick budget holds against both.
// Budgets: the tick (on the shopper's pattern) at most 1.0 times the bare write at every size;
// a change from another device shown within 50 ms up to 100,000 entries (not judged beyond);
// peak RSS at most 4 times the stored text plus 16 MiB; start to first screen within 35 ms up to
// 100,000 entries and within --million-start-budget ms (default 248) at 1,000,000. Each row says
// whether it met them; the exit status is 1 when one was missed (0 with --no-budgets, which only
// checks that every step worked: the quick run of the test suite).
//
//   bench_process [--entries N] [--million | --no-million] [--repetitions R]
//                 [--folder DIR] [--cestovo PATH] [--million-start-budget MS] [--no-budgets]
//                 [--same-row]

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "ListData/ListHistory.h"
#include "ListData/ListModel.h"
#include "ListData/ListStore.h"
#include "ListData/Product.h"
#include "Platform/Foundation/DefaultsJSON.h"
#include "Platform/Foundation/NSUserDefaults.h"
#include "tests/Support/ListBench.h"
#include "tests/Support/Support.h"

extern char** environ;

namespace {

using namespace listbench;

constexpr double kStepTimeoutSeconds = 60.0;

// One `cestovo` on a pseudo-terminal of 80 by 24, its output read as it comes so that it never
// blocks on a full terminal.
class Session {
  public:
    Session(const std::string& binary, const Home& home) {
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry = *e;
            const std::string name = entry.substr(0, entry.find('='));
            if (name != "XDG_DATA_HOME" && name != "XDG_STATE_HOME" && name != "CESTOVO_ADS" &&
                name != "TERM" && name != "LC_ALL" && name != "NO_COLOR") {
                env.push_back(entry);
            }
        }
        env.push_back("XDG_DATA_HOME=" + home.data());
        env.push_back("XDG_STATE_HOME=" + home.state());
        env.push_back("CESTOVO_ADS=off");
        env.push_back("TERM=xterm-256color");
        env.push_back("LC_ALL=C.UTF-8");
        std::vector<char*> envp;
        for (std::string& entry : env) {
            envp.push_back(entry.data());
        }
        envp.push_back(nullptr);
        std::string path = binary;
        char* argv[] = {path.data(), nullptr};

        winsize size{};
        size.ws_row = 24;
        size.ws_col = 80;
        started_ = Clock::now();
        pid_ = forkpty(&master_, nullptr, nullptr, &size);
        if (pid_ < 0) {
            fail("cannot open a pseudo-terminal");
        }
        if (pid_ == 0) {
            execve(path.c_str(), argv, envp.data());
            _exit(127);
        }
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    }

    ~Session() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) {
            close(master_);
        }
    }

    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    Clock::time_point started() const { return started_; }
    pid_t pid() const { return pid_; }

    // Reads until `text` has been drawn since the last call; fails after the step's timeout.
    void waitForText(const std::string& text) {
        const Clock::time_point deadline = Clock::now() + seconds(kStepTimeoutSeconds);
        while (output_.find(text, searched_) == std::string::npos) {
            if (Clock::now() > deadline) {
                fail("\"" + text + "\" never showed on the terminal");
            }
            readSome(100);
        }
        searched_ = output_.size();
    }

    // Reads until the terminal has been quiet for `quietMs`.
    void settle(int quietMs) {
        const Clock::time_point deadline = Clock::now() + seconds(kStepTimeoutSeconds);
        while (readSome(quietMs) && Clock::now() < deadline) {
        }
        searched_ = output_.size();
    }

    void send(std::string_view keys) {
        if (write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
            fail("cannot type into the terminal");
        }
    }

    // Waits for `watch` to report the store replaced, reading the terminal meanwhile.
    void waitForStoreReplaced(int watch) {
        const Clock::time_point deadline = Clock::now() + seconds(kStepTimeoutSeconds);
        for (;;) {
            pollfd fds[2] = {{watch, POLLIN, 0}, {master_, POLLIN, 0}};
            if (poll(fds, 2, 100) > 0) {
                if ((fds[0].revents & POLLIN) != 0 && storeReplaced(watch)) {
                    return;
                }
                if ((fds[1].revents & (POLLIN | POLLHUP)) != 0) {
                    readSome(0);
                }
            }
            if (Clock::now() > deadline) {
                fail("the store was not replaced after the key");
            }
        }
    }

    // VmHWM in bytes.
    double peakRSS() const {
        std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("VmHWM:", 0) == 0) {
                return std::strtod(line.c_str() + 6, nullptr) * 1024.0;
            }
        }
        fail("cannot read the peak memory of the process");
    }

    // Ends the process with its own key and waits for it.
    void quit() {
        send("q");
        const Clock::time_point deadline = Clock::now() + seconds(kStepTimeoutSeconds);
        for (;;) {
            readSome(20);
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
                    fail("cestovo did not end well after q");
                }
                return;
            }
            if (Clock::now() > deadline) {
                fail("cestovo did not end after q");
            }
        }
    }

  private:
    static Clock::duration seconds(double s) {
        return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
    }

    static bool storeReplaced(int watch) {
        alignas(inotify_event) char buffer[4096];
        bool replaced = false;
        ssize_t n = 0;
        while ((n = read(watch, buffer, sizeof buffer)) > 0) {
            for (char* p = buffer; p < buffer + n;) {
                auto* event = reinterpret_cast<inotify_event*>(p);
                if ((event->mask & IN_MOVED_TO) != 0 && event->len > 0 &&
                    std::strcmp(event->name, "defaults.json") == 0) {
                    replaced = true;
                }
                p += sizeof(inotify_event) + event->len;
            }
        }
        return replaced;
    }

    // Reads what is there, waiting up to `waitMs` for something; false when nothing came.
    bool readSome(int waitMs) {
        pollfd fd{master_, POLLIN, 0};
        if (poll(&fd, 1, waitMs) <= 0) {
            return false;
        }
        char buffer[65536];
        bool got = false;
        ssize_t n = 0;
        while ((n = read(master_, buffer, sizeof buffer)) > 0) {
            output_.append(buffer, static_cast<size_t>(n));
            got = true;
        }
        return got;
    }

    int master_ = -1;
    pid_t pid_ = -1;
    Clock::time_point started_;
    std::string output_;
    size_t searched_ = 0;
};

struct Options {
    size_t entries = kSmallListEntries;
    bool million = true;
    int repetitions = 9;
    std::string folder;
    std::string cestovo = CESTOVO_BINARY;
    double millionStartBudgetMs = 248.0;
    bool budgets = true;
    bool sameRow = false;
};

// A tick until durable, whole process, on the shopper's pattern: at most the bare durable write.
constexpr double kShopperTickBudget = 1.0;

// A change from another device, from its rename into place to the screen, up to 100,000 entries.
constexpr double kOutsideChangeBudgetMs = 50.0;

// Another device's edit of the first row, on the list as the store holds it now, delivered as a
// sync engine delivers a file: written beside the store, then renamed into its place. Returns
// when the rename is done.
void deliverEditFromElsewhere(const Home& home, const std::string& name) {
    DefaultsJSON::Object values;
    std::string why;
    if (NSUserDefaults::readWithoutChanging(home.store(), values, why) !=
        NSUserDefaults::ReadResult::Read) {
        fail("the store cannot be read for another device's change: " + why);
    }
    ListModel elsewhere;
    elsewhere.device = "elsewhere 0123456789abcdef";
    const std::string& before = values["productsDB"];
    elsewhere.products = productsFromText(before);
    if (values.count("productsHistory") != 0) {
        if (std::optional<ListHistory> history = ListHistory::fromText(
                values["productsHistory"], listTextFingerprint(before), &why)) {
            elsewhere.history = std::move(*history);
        }
    }
    const Product& first = elsewhere.products.at(0);
    elsewhere.editID = 0;
    elsewhere.saveInfoFromForm(name, first.quantity, first.price);
    std::string list = textFromProducts(elsewhere.products);
    elsewhere.history.noteStored(listTextFingerprint(list));
    values["productsHistory"] = elsewhere.history.text(list);
    values["productsDB"] = std::move(list);
    const DefaultsJSON::Encoded file = DefaultsJSON::encode(values);
    const std::string incoming = home.storeFolder() + "/.syncthing.defaults.json.tmp";
    support::writeFile(incoming, file.view(), 0600);
    if (rename(incoming.c_str(), home.store().c_str()) != 0) {
        fail("cannot deliver another device's change");
    }
}

// The name another device gives the first row the i-th time: every character differs from the
// name before it, since the terminal is sent only the cells that change.
std::string nameFromElsewhere(int i) {
    return std::string(12, static_cast<char>('a' + i % 26));
}

struct Figures {
    size_t entries = 0;
    size_t textBytes = 0;
    double startMedian = 0;
    double tickMedian = 0;
    double bareMedian = 0;
    double bareUntilRenamedMedian = 0;
    double peakRSS = 0;
    double outsideMedian = 0;
    // After the changes from elsewhere too: taking one in holds both versions and the merge.
    double peakRSSAfterOutside = 0;
};

Figures measure(const Options& options, size_t entries, int repetitions) {
    Figures f;
    f.entries = entries;
    Home home(options.folder);
    f.textBytes = seedStore(home, entries);
    const std::string firstName = "1. " + bigList(1)[0].productName;

    std::vector<double> starts;
    for (int i = 0; i < repetitions; ++i) {
        Session session(options.cestovo, home);
        session.waitForText(firstName);
        starts.push_back(millisecondsSince(session.started()));
        session.settle(50);
        session.quit();
    }
    f.startMedian = median(starts);

    Session session(options.cestovo, home);
    session.waitForText(firstName);
    session.settle(100);
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch < 0 || inotify_add_watch(watch, home.storeFolder().c_str(), IN_MOVED_TO) < 0) {
        fail("cannot watch " + home.storeFolder());
    }
    std::vector<double> ticks;
    std::vector<double> bares;
    std::vector<double> baresUntilRenamed;
    for (int i = 0; i < repetitions; ++i) {
        if (i > 0 && !options.sameRow) {
            session.send("j");
            session.settle(50);
        }
        const Clock::time_point start = Clock::now();
        session.send(" ");
        session.waitForStoreReplaced(watch);
        ticks.push_back(millisecondsSince(start));
        session.settle(50);
        const BareWrite bare =
            bareDurableWriteOfNewFile(home.storeFolder(), readFile(home.store()));
        bares.push_back(bare.whole);
        baresUntilRenamed.push_back(bare.untilRenamed);
    }
    close(watch);
    f.peakRSS = session.peakRSS();
    std::vector<double> outside;
    for (int i = 0; i < repetitions; ++i) {
        const std::string name = nameFromElsewhere(i);
        deliverEditFromElsewhere(home, name);
        const Clock::time_point start = Clock::now();
        session.waitForText(name);
        outside.push_back(millisecondsSince(start));
        session.settle(50);
    }
    f.outsideMedian = median(outside);
    f.tickMedian = median(ticks);
    f.bareMedian = median(bares);
    f.bareUntilRenamedMedian = median(baresUntilRenamed);
    f.peakRSSAfterOutside = session.peakRSS();
    session.quit();

    // The ticks were stored: each row ticked once (the first row R times with --same-row) has
    // its mark turned over, and the rest are as seeded.
    DefaultsJSON::Object values;
    std::string why;
    if (NSUserDefaults::readWithoutChanging(home.store(), values, why) !=
        NSUserDefaults::ReadResult::Read) {
        fail("the store cannot be read after the ticks: " + why);
    }
    const std::vector<Product> stored = productsFromText(values["productsDB"]);
    std::vector<Product> expected = bigList(entries);
    for (int i = 0; i < repetitions; ++i) {
        Product& ticked = expected[options.sameRow ? 0 : static_cast<size_t>(i)];
        ticked.bought = !ticked.bought;
    }
    // Then edited elsewhere, which leaves it unticked, as an edit does.
    expected[0].bought = false;
    if (stored.empty() || stored[0].productName != nameFromElsewhere(repetitions - 1)) {
        fail("the store does not hold the change made elsewhere");
    }
    if (stored.size() != expected.size()) {
        fail("the store does not hold the list after the ticks");
    }
    for (size_t i = 0; i < expected.size(); ++i) {
        if (stored[i].bought != expected[i].bought) {
            fail("the store does not hold the ticks (row " + std::to_string(i + 1) + ")");
        }
    }
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    const char* tmp = std::getenv("TMPDIR");
    options.folder = tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--entries" && i + 1 < argc) {
            options.entries = std::strtoul(argv[++i], nullptr, 10);
        } else if (arg == "--repetitions" && i + 1 < argc) {
            options.repetitions = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--folder" && i + 1 < argc) {
            options.folder = argv[++i];
        } else if (arg == "--cestovo" && i + 1 < argc) {
            options.cestovo = argv[++i];
        } else if (arg == "--million-start-budget" && i + 1 < argc) {
            options.millionStartBudgetMs = std::strtod(argv[++i], nullptr);
        } else if (arg == "--million") {
            options.million = true;
        } else if (arg == "--no-million") {
            options.million = false;
        } else if (arg == "--no-budgets") {
            options.budgets = false;
        } else if (arg == "--same-row") {
            options.sameRow = true;
        } else {
            std::fprintf(stderr,
                         "usage: %s [--entries N] [--million | --no-million] [--repetitions R]\n"
                         "       [--folder DIR] [--cestovo PATH] [--million-start-budget MS] "
                         "[--no-budgets] [--same-row]\n",
                         argv[0]);
            return 2;
        }
    }
    if (options.entries == 0) {
        std::fprintf(stderr, "bench_process: --entries must be at least 1\n");
        return 2;
    }

    try {
        std::vector<Figures> all = {measure(options, options.entries, options.repetitions)};
        if (options.million && options.entries != 1000000) {
            all.push_back(measure(options, 1000000, options.repetitions));
        }
        bool met = true;
        std::printf("cestovo: %s; store folder: %s; %d repetitions, medians; ticks %s\n\n",
                    options.cestovo.c_str(), options.folder.c_str(), options.repetitions,
                    options.sameRow ? "on the first row again and again"
                                    : "as a shopper does, each on the next row");
        std::printf(
            "| entries | stored text | start to first screen | tick until durable | bare durable "
            "write | ratio | peak RSS | bare write until renamed | tick / that | change from "
            "elsewhere shown | peak RSS after those |\n");
        std::printf(
            "| ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: |\n");
        for (const Figures& f : all) {
            const double text = static_cast<double>(f.textBytes);
            const double ratio = f.tickMedian / f.bareMedian;
            // The tick is seen to end at the rename, before the application flushes the folder;
            // against the bare write timed to its rename too, nothing is in its favour.
            const double strictRatio = f.tickMedian / f.bareUntilRenamedMedian;
            const double tickBudget = kShopperTickBudget;
            const double memoryBudget = kMemoryTextFactor * text + kMemoryFixedMiB * kMiB;
            const double startBudget =
                f.entries <= kSmallListEntries ? kSmallStartBudgetMs : options.millionStartBudgetMs;
            // The budget holds on the shopper's pattern; the other is shown for comparison.
            const bool tickOk =
                options.sameRow || (ratio <= tickBudget && strictRatio <= tickBudget);
            const bool memoryOk = f.peakRSS <= memoryBudget;
            const bool startOk = f.startMedian <= startBudget;
            const bool outsideOk =
                f.entries > kSmallListEntries || f.outsideMedian <= kOutsideChangeBudgetMs;
            met = met && tickOk && memoryOk && startOk && outsideOk;
            auto mark = [](bool ok) { return ok ? "met" : "MISSED"; };
            std::printf(
                "| %zu | %.1f MiB | %.0f ms (%s: %.0f) | %.1f ms | %.1f ms | %.2fx (%s: %.1fx) | "
                "%.0f MiB, %.1fx the text (%s: %.0f) | %.1f ms | %.2fx | %.1f ms (%s) | %.0f MiB "
                "|\n",
                f.entries, text / kMiB, f.startMedian, mark(startOk), startBudget, f.tickMedian,
                f.bareMedian, ratio, mark(tickOk), tickBudget, f.peakRSS / kMiB, f.peakRSS / text,
                mark(memoryOk), memoryBudget / kMiB, f.bareUntilRenamedMedian, strictRatio,
                f.outsideMedian, f.entries > kSmallListEntries ? "not judged" : mark(outsideOk),
                f.peakRSSAfterOutside / kMiB);
        }
        if (!options.budgets) {
            std::printf("\nEvery step worked (budgets not judged).\n");
            return 0;
        }
        std::printf("\n%s\n", met ? "All budgets met." : "A budget was missed.");
        return met ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_process: %s\n", e.what());
        return 1;
    }
}
