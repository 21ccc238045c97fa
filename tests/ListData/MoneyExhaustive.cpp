// Checks the money and whole-number texts against snprintf("%.2f") and snprintf("%.0f") for every
// finite float. Usage: listdata_money_exhaustive [threads] [first-bits-hex] [last-bits-hex]
// Prints the number of values checked and every disagreement; exits 1 when there was one.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "ListData/FixedText.h"

namespace {

std::atomic<uint64_t> checked{0};
std::atomic<uint64_t> mismatches{0};
std::mutex reportMutex;

void check(uint64_t first, uint64_t last) {
    char expected[128];
    char actual[kMaxNumberTextChars + 1];
    uint64_t count = 0;
    for (uint64_t bits = first; bits <= last; ++bits) {
        float value;
        const auto pattern = static_cast<uint32_t>(bits);
        std::memcpy(&value, &pattern, sizeof value);
        if (!std::isfinite(value)) {
            continue;
        }
        ++count;
        for (int decimals : {2, 0}) {
            const int length =
                std::snprintf(expected, sizeof expected, decimals == 2 ? "%.2f" : "%.0f",
                              static_cast<double>(value));
            char* end = decimals == 2 ? writeFixed2(actual, value) : writeFixed0(actual, value);
            if (end - actual != length || std::memcmp(actual, expected, length) != 0) {
                *end = '\0';
                ++mismatches;
                std::lock_guard lock(reportMutex);
                std::printf("mismatch at %08x (%%.%df): %s vs %s\n", pattern, decimals, actual,
                            expected);
            }
        }
    }
    checked += count;
}

}  // namespace

int main(int argc, char** argv) {
    const unsigned threads = argc > 1 ? static_cast<unsigned>(std::atoi(argv[1])) : 1u;
    const uint64_t first = argc > 2 ? std::strtoull(argv[2], nullptr, 16) : 0;
    const uint64_t last = argc > 3 ? std::strtoull(argv[3], nullptr, 16) : 0xFFFFFFFFu;
    std::vector<std::thread> workers;
    const uint64_t span = (last - first + 1 + threads - 1) / threads;
    for (unsigned t = 0; t < threads; ++t) {
        const uint64_t from = first + t * span;
        const uint64_t to = std::min(last, from + span - 1);
        if (from > last) {
            break;
        }
        workers.emplace_back(check, from, to);
    }
    for (auto& worker : workers) {
        worker.join();
    }
    std::printf("checked %llu finite floats in [%08llx, %08llx], %llu mismatches\n",
                static_cast<unsigned long long>(checked.load()),
                static_cast<unsigned long long>(first), static_cast<unsigned long long>(last),
                static_cast<unsigned long long>(mismatches.load()));
    return mismatches.load() == 0 ? 0 : 1;
}
