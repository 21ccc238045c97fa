// The file a write replaces stays beside the store as its spare, and the next write goes over it
// in place. These tests hold the store to what that must never change: the file says exactly the
// last copy, and nothing but the store's own spare is ever written over.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Foundation/DefaultsJSON.h"
#include "Platform/Foundation/FileSystem.h"
#include "Platform/Foundation/NSUserDefaults.h"
#include "Platform/Foundation/SaveFile.h"
#include "TestSupport.h"
#include "tests/Support/Support.h"

namespace {

using testsupport::exists;
using testsupport::readFile;
using testsupport::writeFile;

ino_t inodeOf(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// Sets `text` whole, or in pieces saying that synchronize comes next, so that a long one is
// written while it comes.
void set(NSUserDefaults& store, const std::string& text, bool inPieces) {
    if (inPieces) {
        testsupport::setAhead(store, text, 16 * 1024);
    } else {
        store.setObjectForKey(text, "productsDB");
    }
}

class SpareTest : public testing::TestWithParam<bool> {
  protected:
    void SetUp() override { FileSystem::makeDirectories(folder(), 0700); }
    void TearDown() override { NSUserDefaults::setFailureInjector({}); }

    std::string folder() const { return temp_ / "cestovo"; }
    std::string file() const { return temp_ / "cestovo/defaults.json"; }
    std::string spare() const { return file() + ".spare"; }
    std::string expected(const std::string& text) const {
        return nlohmann::json({{"productsDB", text}}).dump();
    }

    testsupport::TemporaryFolder temp_;
};

INSTANTIATE_TEST_SUITE_P(Ways, SpareTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "WrittenAhead" : "WrittenAtSynchronize";
                         });

// Texts that grow and shrink from one write to the next, so that the file written over is by
// turns longer and shorter than the new one; halfway a new process takes the store over.
TEST_P(SpareTest, EachWriteGoesOverTheFileTheOneBeforeReplaced) {
    const std::vector<std::string> texts = {
        std::string(300000, 'a'), "b", std::string(200000, 'c') + "\t\"caf\xc3\xa9\"", "",
        std::string(500000, 'e'), "f",
    };
    std::string before;  // the store file's bytes before the write
    ino_t spareBefore = 0;
    auto store = std::make_unique<NSUserDefaults>(file());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE("write " + std::to_string(i));
        if (i == texts.size() / 2) {
            store = std::make_unique<NSUserDefaults>(file());
        }
        const ino_t storeBefore = inodeOf(file());
        set(*store, texts[i], GetParam());
        ASSERT_TRUE(store->synchronize());
        EXPECT_EQ(readFile(file()), expected(texts[i]));
        EXPECT_EQ(testsupport::modeOf(file()), 0600u);
        EXPECT_FALSE(exists(file() + ".tmp"));
        if (i == 0) {
            EXPECT_FALSE(exists(spare())) << "nothing was replaced";
        } else {
            EXPECT_EQ(readFile(spare()), before) << "the spare is the file replaced, whole";
            EXPECT_EQ(inodeOf(spare()), storeBefore);
        }
        if (spareBefore != 0) {
            EXPECT_EQ(inodeOf(file()), spareBefore) << "written over the spare in place";
        }
        before = readFile(file()).value();
        spareBefore = inodeOf(spare());
    }
}

// A write over the spare that fails at any step leaves the store file as it was, and the next
// synchronize writes the whole copy.
TEST_P(SpareTest, AFailedWriteOverTheSpareKeepsTheStoreFile) {
    using Step = NSUserDefaults::WriteStep;
    for (const Step failing : {Step::CreateTemporary, Step::Write, Step::SyncFile, Step::Rename}) {
        SCOPED_TRACE(static_cast<int>(failing));
        NSUserDefaults store(file());
        set(store, std::string(100000, 'o'), GetParam());
        ASSERT_TRUE(store.synchronize());
        set(store, "old", GetParam());
        ASSERT_TRUE(store.synchronize());
        ASSERT_TRUE(exists(spare()));
        NSUserDefaults::setFailureInjector([&](Step step) { return step == failing ? EIO : 0; });
        const std::string text(200000, 'n');
        set(store, text, GetParam());
        EXPECT_FALSE(store.synchronize());
        EXPECT_EQ(readFile(file()), expected("old"));
        EXPECT_FALSE(exists(file() + ".tmp"));
        NSUserDefaults::setFailureInjector({});
        ASSERT_TRUE(store.synchronize());
        EXPECT_EQ(readFile(file()), expected(text));
    }
}

