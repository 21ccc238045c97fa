// A store whose folder another program writes to as well (a sync engine): what stands in the
// file's place, a file read afresh, a file missing for the moment of a delivery, and the folder
// watch that tells of it all.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Foundation/FileSystem.h"
#include "Platform/Foundation/FolderWatch.h"
#include "Platform/Foundation/NSRunLoop.h"
#include "Platform/Foundation/NSUserDefaults.h"
#include "TestSupport.h"

namespace {

using testsupport::readFile;
using testsupport::writeFile;
using InPlace = SaveFile::InPlace;

class SharedStoreTest : public testing::Test {
  protected:
    void SetUp() override { FileSystem::makeDirectories(folder(), 0700); }

    std::string folder() const { return temp_ / "shared"; }
    std::string file() const { return temp_ / "shared/defaults.json"; }

    // As a sync engine delivers: written under another name, renamed into place.
    void deliver(const std::string& text) {
        const std::string incoming = folder() + "/.syncthing.defaults.json.tmp";
        writeFile(incoming, text);
        ASSERT_EQ(::rename(incoming.c_str(), file().c_str()), 0);
    }

    testsupport::TemporaryFolder temp_;
};

TEST_F(SharedStoreTest, TellsItsOwnFileFromOneAnotherProgramPutInItsPlace) {
    NSUserDefaults store(file());
    EXPECT_EQ(store.fileInPlace(), InPlace::Held) << "no file, none ever read";
    store.setObjectForKey("Milk", "productsDB");
    ASSERT_TRUE(store.synchronize());
    EXPECT_EQ(store.fileInPlace(), InPlace::Held) << "its own write";

    deliver(R"({"productsDB": "Bread"})");
    EXPECT_EQ(store.fileInPlace(), InPlace::Replaced);
    std::string why;
    ASSERT_EQ(store.reloadFromDisk(why), NSUserDefaults::ReadResult::Read) << why;
    EXPECT_EQ(store.objectForKey("productsDB"), "Bread");
    EXPECT_EQ(store.fileInPlace(), InPlace::Held) << "read now";
    EXPECT_FALSE(store.hasUnsavedChanges());

    ASSERT_EQ(::unlink(file().c_str()), 0);
    EXPECT_EQ(store.fileInPlace(), InPlace::Missing);
    // The next write puts it back, and it is this store's again.
    store.setObjectForKey("Eggs", "productsDB");
    ASSERT_TRUE(store.synchronize());
    EXPECT_EQ(store.fileInPlace(), InPlace::Held);
}

TEST_F(SharedStoreTest, AFileThatCannotBeReadChangesNothingAndIsLeftWhereItIs) {
    NSUserDefaults store(file());
    store.setObjectForKey("Milk", "productsDB");
    ASSERT_TRUE(store.synchronize());
    store.setObjectForKey("Milk and honey", "productsDB");  // not written yet

    deliver(R"({"productsDB": )");
    std::string why;
    EXPECT_EQ(store.reloadFromDisk(why), NSUserDefaults::ReadResult::Unreadable);
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(store.objectForKey("productsDB"), "Milk and honey");
    EXPECT_TRUE(store.hasUnsavedChanges());
    EXPECT_EQ(readFile(file()), R"({"productsDB": )");
    EXPECT_EQ(store.fileInPlace(), InPlace::Replaced);
}

TEST_F(SharedStoreTest, AFileMissingForAMomentOfADeliveryIsWaitedFor) {
    {
        NSUserDefaults first(file());
        first.setObjectForKey("Milk", "productsDB");
        ASSERT_TRUE(first.synchronize());
    }
    // The delivery removes the old file, and renames the new one in a little later.
    struct Case {
        const char* name;
        bool syncedFolder;  // else the spare of an earlier write says a list was there
    };
    for (const Case c : {Case{"synced folder", true}, Case{"spare beside it", false}}) {
        SCOPED_TRACE(c.name);
        if (c.syncedFolder) {
            ::mkdir((folder() + "/.stfolder").c_str(), 0700);
        }
        NSUserDefaults writer(file());
        writer.setObjectForKey("Milk", "productsDB");
        ASSERT_TRUE(writer.synchronize());  // a second write: the spare is there
        if (c.syncedFolder) {
            ::unlink((file() + ".spare").c_str());
        }
        ASSERT_EQ(::unlink(file().c_str()), 0);
        std::thread delivery([this] {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            deliver(R"({"productsDB": "Bread"})");
        });
        NSUserDefaults store(file());
        EXPECT_EQ(store.objectForKey("productsDB"), "Bread");
        delivery.join();

        // And before a write, where it was read before.
        ASSERT_EQ(::unlink(file().c_str()), 0);
        std::thread later([this] {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            deliver(R"({"productsDB": "Eggs"})");
        });
        EXPECT_EQ(store.fileInPlace(/*waitIfMissing=*/2.0), InPlace::Replaced);
        later.join();
        ::rmdir((folder() + "/.stfolder").c_str());
    }
}

TEST_F(SharedStoreTest, AStoreNeverWrittenHereIsNotWaitedFor) {
    NSUserDefaults store(file());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(store.objectForKey("productsDB"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
}

TEST_F(SharedStoreTest, TheWatchTellsEachNameThatChangedOnceThroughTheRunLoop) {
    std::vector<std::vector<std::string>> told;
    FolderWatch watch(folder(),
                      [&](const std::vector<std::string>& names) { told.push_back(names); });
    ASSERT_TRUE(watch.watching());
    NSRunLoop& loop = NSRunLoop::currentRunLoop();

    loop.runOnce(0.0);
    EXPECT_TRUE(told.empty()) << "nothing happened";
    writeFile(folder() + "/a", "1");
    writeFile(folder() + "/a", "2");
    deliver("{}");
    loop.runOnce(1.0);
    ASSERT_EQ(told.size(), 1U);
    EXPECT_EQ(told[0],
              (std::vector<std::string>{"a", ".syncthing.defaults.json.tmp", "defaults.json"}));

    ASSERT_EQ(::unlink(file().c_str()), 0);
    loop.runOnce(1.0);
    ASSERT_EQ(told.size(), 2U);
    EXPECT_EQ(told[1], std::vector<std::string>{"defaults.json"});
}

TEST_F(SharedStoreTest, AFolderThatCannotBeWatchedIsSaidAndNothingMore) {
    FolderWatch watch(folder() + "/missing", [](const std::vector<std::string>&) {});
    EXPECT_FALSE(watch.watching());
    watch.readEvents();
}

}  // namespace
