// Speed of the stored text and the totals, each beside the obvious way of doing the same work and
// beside the limit that no such work can beat. After the runs a table compares the figures with
// their targets: encoding at most 1/6 of the snprintf way, decoding at most 1/3 of the obvious
// way, each total at most twice a plain loop that only sums the prices.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ListData/ListMerge.h"
#include "ListData/ListStore.h"
#include "ListData/Totals.h"

namespace {

// Times the list's stored text, its totals and its merge, each beside a reference run, and prints
// how their CPU times compare. productsOf builds one product list per size from a generator seeded
// with the count: ten lowercase letters, a quantity of 1 to 99, a price of 0.00 to 999.99 and a
// random mark. textOf holds the encoder's text of that list. Both are cached, so every benchmark
// of a size works on the same data and only the first use of a size pays for building it.
// RecordingReporter keeps one CPU time per run name, and after all runs printTargets divides each
// run by its reference at every size and checks the merge against a fixed time.
const std::vector<Product>& productsOf(int64_t count) {
    static std::map<int64_t, std::vector<Product>> cache;
    // try_emplace inserts an empty value only on a size's first call. std::map never moves its
    // nodes, so references handed out earlier stay valid when later sizes are added.
    auto [it, inserted] = cache.try_emplace(count);
    if (inserted) {
        std::mt19937 random(static_cast<uint32_t>(count));
        std::uniform_int_distribution<int> letter('a', 'z');
        std::uniform_int_distribution<int> quantity(1, 99);
        std::uniform_int_distribution<int> cents(0, 99999);
        // Reserving the whole count keeps push_back from reallocating and moving names while the
        // list is built.
        it->second.reserve(static_cast<std::size_t>(count));
        for (int64_t i = 0; i < count; ++i) {
            std::string name(10, ' ');
            for (char& c : name) {
                c = static_cast<char>(letter(random));
            }
            // A braced list's elements are evaluated left to right, so quantity, price and mark
            // are drawn in that order and the list comes out the same on every run.
            it->second.push_back({std::move(name), quantity(random),
                                  static_cast<float>(cents(random)) / 100.0f, random() % 2 == 0});
        }
    }
    return it->second;
}

const std::string& textOf(int64_t count) {
    static std::map<int64_t, std::string> cache;
    auto [it, inserted] = cache.try_emplace(count);
    if (inserted) {
        // The text comes from the encoder under test, so the decoders read exactly what
        // textFromProducts writes and every encode benchmark reports the same byte count.
        it->second = textFromProducts(productsOf(count));
    }
    return it->second;
}

// Items are entries handled (iterations times the size argument) and bytes are the stored text's
// length, so encoders and decoders of one size show comparable throughput.
void setCounters(benchmark::State& state, std::size_t bytes) {
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}

// --- Encoding ---

void BM_Encode(benchmark::State& state) {
    const auto& products = productsOf(state.range(0));
    for (auto _ : state) {
        std::string text = textFromProducts(products);
        benchmark::DoNotOptimize(text.data());
    }
    // Bytes are counted as the text produced, the same figure the other encoders report.
    setCounters(state, textOf(state.range(0)).size());
}

void BM_EncodeSnprintf(benchmark::State& state) {
    const auto& products = productsOf(state.range(0));
    for (auto _ : state) {
        // A fresh string each pass, with no reserve, so its growth is part of the measured cost.
        std::string text;
        char line[256];
        for (const Product& product : products) {
            if (!text.empty()) {
                text += '\n';
            }
            // Only the first three fields go through the 256-byte buffer; the name is appended
            // afterwards, so its length never meets the buffer's limit.
            const int length =
                std::snprintf(line, sizeof line, "%s\t%i\t%.2f\t", product.bought ? "bought" : " ",
                              product.quantity, static_cast<double>(product.price));
            text.append(line, static_cast<std::size_t>(length));
            text += product.productName;
        }
        benchmark::DoNotOptimize(text.data());
    }
    setCounters(state, textOf(state.range(0)).size());
}

void BM_EncodeLimitMemcpy(benchmark::State& state) {
    const std::string& text = textOf(state.range(0));
    for (auto _ : state) {
        // The copy is allocated and zero-filled each pass, then overwritten: the floor for
        // producing the text's bytes in a new string.
        std::string copy(text.size(), '\0');
        std::memcpy(copy.data(), text.data(), text.size());
        benchmark::DoNotOptimize(copy.data());
    }
    setCounters(state, text.size());
}

// --- Decoding ---

void BM_Decode(benchmark::State& state) {
    const std::string& text = textOf(state.range(0));
    for (auto _ : state) {
        std::vector<Product> products = productsFromText(text);
        benchmark::DoNotOptimize(products.data());
    }
    setCounters(state, text.size());
}

// The road the list screen takes at start: told the counts first, the text in pieces as the store
// hands them over, the lines it skipped asked for after.
void BM_DecodeInPieces(benchmark::State& state) {
    const std::string& text = textOf(state.range(0));
    // Counted outside the timed loop, so the reader is handed the counts without their cost.
    std::size_t lineFeeds = 0;
    std::size_t tabs = 0;
    for (const char c : text) {
        lineFeeds += c == '\n' ? 1 : 0;
        tabs += c == '\t' ? 1 : 0;
    }
    constexpr std::size_t kPiece = std::size_t{64} * 1024;
    for (auto _ : state) {
        ProductsTextReader reader;
        reader.expect(lineFeeds, tabs);
        // Pieces are cut every 64 KiB with no regard to line ends, so lines and fields straddle
        // pieces and the reader must carry a partial line over. substr clamps the last piece to
        // what is left.
        for (std::size_t at = 0; at < text.size(); at += kPiece) {
            reader.read(std::string_view(text).substr(at, kPiece));
        }
        std::vector<Product> products = reader.finish();
        benchmark::DoNotOptimize(products.data());
        std::vector<std::string> skipped = reader.takeSkippedLines();
        benchmark::DoNotOptimize(skipped.data());
    }
    setCounters(state, text.size());
}

// Each piece is a new string. Text ending in the separator yields a last empty piece, and empty
// text yields one empty piece.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(separator, start);
        if (end == std::string::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

void BM_DecodeObvious(benchmark::State& state) {
    const std::string& text = textOf(state.range(0));
    for (auto _ : state) {
        std::vector<Product> products;
        for (const std::string& line : split(text, '\n')) {
            const std::vector<std::string> fields = split(line, '\t');
            // Lines with fewer than four fields, such as an empty last piece, are dropped; fields
            // past the fourth are ignored.
            if (fields.size() < 4) {
                continue;
            }
            // strtol and strtof are not checked, so a field that holds no number gives 0.
            products.push_back({fields[3],
                                static_cast<int32_t>(std::strtol(fields[1].c_str(), nullptr, 10)),
                                std::strtof(fields[2].c_str(), nullptr), fields[0] == "bought"});
        }
        benchmark::DoNotOptimize(products.data());
    }
    setCounters(state, text.size());
}

void BM_DecodeLimitMemchr(benchmark::State& state) {
    const std::string& text = textOf(state.range(0));
    for (auto _ : state) {
        std::size_t separators = 0;
        // One memchr pass per separator. A text of N lines counts N-1 line feeds plus 3N tabs, so
        // 1,000 lines give 3,999.
        for (const char wanted : {'\n', '\t'}) {
            const char* p = text.data();
            const char* const end = p + text.size();
            while (const void* found = std::memchr(p, wanted, static_cast<std::size_t>(end - p))) {
                ++separators;
                p = static_cast<const char*>(found) + 1;
            }
        }
        benchmark::DoNotOptimize(separators);
    }
    setCounters(state, text.size());
}

// --- Totals ---

void BM_OverallText(benchmark::State& state) {
    const auto& products = productsOf(state.range(0));
    for (auto _ : state) {
        std::string text = overallText(products);
        benchmark::DoNotOptimize(text.data());
    }
    // Only items are counted; totals set no byte figure.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ProgressText(benchmark::State& state) {
    const auto& products = productsOf(state.range(0));
    for (auto _ : state) {
        std::string text = progressText(products);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_SumPricesLoop(benchmark::State& state) {
    const auto& products = productsOf(state.range(0));
    for (auto _ : state) {
        // A float sum, the same type as the prices, with no formatting: the least a total can
        // cost.
        float sum = 0.0f;
        for (const Product& product : products) {
            sum += product.price;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// --- Merging ---

// The list as a device changed it: `changes` changes spread over the list, of every kind a
// shopper makes (ticks, adds, edits, deletions, moves), each side its own.
std::vector<Product> changedBy(std::vector<Product> products, uint32_t seed, int changes) {
    // The seed fixes the changes, so each side's list is the same on every run.
    std::mt19937 random(seed);
    // Draws a row in [0, size-1]. size must be at least 1, since with 0 the upper bound wraps.
    auto at = [&](std::size_t size) {
        return std::uniform_int_distribution<std::size_t>(0, size - 1)(random);
    };
    // Changes cycle by c % 5, so 100 changes make 40 ticks, 20 adds, 20 quantity edits and 20
    // moves. Rows are drawn from the current size, which grows by one with each add.
    for (int c = 0; c < changes; ++c) {
        const std::size_t row = at(products.size());
        const auto position = products.begin() + static_cast<std::ptrdiff_t>(row);
        switch (c % 5) {
            case 0:
            case 1:
                products[row].bought = !products[row].bought;
                break;
            case 2:
                // Inserted before the drawn row. The name carries the seed and the change number,
                // so the two sides' adds never share a name.
                products.insert(
                    position,
                    {"added " + std::to_string(seed) + "-" + std::to_string(c), 1, 1.0f, false});
                break;
            case 3:
                products[row].quantity += 1;
                break;
            case 4: {
                Product moved = *position;
                products.erase(position);
                // The target is drawn from the list after the erase, so the row can land anywhere
                // except after the last row.
                products.insert(products.begin() + static_cast<std::ptrdiff_t>(at(products.size())),
                                std::move(moved));
                break;
            }
        }
    }
    return products;
}

// Two devices' lists, each with 100 changes of its own since the list both held.
void BM_Merge100ChangesEach(benchmark::State& state) {
    const auto& ancestor = productsOf(state.range(0));
    // Both sides are built from the same ancestor with different seeds before the timed loop, so
    // only mergeLists is timed.
    const std::vector<Product> ours = changedBy(ancestor, 1, 100);
    const std::vector<Product> theirs = changedBy(ancestor, 2, 100);
    for (auto _ : state) {
        std::vector<Product> merged = mergeLists(ancestor, ours, theirs);
        benchmark::DoNotOptimize(merged.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// No UseRealTime here, so run names carry no /real_time suffix and printTargets looks them up as
// name/size.
void sizes(benchmark::internal::Benchmark* benchmark) {
    benchmark->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_Encode)->Apply(sizes);
BENCHMARK(BM_EncodeSnprintf)->Apply(sizes);
BENCHMARK(BM_EncodeLimitMemcpy)->Apply(sizes);
BENCHMARK(BM_Decode)->Apply(sizes);
BENCHMARK(BM_DecodeInPieces)->Apply(sizes);
BENCHMARK(BM_DecodeObvious)->Apply(sizes);
BENCHMARK(BM_DecodeLimitMemchr)->Apply(sizes);
BENCHMARK(BM_OverallText)->Apply(sizes);
BENCHMARK(BM_ProgressText)->Apply(sizes);
BENCHMARK(BM_SumPricesLoop)->Apply(sizes);
BENCHMARK(BM_Merge100ChangesEach)->Apply(sizes);

// Keeps every run's CPU time so that the targets can be checked once all have run. With
// --benchmark_repetitions the median of the repetitions stands for the run.
class RecordingReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // Failed runs are not kept, so their rows print "-".
            if (run.error_occurred) {
                continue;
            }
            const std::string name = run.run_name.str();
            // With repetitions, each repetition's iteration run overwrites the one before and the
            // median then replaces it. The medians set keeps any later iteration run from
            // overwriting that median. Without repetitions, the single iteration run stands.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                times[name] = run.GetAdjustedCPUTime();
                medians.insert(name);
            } else if (run.run_type == Run::RT_Iteration && medians.count(name) == 0) {
                times[name] = run.GetAdjustedCPUTime();
            }
        }
        // The console output is still printed by the base reporter.
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;

  private:
    std::set<std::string> medians;
};

void printTargets(const std::map<std::string, double>& times) {
    struct Target {
        const char* what;
        const char* ours;
        const char* reference;
        double limit;
    };
    const Target targets[] = {
        {"encoding / snprintf way", "BM_Encode", "BM_EncodeSnprintf", 1.0 / 6.0},
        {"decoding / obvious way", "BM_Decode", "BM_DecodeObvious", 1.0 / 3.0},
        {"overall total / price-sum loop", "BM_OverallText", "BM_SumPricesLoop", 2.0},
        {"progress total / price-sum loop", "BM_ProgressText", "BM_SumPricesLoop", 2.0},
        {"encoding / memcpy limit", "BM_Encode", "BM_EncodeLimitMemcpy", 0.0},
        {"decoding / memchr limit", "BM_Decode", "BM_DecodeLimitMemchr", 0.0},
    };
    std::printf("\n%-34s %10s %10s %10s %8s %s\n", "ratio of CPU times", "1000", "100000",
                "1000000", "target", "");
    for (const Target& target : targets) {
        std::printf("%-34s", target.what);
        // met holds only if every size is within the limit. complete turns false on any missing
        // size, which leaves the verdict blank.
        bool met = true;
        bool complete = true;
        for (const char* size : {"1000", "100000", "1000000"}) {
            const auto ours = times.find(std::string(target.ours) + "/" + size);
            const auto reference = times.find(std::string(target.reference) + "/" + size);
            if (ours == times.end() || reference == times.end() || reference->second <= 0.0) {
                std::printf(" %10s", "-");
                complete = false;
                continue;
            }
            // For example, BM_Encode at 30 µs against BM_EncodeSnprintf at 200 µs gives 0.150,
            // within 1/6 (0.167).
            const double ratio = ours->second / reference->second;
            met = met && ratio <= target.limit;
            std::printf(" %10.3f", ratio);
        }
        // A limit of 0 marks a reference row: its ratio is shown with no verdict.
        if (target.limit > 0.0) {
            std::printf(" %8.3f %s\n", target.limit, !complete ? "" : (met ? "met" : "MISSED"));
        } else {
            std::printf(" %8s\n", "(limit)");
        }
    }
    // The one budget in time itself: a list changed on two devices is merged at once.
    const auto merge = times.find("BM_Merge100ChangesEach/100000");
    if (merge != times.end()) {
        // The time is in the unit that sizes sets, so 85,000 becomes 85.0 ms, within the 100 ms
        // budget.
        const double ms = merge->second / 1e3;  // microseconds
        std::printf("%-34s %10s %10.1f %10s %8s %s\n", "merge, 100 changes each (ms)", "-", ms, "-",
                    "100", ms <= 100.0 ? "met" : "MISSED");
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Arguments the library did not consume end the program with status 1 before any benchmark
    // runs.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Called after Shutdown, since the reporter still holds the times. The exit status stays 0
    // whatever the table says.
    printTargets(reporter.times);
    return 0;
}