// After a write whose folder flush failed, the disk may still call the file it swapped out the
// store: that file is never written over, however many writes follow, and each still says the
// whole copy.
TEST_P(SpareTest, AfterAFailedFolderFlushTheFileSwappedOutIsNeverWrittenOver) {
    using Step = NSUserDefaults::WriteStep;
    NSUserDefaults store(file());
    for (const char letter : {'a', 'b'}) {
        set(store, std::string(150000, letter), GetParam());
        ASSERT_TRUE(store.synchronize());
    }
    ASSERT_TRUE(exists(spare()));
    // The store file as the disk may still know it, held open to be read after the writes.
    const int swappedOut = open(file().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(swappedOut, 0);
    const std::string itsBytes = expected(std::string(150000, 'b'));

    NSUserDefaults::setFailureInjector(
        [](Step step) { return step == Step::SyncFolder ? EIO : 0; });
    set(store, std::string(150000, 'c'), GetParam());
    EXPECT_FALSE(store.synchronize());
    NSUserDefaults::setFailureInjector({});
    for (const char letter : {'d', 'e', 'f'}) {
        SCOPED_TRACE(std::string(1, letter));
        const std::string text(150000, letter);
        set(store, text, GetParam());
        ASSERT_TRUE(store.synchronize());
        EXPECT_EQ(readFile(file()), expected(text));
        std::string held(itsBytes.size() + 1, '\0');
        const ssize_t n = pread(swappedOut, held.data(), held.size(), 0);
        ASSERT_GE(n, 0);
        held.resize(static_cast<std::size_t>(n));
        EXPECT_EQ(held, itsBytes) << "the file swapped out was written over";
    }
    close(swappedOut);
}

// What is under the spare's name and is not plainly the store's own spare is never written over,
// nor is a store file that has another name too: each write still says exactly the copy.
TEST_P(SpareTest, NothingButTheStoresOwnSpareIsWrittenOver) {
    const std::string other = temp_ / "other";
    struct Case {
        const char* name;
        std::function<void()> put;
        // What must still hold after the writes that follow.
        std::function<void(const std::string& replacedBytes)> check;
    };
    const std::vector<Case> cases = {
        {"the spare linked elsewhere too",
         [&] { ASSERT_EQ(link(spare().c_str(), other.c_str()), 0); },
         [&](const std::string&) { EXPECT_EQ(readFile(other), expected("one")); }},
        {"a link in the spare's place",
         [&] {
             writeFile(other, "not the store's");
             unlink(spare().c_str());
             ASSERT_EQ(symlink(other.c_str(), spare().c_str()), 0);
         },
         [&](const std::string&) { EXPECT_EQ(readFile(other), "not the store's"); }},
        {"a FIFO in the spare's place",
         [&] {
             unlink(spare().c_str());
             ASSERT_EQ(mkfifo(spare().c_str(), 0600), 0);
         },
         [&](const std::string&) {}},
        {"a folder in the spare's place",
         [&] {
             unlink(spare().c_str());
             ASSERT_EQ(mkdir(spare().c_str(), 0700), 0);
         },
         [&](const std::string&) {}},
        {"the store file linked elsewhere too",
         [&] { ASSERT_EQ(link(file().c_str(), other.c_str()), 0); },
         [&](const std::string& replacedBytes) { EXPECT_EQ(readFile(other), replacedBytes); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(folder());
        std::filesystem::remove_all(other);
        FileSystem::makeDirectories(folder(), 0700);
        NSUserDefaults store(file());
        set(store, "one", GetParam());
        ASSERT_TRUE(store.synchronize());
        set(store, "two", GetParam());
        ASSERT_TRUE(store.synchronize());
        ASSERT_TRUE(exists(spare()));
        c.put();
        const std::string replacedBytes = readFile(file()).value();
        for (const std::string& text :
             {std::string(150000, '3'), std::string("4"), std::string(120000, '5')}) {
            set(store, text, GetParam());
            ASSERT_TRUE(store.synchronize());
            EXPECT_EQ(readFile(file()), expected(text));
        }
        c.check(replacedBytes);
    }
}

// Bytes this process has handed to write calls so far, all its threads, where the kernel counts
// them.
std::optional<uint64_t> bytesHandedToWrites() {
    std::ifstream io("/proc/self/io");
    for (std::string line; std::getline(io, line);) {
        if (line.rfind("wchar:", 0) == 0) {
            return std::stoull(line.substr(6));
        }
    }
    return std::nullopt;
}

// Whether the file system can say, without waiting, what a file holds in memory; where it
// cannot, the store writes a value whole and no bound on its bytes holds.
bool readsWithoutWaiting(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    char byte = 0;
    iovec into{&byte, 1};
    const bool can = preadv2(fd, &into, 1, 0, RWF_NOWAIT) >= 0 || errno == EAGAIN;
    close(fd);
    return can;
}

// A long list written over the spare passes over the pages that hold its bytes already, so that
// its flush has only what changed to write. Whatever changed, and wherever the spare's pages
// are, the file says exactly the new copy, and the store file has the time of the write.
TEST_P(SpareTest, ALongListWritesOnlyThePagesThatChanged) {
    constexpr std::size_t kPage = 4096;
    std::string older;
    for (int i = 0; older.size() < 1024 * 1024; ++i) {
        older += "bought\t" + std::to_string(i % 12) + "\t1.25\tItem " + std::to_string(i) + "\n";
    }
    struct Case {
        const char* name;
        std::function<std::string(std::string)> next;
        bool evictTheSpare;
        std::size_t mostBytes;  // that may be written; 0: no bound
    };
    const std::vector<Case> cases = {
        {"the same text", [](std::string t) { return t; }, false, kPage},
        {"three bytes changed, far apart",
         [](std::string t) {
             t[3] = 'X';
             t[t.size() / 2] = 'Y';
             t[t.size() - 2] = 'Z';
             return t;
         },
         false, 6 * kPage + kPage},
        {"cut short", [](std::string t) { return t.substr(0, t.size() * 3 / 4); }, false,
         2 * kPage},
        {"grown", [](std::string t) { return t + std::string(100000, 'g'); }, false,
         100000 + 2 * kPage},
        {"a line put first, moving all the rest",
         [](std::string t) { return "new\t1\t2\tn\n" + t; }, false, 0},
        {"the same text, the spare no longer in memory", [](std::string t) { return t; }, true, 0},
    };
    const bool counted = bytesHandedToWrites().has_value();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(folder());
        FileSystem::makeDirectories(folder(), 0700);
        NSUserDefaults store(file());
        set(store, older, GetParam());
        ASSERT_TRUE(store.synchronize());
        set(store, std::string(300000, 'm'), GetParam());
        ASSERT_TRUE(store.synchronize());
        ASSERT_EQ(readFile(spare()), expected(older));
        if (c.evictTheSpare) {
            const int fd = open(spare().c_str(), O_RDONLY | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
            close(fd);
        }
        // The file's time is kept in coarse ticks, a few milliseconds each.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        timespec before{};
        clock_gettime(CLOCK_REALTIME_COARSE, &before);
        const std::string text = c.next(older);
        const std::optional<uint64_t> bytesBefore = bytesHandedToWrites();
        set(store, text, GetParam());
        ASSERT_TRUE(store.synchronize());
        const std::optional<uint64_t> bytesAfter = bytesHandedToWrites();
        EXPECT_EQ(readFile(file()), expected(text));
        if (counted && c.mostBytes > 0 && readsWithoutWaiting(file())) {
            EXPECT_LE(*bytesAfter - *bytesBefore, c.mostBytes);
        }
        struct stat info {};
        ASSERT_EQ(stat(file().c_str(), &info), 0);
        EXPECT_GE(info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec,
                  before.tv_sec * 1000000000LL + before.tv_nsec);
    }
}

// A long value after the list, the history, passes over the spare's pages too, whichever way
// the list before it was written.
TEST_P(SpareTest, ALongValueAfterTheListWritesOnlyThePagesThatChanged) {
    constexpr std::size_t kPage = 4096;
    std::string list;
    for (int i = 0; list.size() < 512 * 1024; ++i) {
        list += " \t" + std::to_string(i % 9) + "\t0.75\tThing " + std::to_string(i) + "\n";
    }
    std::string history;
    for (int i = 0; history.size() < 200 * 1024; ++i) {
        history += "tick\t" + std::to_string(i) + "\t1\t0\n";
    }
    NSUserDefaults store(file());
    store.setObjectForKey(history, "productsHistory");
    for (const std::string& text : {list, std::string(300000, 'm')}) {
        set(store, text, GetParam());
        ASSERT_TRUE(store.synchronize());
    }
    const std::optional<uint64_t> bytesBefore = bytesHandedToWrites();
    set(store, list, GetParam());
    ASSERT_TRUE(store.synchronize());
    const std::optional<uint64_t> bytesAfter = bytesHandedToWrites();
    EXPECT_EQ(readFile(file()),
              nlohmann::json({{"productsDB", list}, {"productsHistory", history}}).dump());
    if (bytesBefore && readsWithoutWaiting(file())) {
        EXPECT_LE(*bytesAfter - *bytesBefore, kPage) << "the spare held both values as they are";
    }
}

// The same, one level down: bytes at the file's offset, read back in parts smaller than the
// write, over a file shorter than the write, whatever lines up with the pages.
TEST(SaveFileWriteChanged, TheFileEndsUpHoldingTheBytesWhateverItHeld) {
    testsupport::TemporaryFolder temp;
    const std::string path = temp.path() + "/file";
    std::string held(20000, '\0');
    for (std::size_t i = 0; i < held.size(); ++i) {
        held[i] = static_cast<char>('a' + i % 23);
    }
    struct Case {
        const char* name;
        std::size_t at;                      // where the write starts
        std::size_t length;                  // how much is written
        std::vector<std::size_t> changed;    // places in the write that differ from what is held
        std::size_t scratchSize = 8192 + 3;  // smaller than the write: read in parts
    };
    const std::vector<Case> cases = {
        {"nothing differs", 100, 15000, {}},
        {"bytes differ on both sides of page boundaries", 100, 15000, {0, 3995, 3996, 8091, 14999}},
        {"past the end of the file", 9000, 15000, {0, 7000}},
        {"from a page boundary", 4096, 8192, {4095, 4096}},
        {"no room to read into", 100, 15000, {7000}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(path, held, 0600);
        std::string data = (held + std::string(c.at + c.length, 'z')).substr(c.at, c.length);
        for (const std::size_t place : c.changed) {
            data[place] = '#';
        }
        std::string want = held;
        want.resize(std::max(held.size(), c.at + c.length));
        want.replace(c.at, c.length, data);
        std::vector<char> scratch(c.scratchSize);
        const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(lseek(fd, static_cast<off_t>(c.at), SEEK_SET), static_cast<off_t>(c.at));
        EXPECT_EQ(
            SaveFile::writeChanged(fd, data.data(), data.size(), scratch.data(), scratch.size()),
            0);
        EXPECT_EQ(lseek(fd, 0, SEEK_CUR), static_cast<off_t>(c.at + c.length));
        close(fd);
        EXPECT_EQ(readFile(path), want);
    }
}

}  // namespace
