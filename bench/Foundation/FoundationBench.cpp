// Speed of the defaults store beside the plain file work that it cannot avoid. After the runs a
// table compares the figures with their targets: setObjectForKey plus synchronize at most 1.3
// times a bare durable write of the same bytes at 1,000 entries and at most 2 times at 100,000;
// a tick as a shopper makes them (the next row's mark turned over, the list handed over in
// pieces as the application does, then synchronize) at most 1.0 times the bare write at 100,000
// and 1,000,000 entries;
// loading a store of 100,000 entries at most 5 times a plain read of the file plus a memchr scan.
// Writing waits for the disk, so every figure is wall-clock time.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Foundation/DefaultsJSON.h"
#include "Platform/Foundation/FileSystem.h"
#include "Platform/Foundation/NSUserDefaults.h"
#include "tests/Support/Support.h"

namespace {

// The store lives in a folder of its own, removed at the end.
class BenchFolder {
  public:
    BenchFolder() {
        setenv("XDG_DATA_HOME", path().c_str(), 1);
        setenv("XDG_STATE_HOME", (path() + "/state").c_str(), 1);
    }
    const std::string& path() const { return folder_.path(); }

  private:
    support::TemporaryFolder folder_{"bench"};
};

BenchFolder& folder() {
    static BenchFolder instance;
    return instance;
}

// A list text as the application stores it: one entry a line, four tab-separated fields, names
// with a quote now and then (which JSON has to escape) and an accented letter.
const std::string& listText(int64_t entries) {
    static std::map<int64_t, std::string> cache;
    auto [it, inserted] = cache.try_emplace(entries);
    if (inserted) {
        std::mt19937 random(static_cast<uint32_t>(entries));
        std::uniform_int_distribution<int> letter('a', 'z');
        std::uniform_int_distribution<int> quantity(1, 99);
        std::uniform_int_distribution<int> cents(0, 99999);
        std::string& text = it->second;
        for (int64_t i = 0; i < entries; ++i) {
            if (i > 0) {
                text += '\n';
            }
            text += random() % 2 == 0 ? "bought" : " ";
            text += '\t' + std::to_string(quantity(random)) + '\t';
            char price[16];
            std::snprintf(price, sizeof price, "%.2f", cents(random) / 100.0);
            text += price;
            text += '\t';
            for (int c = 0; c < 10; ++c) {
                text += static_cast<char>(letter(random));
            }
            if (i % 10 == 0) {
                text += " \"caf\xc3\xa9\"";
            }
        }
    }
    return it->second;
}

void setCounters(benchmark::State& state, std::size_t bytes) {
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}

// --- Writing ---

void BM_SetAndSynchronize(benchmark::State& state) {
    const std::string& text = listText(state.range(0));
    folder();
    NSUserDefaults::resetStandardUserDefaults();
    NSUserDefaults& store = NSUserDefaults::standardUserDefaults();
    for (auto _ : state) {
        store.setObjectForKey(text, "productsDB");
        if (!store.synchronize()) {
            state.SkipWithError("synchronize failed");
            break;
        }
    }
    setCounters(state, text.size());
}

// A shopper ticks row after row: each tick turns the next row's mark over, which changes that
// line's length and so moves every byte after it. The list goes to the store as the application
// hands it over, in pieces of whole lines saying that synchronize comes next.
void BM_TickAndSynchronize(benchmark::State& state) {
    std::string text = listText(state.range(0));
    folder();
    NSUserDefaults::resetStandardUserDefaults();
    NSUserDefaults& store = NSUserDefaults::standardUserDefaults();
    store.setObjectForKey(text, "productsDB");
    store.synchronize();
    constexpr std::size_t kPiece = 16 * 1024;
    std::size_t row = 0;  // where the next row to tick starts
    for (auto _ : state) {
        state.PauseTiming();
        if (text.compare(row, 6, "bought") == 0) {
            text.replace(row, 6, " ");
        } else {
            text.replace(row, 1, "bought");
        }
        const std::size_t next = text.find('\n', row);
        row = next == std::string::npos ? 0 : next + 1;
        state.ResumeTiming();
        store.setObjectForKeyInPieces(
            "productsDB",
            [&](const DefaultsJSON::PieceSink& sink) {
                std::size_t at = 0;
                while (at < text.size()) {
                    std::size_t end = text.find('\n', std::min(at + kPiece, text.size()));
                    end = end == std::string::npos ? text.size() : end + 1;
                    sink(std::string_view(text).substr(at, end - at));
                    at = end;
                }
            },
            {}, true);
        if (!store.synchronize()) {
            state.SkipWithError("synchronize failed");
            break;
        }
    }
    NSUserDefaults::resetStandardUserDefaults();
    setCounters(state, text.size());
}

// The same bytes written the same durable way, with nothing else: the floor for synchronize.
void BM_BareDurableWrite(benchmark::State& state) {
    DefaultsJSON::Object object{{"productsDB", listText(state.range(0))}};
    const DefaultsJSON::Encoded encoded = DefaultsJSON::encode(object);
    const std::string dir = folder().path() + "/bare";
    FileSystem::makeDirectories(dir, 0700);
    const std::string path = dir + "/defaults.json";
    const std::string temporary = path + ".tmp";
    for (auto _ : state) {
        int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const char* data = encoded.data.get();
        size_t left = encoded.size;
        while (left > 0) {
            ssize_t n = write(fd, data, left);
            if (n <= 0) {
                state.SkipWithError("write failed");
                break;
            }
            data += n;
            left -= static_cast<size_t>(n);
        }
        fsync(fd);
        close(fd);
        rename(temporary.c_str(), path.c_str());
        FileSystem::syncDirectory(dir);
    }
    setCounters(state, listText(state.range(0)).size());
}

// --- Loading ---

std::string storeFileWith(int64_t entries) {
    folder();
    NSUserDefaults::resetStandardUserDefaults();
    NSUserDefaults::standardUserDefaults().setObjectForKey(listText(entries), "productsDB");
    NSUserDefaults::standardUserDefaults().synchronize();
    NSUserDefaults::resetStandardUserDefaults();
    return NSUserDefaults::storePath();
}

void BM_LoadStore(benchmark::State& state) {
    storeFileWith(state.range(0));
    for (auto _ : state) {
        NSUserDefaults::resetStandardUserDefaults();
        std::optional<std::string> value =
            NSUserDefaults::standardUserDefaults().objectForKey("productsDB");
        if (!value || value->size() != listText(state.range(0)).size()) {
            state.SkipWithError("the store did not load");
            break;
        }
        benchmark::DoNotOptimize(value->data());
    }
    NSUserDefaults::resetStandardUserDefaults();
    setCounters(state, listText(state.range(0)).size());
}

// Reading the file whole and finding every line break: what any loader has to do at least.
void BM_PlainReadAndMemchr(benchmark::State& state) {
    const std::string path = storeFileWith(state.range(0));
    for (auto _ : state) {
        int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat info {};
        fstat(fd, &info);
        std::unique_ptr<char[]> buffer(new char[static_cast<size_t>(info.st_size)]);
        size_t length = 0;
        while (length < static_cast<size_t>(info.st_size)) {
            ssize_t n = read(fd, buffer.get() + length, static_cast<size_t>(info.st_size) - length);
            if (n <= 0) {
                break;
            }
            length += static_cast<size_t>(n);
        }
        close(fd);
        size_t lines = 0;
        const char* p = buffer.get();
        const char* const end = p + length;
        // The stored text's line feeds are escaped in the file: look for the backslashes.
        while ((p = static_cast<const char*>(std::memchr(p, '\\', static_cast<size_t>(end - p)))) !=
               nullptr) {
            ++lines;
            ++p;
        }
        benchmark::DoNotOptimize(lines);
    }
    setCounters(state, listText(state.range(0)).size());
}

void sizes(benchmark::internal::Benchmark* b) {
    b->Arg(1000)->Arg(100000)->UseRealTime()->Unit(benchmark::kMicrosecond);
}

void tickSizes(benchmark::internal::Benchmark* b) {
    b->Arg(100000)->Arg(1000000)->UseRealTime()->Unit(benchmark::kMicrosecond);
}

void bareSizes(benchmark::internal::Benchmark* b) {
    b->Arg(1000)->Arg(100000)->Arg(1000000)->UseRealTime()->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_SetAndSynchronize)->Apply(sizes);
BENCHMARK(BM_TickAndSynchronize)->Apply(tickSizes);
BENCHMARK(BM_BareDurableWrite)->Apply(bareSizes);
BENCHMARK(BM_LoadStore)->Apply(sizes);
BENCHMARK(BM_PlainReadAndMemchr)->Apply(sizes);

// Keeps every run's wall-clock time so that the targets can be checked once all have run. With
// --benchmark_repetitions the median of the repetitions stands for the run.
class RecordingReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred) {
                continue;
            }
            const std::string name = run.run_name.str();
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                times[name] = run.GetAdjustedRealTime();
                cpuTimes[name] = run.GetAdjustedCPUTime();
                medians.insert(name);
            } else if (run.run_type == Run::RT_Iteration && medians.count(name) == 0) {
                times[name] = run.GetAdjustedRealTime();
                cpuTimes[name] = run.GetAdjustedCPUTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
    std::map<std::string, double> cpuTimes;  // for the record: the disk is not in them

  private:
    std::set<std::string> medians;
};

