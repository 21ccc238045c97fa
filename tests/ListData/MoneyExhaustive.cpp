// Checks the money and whole-number texts against snprintf("%.2f") and snprintf("%.0f") for every
// one of the 2^32 float bit patterns (infinities and NaNs included), or for a range of them.
// Usage: listdata_money_exhaustive [threads] [first-bits-hex] [last-bits-hex]
// Prints the number of values checked and every disagreement; exits 1 when there was one.

#include <algorithm>
#include <atomic>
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

void report(const char* format, uint32_t pattern, const char* actual, std::size_t actualLength,
            const char* expected, std::size_t length) {
    ++mismatches;
    std::lock_guard lock(reportMutex);
    std::printf("mismatch at %08x (%s): ours %.*s, snprintf %.*s\n", pattern, format,
                static_cast<int>(actualLength), actual, static_cast<int>(length), expected);
}

void compare(const char* format, uint32_t pattern, const char* expected, std::size_t length,
             const char* actual, const char* actualEnd) {
    const auto actualLength = static_cast<std::size_t>(actualEnd - actual);
    if (actualLength != length || std::memcmp(actual, expected, length) != 0) {
        report(format, pattern, actual, actualLength, expected, length);
    }
}

void check(uint64_t first, uint64_t last) {
    char expected[128];
    char actual[kMaxNumberTextChars];
    uint64_t count = 0;
    for (uint64_t bits = first; bits <= last; ++bits) {
        const auto pattern = static_cast<uint32_t>(bits);
        float value;
        std::memcpy(&value, &pattern, sizeof value);
        ++count;

        int length = std::snprintf(expected, sizeof expected, "%.2f", static_cast<double>(value));
        compare("%.2f", pattern, expected, static_cast<std::size_t>(length), actual,
                writeFixed2(actual, value));

        // From 2^23 on every finite float is a whole number, which "%.2f" prints exactly with
        // ".00" after the digits that "%.0f" prints. Those are the values for which snprintf is
        // slowest, so its text is cut rather than made a second time.
        const uint32_t exponentField = (pattern >> 23) & 0xFFu;
        if (exponentField >= 150 && exponentField != 0xFFu) {
            if (length < 3 || std::memcmp(expected + length - 3, ".00", 3) != 0) {
                report("%.2f of a whole number without .00", pattern, "", 0, expected,
                       static_cast<std::size_t>(length));
                continue;
            }
            length -= 3;
        } else {
            length = std::snprintf(expected, sizeof expected, "%.0f", static_cast<double>(value));
        }
        compare("%.0f", pattern, expected, static_cast<std::size_t>(length), actual,
                writeFixed0(actual, value));
    }
    checked += count;
}

}  // namespace

int main(int argc, char** argv) {
    const unsigned threads = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1u;
    const uint64_t first = argc > 2 ? std::strtoull(argv[2], nullptr, 16) : 0;
    const uint64_t last = argc > 3 ? std::strtoull(argv[3], nullptr, 16) : 0xFFFFFFFFu;
    if (first > last || last > 0xFFFFFFFFu) {
        std::fprintf(stderr, "bad range [%llx, %llx]\n", static_cast<unsigned long long>(first),
                     static_cast<unsigned long long>(last));
        return 2;
    }
    std::vector<std::thread> workers;
    const uint64_t span = (last - first + 1 + threads - 1) / threads;
    for (unsigned t = 0; t < threads; ++t) {
        const uint64_t from = first + t * span;
        if (from > last) {
            break;
        }
        workers.emplace_back(check, from, std::min(last, from + span - 1));
    }
    for (auto& worker : workers) {
        worker.join();
    }
    const uint64_t expectedCount = last - first + 1;
    std::printf("checked %llu of %llu bit patterns in [%08llx, %08llx], %llu mismatches\n",
                static_cast<unsigned long long>(checked.load()),
                static_cast<unsigned long long>(expectedCount),
                static_cast<unsigned long long>(first), static_cast<unsigned long long>(last),
                static_cast<unsigned long long>(mismatches.load()));
    return mismatches.load() == 0 && checked.load() == expectedCount ? 0 : 1;
}
