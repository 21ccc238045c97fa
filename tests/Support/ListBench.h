#pragma once

// What the application benchmark and the whole-process benchmark share: the same list, the same
// budgets, the same folder layout and the same way of seeding the store, so that their figures
// can be read side by side.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "ListData/ListStore.h"
#include "ListData/Product.h"
#include "Platform/Foundation/NSUserDefaults.h"
#include "tests/Support/Support.h"

namespace listbench {

using Clock = std::chrono::steady_clock;

constexpr double kMiB = 1024.0 * 1024.0;
constexpr size_t kSmallListEntries = 100000;
constexpr double kSmallTickBudget = 1.3;  // times a bare durable write, up to 100,000 entries
constexpr double kLargeTickBudget = 2.0;  // beyond
constexpr double kSmallStartBudgetMs = 35.0;
constexpr double kMemoryTextFactor = 4.0;  // times the stored text ...
constexpr double kMemoryFixedMiB = 16.0;   // ... plus this

inline double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

[[noreturn]] inline void fail(const std::string& what) {
    throw std::runtime_error(what);
}

inline std::string readFile(const std::string& path) {
    std::optional<std::string> text = support::readFile(path);
    if (!text) {
        fail("cannot read " + path);
    }
    return *text;
}

// A list as people write them: grocery words of different lengths, some past the length that a
// string keeps without a heap block, numbered so that every name differs.
inline std::vector<Product> bigList(size_t entries) {
    static const char* const kWords[] = {
        "Milk",         "Bread",           "Eggs",
        "Butter",       "Apples",          "Olive oil, extra virgin",
        "Coffee beans", "Wholegrain rice", "Cheese",
        "Tomatoes",     "Onions",          "Yoghurt, natural 500 g",
        "Pasta",        "Chicken thighs",  "Bananas",
        "Tea"};
    std::vector<Product> products(entries);
    for (size_t i = 0; i < entries; ++i) {
        Product& p = products[i];
        p.productName = std::string(kWords[i % std::size(kWords)]) + " " + std::to_string(i + 1);
        p.quantity = static_cast<int32_t>(1 + i % 12);
        p.price = static_cast<float>((i * 37) % 2000) / 100.0f + 0.49f;
        p.bought = i % 3 == 0;
    }
    return products;
}

// A folder of its own with the layout of XDG_DATA_HOME and XDG_STATE_HOME.
struct Home {
    support::TemporaryFolder folder;
    const std::string& root = folder.path();
    std::string data() const { return root + "/data"; }
    std::string state() const { return root + "/state"; }
    std::string storeFolder() const { return data() + "/cestovo"; }
    std::string store() const { return storeFolder() + "/defaults.json"; }

    explicit Home(const std::string& base) : folder("bench", base) {
        mkdir(data().c_str(), 0700);
        mkdir(state().c_str(), 0700);
        mkdir(storeFolder().c_str(), 0700);
    }
};

// Writes the list as the application stores it; returns the size of the stored text.
inline size_t seedStore(const Home& home, size_t entries) {
    std::string text = textFromProducts(bigList(entries));
    const size_t size = text.size();
    NSUserDefaults store(home.store());
    store.setObjectForKey(std::move(text), "productsDB");
    if (!store.synchronize()) {
        fail("cannot write the store in " + home.root);
    }
    return size;
}

inline void syncFolder(const std::string& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || fsync(fd) != 0) {
        fail("cannot flush " + folder);
    }
    close(fd);
}

constexpr char kBareFileName[] = "bare.json";

// What the store's synchronize must at least do for these bytes: nothing more. Timed to the
// rename (where a tick is seen to end from outside) and to the end.
struct BareWrite {
    double untilRenamed = 0;
    double whole = 0;
};
inline BareWrite bareDurableWrite(const std::string& folder, const std::string& bytes) {
    const std::string temporary = folder + "/" + kBareFileName + ".tmp";
    const std::string target = folder + "/" + kBareFileName;
    const Clock::time_point start = Clock::now();
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        fail("cannot create " + temporary);
    }
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            fail("cannot write " + temporary);
        }
        done += static_cast<size_t>(n);
    }
    if (fsync(fd) != 0 || close(fd) != 0 || rename(temporary.c_str(), target.c_str()) != 0) {
        fail("cannot write " + target);
    }
    BareWrite bare;
    bare.untilRenamed = millisecondsSince(start);
    syncFolder(folder);
    bare.whole = millisecondsSince(start);
    return bare;
}

// The same of a new file: the previous one goes first, untimed. Giving a replaced file's blocks
// back costs as much as writing it, and the store does that on another thread, after the rename;
// the bare write leaves it out as well, so that nothing is in the store's favour.
inline BareWrite bareDurableWriteOfNewFile(const std::string& folder, const std::string& bytes) {
    unlink((folder + "/" + kBareFileName).c_str());
    return bareDurableWrite(folder, bytes);
}

}  // namespace listbench
