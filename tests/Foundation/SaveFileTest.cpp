// Every system call of a save made to fail through the save's table, on both ways a value is
// written (whole at synchronize, or ahead on the store's second thread while it comes) and for a
// short and a long list: a save that fails says so and leaves the old file, and the next one,
// with the calls working again, stores the whole copy.

#include "Platform/Foundation/SaveFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Foundation/FileSystem.h"
#include "Platform/Foundation/NSUserDefaults.h"
#include "Platform/Foundation/WriteAhead.h"
#include "TestSupport.h"

namespace {

using testsupport::exists;
using testsupport::readFile;

// The threads that made a broken call.
class Seen {
  public:
    void note() {
        std::lock_guard<std::mutex> lock(mutex_);
        threads_.insert(std::this_thread::get_id());
    }
    bool any() {
        std::lock_guard<std::mutex> lock(mutex_);
        return !threads_.empty();
    }
    bool onAnotherThread() {
        std::lock_guard<std::mutex> lock(mutex_);
        return threads_.size() > threads_.count(std::this_thread::get_id());
    }

  private:
    std::mutex mutex_;
    std::set<std::thread::id> threads_;
};

bool isFolder(int fd) {
    struct stat info {};
    return ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode);
}

struct BrokenCall {
    const char* name;
    std::function<void(SaveFile::SystemCalls&, Seen&)> breakIt;
    // What synchronize comes to: it fails (and the old file stays, unless `replaced`), or the
    // store works round the failure and saves all the same.
    bool saves;
    // The new file took the store's place before the failure (the folder flush).
    bool replaced = false;
    // A call that the second thread makes while a long value comes.
    bool madeAhead = false;
    // A call made only for a long value.
    bool longOnly = false;
};

std::vector<BrokenCall> brokenCalls() {
    return {
        {"makeDirectories",
         [](SaveFile::SystemCalls& c, Seen& seen) {
             c.makeDirectories = [&seen](const std::string&, unsigned) {
                 seen.note();
                 return EROFS;
             };
         },
         false},
        {"open",
         [](SaveFile::SystemCalls& c, Seen& seen) {
             c.open = [&seen](const char*, int, mode_t) {
                 seen.note();
                 errno = EMFILE;
                 return -1;
             };
         },
         false},
        {"fchmod",
         [](SaveFile::SystemCalls& c, Seen& seen) {
             c.fchmod = [&seen](int, mode_t) {
                 seen.note();
                 errno = EPERM;
                 return -1;
             };
         },
         false},
        {"writev",
         [](SaveFile::SystemCalls& c, Seen& seen) {
             c.writev = [&seen](int, const iovec*, int) -> ssize_t {
                 seen.note();
                 errno = ENOSPC;
                 return -1;
             };
         },
         false, false, true},
        {"writev, cut short",
         [](SaveFile::SystemCalls& c, Seen& seen) {
             // The disk fills up at the first write: one byte goes, then nothing.
             c.writev = [&seen, real = c.writev, calls = std::make_shared<int>(0)](
                            int fd, const iovec* vectors, int) -> ssize_t {
                 seen.note();
                 if ((*calls)++ == 0 && vectors[0].iov_len > 1) {
                     iovec one{vectors[0].iov_base, 1};
                     return real(fd, &one, 1);
                 }
                 errno = ENOSPC;
                 return -1;
             };
         },
         false, false, true},
        {"lseek",
         [](SaveFile::SystemCalls& c, Seen& seen) {
             c.lseek = [&seen](int, off_t, int) -> off_t {
                 seen.note();
                 errno = EIO;
                 return -1;
             };
         },
         false, false, true},
        {"ftruncate",
         [](SaveFile::SystemCalls& c, Seen& seen) {
             c.ftruncate = [&seen](int, off_t) {
                 seen.note();
                 errno = EIO;
                 return -1;
             };
         },
         false},
        {"fsync of the file",
         [](SaveFile::SystemCalls& c, Seen& seen) {
             c.fsync = [&seen, real = c.fsync](int fd) {
                 if (isFolder(fd)) {
                     return real(fd);
                 }
                 seen.note();
                 errno = EIO;
                 return -1;
             };
         },
         false},
        {"rename and exchange",
         [](SaveFile::SystemCalls& c, Seen& seen) {
             c.exchange = c.rename = [&seen](const char*, const char*) {
                 seen.note();
                 errno = EACCES;
                 return -1;
             };
         },
         false},
        {"fsync of the folder",
         [](SaveFile::SystemCalls& c, Seen& seen) {
             c.fsync = [&seen, real = c.fsync](int fd) {
                 if (!isFolder(fd)) {
                     return real(fd);
                 }
                 seen.note();
                 errno = EIO;
                 return -1;
             };
         },
         false, true},
        // Failures that a save works round.
        {"exchange (a file system without it)",
         [](SaveFile::SystemCalls& c, Seen& seen) {
             c.exchange = [&seen](const char*, const char*) {
                 seen.note();
                 errno = EINVAL;
                 return -1;
             };
         },
         true},
        {"preadv2 (nothing in memory to compare)",
         [](SaveFile::SystemCalls& c, Seen& seen) {
             c.preadv2 = [&seen](int, const iovec*, int, off_t, int) -> ssize_t {
                 seen.note();
                 errno = EAGAIN;
                 return -1;
             };
         },
         true, false, true, true},
    };
}

