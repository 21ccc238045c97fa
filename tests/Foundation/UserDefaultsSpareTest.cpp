// The file a write replaces stays beside the store as its spare, and the next write goes over it
// in place. These tests hold the store to what that must never change: the file says exactly the
// last copy, and nothing but the store's own spare is ever written over.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "Platform/Foundation/DefaultsJSON.h"
#include "Platform/Foundation/FileSystem.h"
#include "Platform/Foundation/NSUserDefaults.h"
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

}  // namespace