void printTargets(const RecordingReporter& reporter) {
    struct Target {
        const char* what;
        const char* ours;
        const char* reference;
        const char* size;
        double limit;
    };
    const Target targets[] = {
        {"set + synchronize / bare write", "BM_SetAndSynchronize", "BM_BareDurableWrite", "1000",
         1.3},
        {"set + synchronize / bare write", "BM_SetAndSynchronize", "BM_BareDurableWrite", "100000",
         2.0},
        {"shopper's tick / bare write", "BM_TickAndSynchronize", "BM_BareDurableWrite", "100000",
         1.0},
        {"shopper's tick / bare write", "BM_TickAndSynchronize", "BM_BareDurableWrite", "1000000",
         1.0},
        {"load / read + memchr", "BM_LoadStore", "BM_PlainReadAndMemchr", "100000", 5.0},
        {"load / read + memchr", "BM_LoadStore", "BM_PlainReadAndMemchr", "1000", 0.0},
    };
    auto ratioOf = [](const std::map<std::string, double>& times, const Target& target) {
        const auto ours = times.find(std::string(target.ours) + "/" + target.size + "/real_time");
        const auto reference =
            times.find(std::string(target.reference) + "/" + target.size + "/real_time");
        if (ours == times.end() || reference == times.end() || reference->second <= 0.0) {
            return -1.0;
        }
        return ours->second / reference->second;
    };
    std::printf("\n%-32s %8s %10s %8s %-7s %10s\n", "ratio", "entries", "wall-clock", "target", "",
                "(cpu)");
    for (const Target& target : targets) {
        const double ratio = ratioOf(reporter.times, target);
        const double cpu = ratioOf(reporter.cpuTimes, target);
        if (ratio < 0) {
            std::printf("%-32s %8s %10s\n", target.what, target.size, "-");
        } else if (target.limit > 0.0) {
            std::printf("%-32s %8s %10.3f %8.2f %-7s %10.3f\n", target.what, target.size, ratio,
                        target.limit, ratio <= target.limit ? "met" : "MISSED", cpu);
        } else {
            std::printf("%-32s %8s %10.3f %8s %-7s %10.3f\n", target.what, target.size, ratio,
                        "(none)", "", cpu);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    printTargets(reporter);
    return 0;
}