struct Way {
    const char* name;
    bool ahead;
    std::size_t listBytes;
};

class SaveFileTest : public testing::TestWithParam<Way> {
  protected:
    void TearDown() override { SaveFile::resetSystemCalls(); }

    // A list of about the size of the way's, its names shorter from one letter to the next, so
    // that each file is shorter than the one before and is cut where it is written over.
    std::string text(char letter) const {
        const std::size_t lines = std::max<std::size_t>(1, GetParam().listBytes / 24);
        std::string list;
        for (std::size_t i = 0; i < lines; ++i) {
            list += std::string(i % 7 == 0 ? "bought" : " ") + "\t" + std::to_string(i % 12) +
                    "\t1.25\t" + std::string(static_cast<std::size_t>(6 - (letter - 'a')), letter) +
                    " " + std::to_string(i) + "\n";
        }
        list.pop_back();
        return list;
    }

    void set(NSUserDefaults& store, const std::string& list) const {
        if (GetParam().ahead) {
            testsupport::setAhead(store, list, 16 * 1024);
        } else {
            store.setObjectForKey(list, "productsDB");
        }
    }

    std::string expected(const std::string& list) const {
        return nlohmann::json({{"productsDB", list}}).dump();
    }

    testsupport::TemporaryFolder temp_;
};

INSTANTIATE_TEST_SUITE_P(Ways, SaveFileTest,
                         testing::Values(Way{"ShortList", false, 100},
                                         Way{"ShortListInPieces", true, 100},
                                         Way{"LongList", false, 400 * 1024},
                                         Way{"LongListWrittenAhead", true, 400 * 1024}),
                         [](const testing::TestParamInfo<Way>& info) { return info.param.name; });

TEST_P(SaveFileTest, AFailedCallIsSaidTheOldFileStaysAndTheNextSaveStoresTheCopy) {
    const bool writesAhead =
        GetParam().ahead && GetParam().listBytes >= 64 * 1024 && WriteAhead::worthwhile();
    for (const BrokenCall& broken : brokenCalls()) {
        SCOPED_TRACE(broken.name);
        const std::string folder = temp_ / broken.name;
        const std::string file = folder + "/defaults.json";
        NSUserDefaults store(file);
        // Two saves, so that the second leaves a spare for the next to go over.
        for (const char letter : {'a', 'b'}) {
            set(store, text(letter));
            ASSERT_TRUE(store.synchronize());
        }
        const std::string old = readFile(file).value();

        Seen seen;
        broken.breakIt(SaveFile::systemCalls(), seen);
        const std::string list = text('c');
        set(store, list);
        const bool saved = store.synchronize();
        SaveFile::resetSystemCalls();

        const bool longValue = GetParam().listBytes >= 64 * 1024;
        EXPECT_EQ(seen.any(), longValue || !broken.longOnly) << "the broken call was made";
        EXPECT_EQ(saved, broken.saves);
        EXPECT_FALSE(exists(file + ".tmp"));
        if (saved) {
            EXPECT_EQ(readFile(file), expected(list));
            EXPECT_EQ(store.failureReason(), "");
        } else {
            EXPECT_NE(store.failureReason(), "");
            EXPECT_TRUE(store.hasUnsavedChanges());
            EXPECT_EQ(readFile(file), broken.replaced ? expected(list) : old);
        }
        if (writesAhead && broken.madeAhead) {
            EXPECT_TRUE(seen.onAnotherThread()) << "the failure reached the second thread";
        }

        EXPECT_TRUE(store.synchronize()) << "tried again with the calls working";
        EXPECT_EQ(readFile(file), expected(list));
        // And a later change goes as every change does.
        const std::string next = text('d');
        set(store, next);
        ASSERT_TRUE(store.synchronize());
        EXPECT_EQ(readFile(file), expected(next));
        EXPECT_EQ(NSUserDefaults(file).objectForKey("productsDB"), next);
    }
}

}  // namespace

namespace {

// The file is written ahead in the order of the keys, the list's first: a key set between the
// list and synchronize keeps that file only when it sorts after the list's key, as the history's
// key does (Start.h says so where the keys are declared). One that sorts before sends the store
// back to writing the whole file at synchronize, which still says exactly the copy.
TEST(WriteAheadKeyOrder, OnlyAKeyThatSortsAfterTheListKeepsTheFileWrittenAhead) {
    if (!WriteAhead::worthwhile()) {
        GTEST_SKIP() << "one processor: nothing is written ahead";
    }
    testsupport::TemporaryFolder temp;
    std::string list;
    for (int i = 0; list.size() < 512 * 1024; ++i) {
        list += " \t1\t0.50\tThing " + std::to_string(i) + "\n";
    }
    std::mutex mutex;
    std::size_t writtenHere = 0;  // bytes handed to writes on this (the caller's) thread
    const std::thread::id here = std::this_thread::get_id();
    SaveFile::systemCalls().writev = [&](int fd, const iovec* vectors, int count) {
        const ssize_t n = ::writev(fd, vectors, count);
        std::lock_guard<std::mutex> lock(mutex);
        if (std::this_thread::get_id() == here && n > 0) {
            writtenHere += static_cast<std::size_t>(n);
        }
        return n;
    };
    struct Case {
        const char* key;
        bool keepsFileWrittenAhead;
    };
    for (const Case& c : {Case{"productsHistory", true}, Case{"a", false}}) {
        SCOPED_TRACE(c.key);
        const std::string file = temp / (std::string(c.key) + ".json");
        NSUserDefaults store(file);
        for (const std::string value : {"first", "second"}) {
            testsupport::setAhead(store, list, 16 * 1024);
            store.setObjectForKey(value, c.key);
            writtenHere = 0;
            ASSERT_TRUE(store.synchronize());
            EXPECT_EQ(readFile(file),
                      nlohmann::json({{"productsDB", list}, {c.key, value}}).dump());
            if (c.keepsFileWrittenAhead) {
                EXPECT_LT(writtenHere, list.size() / 2) << "the list was written ahead";
            } else {
                EXPECT_GE(writtenHere, list.size()) << "the file was written again whole";
            }
        }
    }
    SaveFile::resetSystemCalls();
}

}  // namespace
