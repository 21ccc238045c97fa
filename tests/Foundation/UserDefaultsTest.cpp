#include "Platform/Foundation/NSUserDefaults.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "Platform/Foundation/FileSystem.h"
#include "Platform/Foundation/NSLog.h"
#include "TestSupport.h"
#include "tests/Support/Support.h"

namespace {

using testing::HasSubstr;
using testsupport::exists;
using testsupport::readFile;
using testsupport::writeFile;

class UserDefaultsTest : public testing::Test {
  protected:
    void SetUp() override {
        NSUserDefaults::resetStandardUserDefaults();
        NSUserDefaults::unlockStore();
    }
    void TearDown() override {
        NSUserDefaults::setFailureInjector({});
        NSUserDefaults::resetStandardUserDefaults();
        NSUserDefaults::unlockStore();
    }

    NSUserDefaults& store() { return NSUserDefaults::standardUserDefaults(); }
    std::string folder() const { return temp_ / "data/cestovo"; }
    std::string file() const { return temp_ / "data/cestovo/defaults.json"; }
    std::string log() const { return readFile(NSLogPath()).value_or(""); }

    std::vector<std::string> namesInFolder() const {
        std::vector<std::string> names;
        if (DIR* dir = opendir(folder().c_str())) {
            while (dirent* entry = readdir(dir)) {
                std::string name = entry->d_name;
                if (name != "." && name != "..") {
                    names.push_back(name);
                }
            }
            closedir(dir);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    void putFile(const std::string& text) {
        FileSystem::makeDirectories(folder(), 0700);
        writeFile(file(), text);
    }

    nlohmann::json fileAsJSON() const { return nlohmann::json::parse(readFile(file()).value()); }

    testsupport::TemporaryFolder temp_;
    testsupport::ScopedEnvironment data_{"XDG_DATA_HOME", (temp_ / "data").c_str()};
    testsupport::ScopedEnvironment state_{"XDG_STATE_HOME", (temp_ / "state").c_str()};
};

TEST_F(UserDefaultsTest, StoreLivesUnderTheDataHome) {
    EXPECT_EQ(NSUserDefaults::storePath(), file());
    EXPECT_EQ(store().path(), file());
    testsupport::ScopedEnvironment home("HOME", (temp_ / "home").c_str());
    for (const char* unusable : {"", "relative/path"}) {
        testsupport::ScopedEnvironment data("XDG_DATA_HOME", unusable);
        EXPECT_EQ(NSUserDefaults::storePath(), temp_ / "home/.local/share/cestovo/defaults.json");
    }
}

TEST_F(UserDefaultsTest, WritesTheWholeCopyDurablyWithPrivateModes) {
    const mode_t oldMask = umask(0);  // what is created must not depend on the umask
    EXPECT_EQ(store().objectForKey("productsDB"), std::nullopt);
    store().setObjectForKey("bought\t3\t2.50\tMilk\n \t1\t0.99\t\"Bread\" \\ caf\xc3\xa9",
                            "productsDB");
    store().setObjectForKey("x", "other");
    EXPECT_FALSE(exists(file())) << "setObjectForKey alone writes nothing";
    EXPECT_TRUE(store().synchronize());
    umask(oldMask);

    EXPECT_EQ(fileAsJSON(), (nlohmann::json{{"productsDB",
                                             "bought\t3\t2.50\tMilk\n \t1\t0.99\t\"Bread\" \\ "
                                             "caf\xc3\xa9"},
                                            {"other", "x"}}));
    EXPECT_EQ(testsupport::modeOf(folder()), 0700u);
    EXPECT_EQ(testsupport::modeOf(file()), 0600u);
    EXPECT_EQ(namesInFolder(), std::vector<std::string>{"defaults.json"}) << "no temporary left";

    NSUserDefaults::resetStandardUserDefaults();
    EXPECT_EQ(store().objectForKey("productsDB"),
              "bought\t3\t2.50\tMilk\n \t1\t0.99\t\"Bread\" \\ caf\xc3\xa9");
    EXPECT_EQ(store().objectForKey("other"), "x");
    EXPECT_EQ(store().objectForKey("missing"), std::nullopt);
}

TEST_F(UserDefaultsTest, ReadsTheFileOnceWhenFirstNeeded) {
    NSUserDefaults& defaults = store();  // not read yet: the file appears afterwards
    putFile(R"({"productsDB":"first","keep":"me"})");
    EXPECT_EQ(defaults.objectForKey("productsDB"), "first");
    putFile(R"({"productsDB":"changed behind its back"})");
    EXPECT_EQ(defaults.objectForKey("productsDB"), "first");

    defaults.setObjectForKey("second", "productsDB");
    ASSERT_TRUE(defaults.synchronize());
    EXPECT_EQ(fileAsJSON(), (nlohmann::json{{"productsDB", "second"}, {"keep", "me"}}));
}

TEST_F(UserDefaultsTest, KeepsAnEmptyTextApartFromNoValue) {
    store().setObjectForKey("", "productsDB");
    ASSERT_TRUE(store().synchronize());
    NSUserDefaults::resetStandardUserDefaults();
    EXPECT_EQ(store().objectForKey("productsDB"), std::string());
    EXPECT_EQ(readFile(file()), R"({"productsDB":""})");
}

TEST_F(UserDefaultsTest, BytesThatAreNotUTF8AreReplacedSoTheFileStaysReadable) {
    store().setObjectForKey("caf\xe9 \xff", "productsDB");
    EXPECT_EQ(store().objectForKey("productsDB"), "caf\xef\xbf\xbd \xef\xbf\xbd");
    ASSERT_TRUE(store().synchronize());
    NSUserDefaults::resetStandardUserDefaults();
    EXPECT_EQ(store().objectForKey("productsDB"), "caf\xef\xbf\xbd \xef\xbf\xbd");
    EXPECT_EQ(namesInFolder(), std::vector<std::string>{"defaults.json"});
}

struct UnreadableCase {
    const char* name;
    std::string text;
};

class UnreadableFileTest : public UserDefaultsTest,
                           public testing::WithParamInterface<UnreadableCase> {};

TEST_P(UnreadableFileTest, IsMovedAsideNeverOverwritten) {
    const std::string bytes = GetParam().text;
    putFile(bytes);

    EXPECT_EQ(store().objectForKey("productsDB"), std::nullopt);
    EXPECT_FALSE(exists(file()));
    const std::vector<std::string> names = namesInFolder();
    ASSERT_EQ(names.size(), 1u);
    EXPECT_THAT(names[0],
                testing::MatchesRegex(R"(defaults\.json\.unreadable-[0-9]{8}T[0-9]{6}Z)"));
    const std::string aside = folder() + "/" + names[0];
    EXPECT_EQ(readFile(aside), bytes);
    EXPECT_THAT(log(), HasSubstr(file() + " cannot be read"));
    EXPECT_THAT(log(), HasSubstr("moved to " + aside));
    EXPECT_EQ(store().takeMovedAside(), aside);
    EXPECT_EQ(store().takeMovedAside(), "") << "handed over once";

    store().setObjectForKey("fresh", "productsDB");
    ASSERT_TRUE(store().synchronize());
    EXPECT_EQ(fileAsJSON(), (nlohmann::json{{"productsDB", "fresh"}}));
    EXPECT_EQ(readFile(aside), bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Files, UnreadableFileTest,
    testing::Values(UnreadableCase{"Garbage", std::string("\x00\xff\x13garbage\x7f", 11)},
                    UnreadableCase{"Truncated", "{\"productsDB\":\"bought\\t3\\t2.5"},
                    UnreadableCase{"Array", R"(["productsDB", "x"])"},
                    UnreadableCase{"NumberValue", R"({"productsDB": 12})"},
                    UnreadableCase{"NullValue", R"({"productsDB": null})"},
                    UnreadableCase{"ObjectValue", R"({"productsDB": {"a": "b"}})"},
                    UnreadableCase{"OneGoodOneBad", R"({"productsDB": "x", "other": [1]})"},
                    UnreadableCase{"InvalidUTF8", "{\"productsDB\": \"caf\xe9\"}"},
                    UnreadableCase{"Empty", ""}, UnreadableCase{"OnlySpace", " \n"},
                    UnreadableCase{"TextFollows", R"({"productsDB": "x"} trailing)"}),
    [](const testing::TestParamInfo<UnreadableCase>& info) { return info.param.name; });

// A value that is not a text under a key declared expendable is kept aside alone: the other
// values are read, the reader that changes nothing reads them too, and the file is written again
// without it. Under any other key the whole file is moved aside (UnreadableFileTest above).
TEST_F(UserDefaultsTest, AValueThatIsNotATextUnderAnExpendableKeyIsKeptAsideAlone) {
    NSUserDefaults::declareExpendableKey("spareValue");
    const std::vector<std::string> notTexts = {"12", R"([1,"two",null])", R"({"a":"b"})", "true"};
    for (const std::string& notText : notTexts) {
        SCOPED_TRACE(notText);
        for (const std::string& name : namesInFolder()) {
            unlink((folder() + "/" + name).c_str());
        }
        NSUserDefaults::resetStandardUserDefaults();
        const std::string bytes =
            R"({"productsDB": " \t2\t1.50\tMilk", "spareValue": )" + notText + R"(, "z": "last"})";
        putFile(bytes);

        DefaultsJSON::Object values;
        std::string why;
        ASSERT_EQ(NSUserDefaults::readWithoutChanging(file(), values, why),
                  NSUserDefaults::ReadResult::Read)
            << why;
        EXPECT_EQ(values,
                  (DefaultsJSON::Object{{"productsDB", " \t2\t1.50\tMilk"}, {"z", "last"}}));
        EXPECT_EQ(readFile(file()), bytes) << "reading without changing changes nothing";

        EXPECT_EQ(store().objectForKey("productsDB"), " \t2\t1.50\tMilk");
        EXPECT_EQ(store().objectForKey("spareValue"), std::nullopt);
        EXPECT_EQ(store().objectForKey("z"), "last");
        // Beside the store (and the spare of its rewrite), the value kept aside.
        std::vector<std::string> names;
        for (const std::string& name : namesInFolder()) {
            if (name != "defaults.json" && name != "defaults.json.spare") {
                names.push_back(name);
            }
        }
        ASSERT_EQ(names.size(), 1u);
        EXPECT_THAT(names[0], testing::MatchesRegex(
                                  R"(defaults\.json\.spareValue\.unreadable-[0-9]{8}T[0-9]{6}Z)"));
        EXPECT_EQ(nlohmann::json::parse(readFile(folder() + "/" + names[0]).value()),
                  nlohmann::json::parse(notText));
        EXPECT_EQ(fileAsJSON(),
                  (nlohmann::json{{"productsDB", " \t2\t1.50\tMilk"}, {"z", "last"}}));
        EXPECT_THAT(log(), HasSubstr("\"spareValue\" is "));
        EXPECT_THAT(log(), HasSubstr("kept aside in " + folder() + "/" + names[0]));
    }
}

// Text that the next write drops from the file is copied beside it first; while the copy cannot
// be made, the file is not written at all, so that it still holds the text.
TEST_F(UserDefaultsTest, TextAWriteWouldDropIsKeptAsideFirstOrNothingIsWritten) {
    putFile(R"({"productsDB":"Bread\n \t1\t1.00\tMilk"})");
    const std::string before = readFile(file()).value();
    const auto kept = [&] {
        std::vector<std::string> names;
        for (const std::string& name : namesInFolder()) {
            if (name.starts_with("defaults.json.unreadable-lines-")) {
                names.push_back(name);
            }
        }
        return names;
    };
    store().keepAsideBeforeWriting("unreadable-lines", "Bread\n", "1 unreadable line");
    EXPECT_TRUE(store().synchronize()) << "nothing to write";
    EXPECT_TRUE(kept().empty()) << "nothing written, nothing dropped";

    NSUserDefaults::setFailureInjector([](NSUserDefaults::WriteStep step) {
        return step == NSUserDefaults::WriteStep::KeepAside ? ENOSPC : 0;
    });
    store().setObjectForKey(" \t1\t1.00\tMilk", "productsDB");
    EXPECT_FALSE(store().synchronize());
    EXPECT_EQ(store().failureReason(),
              "1 unreadable line could not be kept aside (no space left on device)");
    EXPECT_EQ(readFile(file()), before);
    EXPECT_TRUE(kept().empty());
    EXPECT_TRUE(store().hasUnsavedChanges());
    EXPECT_EQ(store().takeKeptAside(), std::nullopt);

    NSUserDefaults::setFailureInjector({});
    const mode_t oldMask = umask(0);
    EXPECT_TRUE(store().synchronize());
    umask(oldMask);
    EXPECT_EQ(fileAsJSON(), (nlohmann::json{{"productsDB", " \t1\t1.00\tMilk"}}));
    const std::vector<std::string> names = kept();
    ASSERT_EQ(names.size(), 1u);
    EXPECT_THAT(names[0],
                testing::MatchesRegex(R"(defaults\.json\.unreadable-lines-[0-9]{8}T[0-9]{6}Z)"));
    const std::string aside = folder() + "/" + names[0];
    EXPECT_EQ(readFile(aside), "Bread\n");
    EXPECT_EQ(testsupport::modeOf(aside), 0600u);
    EXPECT_THAT(log(), HasSubstr("Kept aside in " + aside));
    const std::optional<NSUserDefaults::KeptAside> told = store().takeKeptAside();
    ASSERT_TRUE(told.has_value());
    EXPECT_EQ(told->path, aside);
    EXPECT_EQ(told->what, "1 unreadable line");
    EXPECT_EQ(store().takeKeptAside(), std::nullopt) << "handed over once";

    // Kept once: the writes after it make no copy.
    store().setObjectForKey("", "productsDB");
    EXPECT_TRUE(store().synchronize());
    EXPECT_EQ(kept(), names);
}

// An unreadable file that cannot be moved aside stays exactly as it is: each later write fails
// and says why in the log, what was set stays in memory, and once the file can be moved the
// next write stores it all.
TEST_F(UserDefaultsTest, AnUnreadableFileThatCannotBeMovedAsideIsNeverOverwritten) {
    const std::string bytes = std::string("{\"productsDB\": \"half a list\x00\xff", 29);
    putFile(bytes);
    int moveAttempts = 0;
    NSUserDefaults::setFailureInjector([&](NSUserDefaults::WriteStep step) {
        if (step == NSUserDefaults::WriteStep::MoveAside) {
            ++moveAttempts;
            return EACCES;
        }
        return 0;
    });
    const auto refusals = [&] {
        size_t count = 0;
        const std::string text = log();
        for (size_t at = text.find("could not be moved aside"); at != std::string::npos;
             at = text.find("could not be moved aside", at + 1)) {
            ++count;
        }
        return count;
    };

    EXPECT_EQ(store().objectForKey("productsDB"), std::nullopt);
    EXPECT_GT(moveAttempts, 0);
    EXPECT_EQ(readFile(file()), bytes);
    EXPECT_EQ(namesInFolder(), std::vector<std::string>{"defaults.json"});
    EXPECT_EQ(refusals(), 1u);
    EXPECT_THAT(log(), HasSubstr(file() + " cannot be read"));
    EXPECT_THAT(log(), HasSubstr(FileSystem::errorText(EACCES)));

    for (int write = 1; write <= 3; ++write) {
        store().setObjectForKey("list " + std::to_string(write), "productsDB");
        store().setObjectForKey("kept", "other");
        EXPECT_FALSE(store().synchronize()) << "write " << write;
        EXPECT_EQ(readFile(file()), bytes) << "write " << write;
        EXPECT_EQ(namesInFolder(), std::vector<std::string>{"defaults.json"}) << "write " << write;
        EXPECT_EQ(refusals(), 1u + static_cast<size_t>(write)) << "each failed write logs";
        EXPECT_EQ(store().objectForKey("productsDB"), "list " + std::to_string(write));
        EXPECT_EQ(store().objectForKey("other"), "kept");
    }

    NSUserDefaults::setFailureInjector({});
    ASSERT_TRUE(store().synchronize()) << "moved aside now, and written without a new change";
    EXPECT_EQ(fileAsJSON(), (nlohmann::json{{"other", "kept"}, {"productsDB", "list 3"}}));
    const std::vector<std::string> names = namesInFolder();
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(readFile(folder() + "/" + names[1]), bytes) << names[1];
}

// Something other than a file in its place: moved aside as well, without hanging on a FIFO or
// reading a device for ever.
TEST_F(UserDefaultsTest, WhatIsNotAFileIsMovedAsideToo) {
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
    };
    const std::vector<Case> cases = {
        {"folder",
         [](const std::string& at) { FileSystem::makeDirectories(at + "/inside", 0700); }},
        {"fifo", [](const std::string& at) { mkfifo(at.c_str(), 0600); }},
        {"link to a device", [](const std::string& at) { symlink("/dev/zero", at.c_str()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NSUserDefaults::resetStandardUserDefaults();
        unlink(file().c_str());
        FileSystem::makeDirectories(folder(), 0700);
        c.make(file());
        const size_t before = namesInFolder().size();
        EXPECT_EQ(store().objectForKey("productsDB"), std::nullopt);
        EXPECT_FALSE(exists(file()));
        EXPECT_EQ(namesInFolder().size(), before);
        EXPECT_THAT(log(), HasSubstr(file() + " cannot be read (it is not a regular file)"));
        store().setObjectForKey(c.name, "productsDB");
        EXPECT_TRUE(store().synchronize());
        EXPECT_EQ(fileAsJSON(), (nlohmann::json{{"productsDB", c.name}}));
    }
}

TEST_F(UserDefaultsTest, TwoUnreadableFilesInOneSecondAreBothKept) {
    putFile("first bad");
    EXPECT_EQ(store().objectForKey("productsDB"), std::nullopt);
    putFile("second bad");
    NSUserDefaults::resetStandardUserDefaults();
    EXPECT_EQ(store().objectForKey("productsDB"), std::nullopt);
    std::vector<std::string> contents;
    for (const std::string& name : namesInFolder()) {
        contents.push_back(readFile(folder() + "/" + name).value());
    }
    std::sort(contents.begin(), contents.end());
    EXPECT_EQ(contents, (std::vector<std::string>{"first bad", "second bad"}));
}

struct FailureCase {
    const char* name;
    NSUserDefaults::WriteStep step;
    int error;
    const char* reason;  // as the user reads it after "Not saved: "
};

class FailedSynchronizeTest : public UserDefaultsTest,
                              public testing::WithParamInterface<FailureCase> {};

TEST_P(FailedSynchronizeTest, KeepsTheOldFileAndTheCopyAndTriesAgain) {
    store().setObjectForKey("old", "productsDB");
    ASSERT_TRUE(store().synchronize());
    const std::string oldBytes = readFile(file()).value();

    int calls = 0;
    NSUserDefaults::setFailureInjector([&](NSUserDefaults::WriteStep step) {
        ++calls;
        return step == GetParam().step ? GetParam().error : 0;
    });
    store().setObjectForKey("new", "productsDB");
    EXPECT_FALSE(store().synchronize());
    EXPECT_EQ(store().failureReason(), GetParam().reason);
    EXPECT_TRUE(store().hasUnsavedChanges());
    EXPECT_GT(calls, 0);
    EXPECT_EQ(readFile(file()), oldBytes);
    EXPECT_EQ(namesInFolder(), std::vector<std::string>{"defaults.json"});
    EXPECT_EQ(store().objectForKey("productsDB"), "new");
    EXPECT_THAT(log(), HasSubstr(file()));
    EXPECT_THAT(log(), HasSubstr(FileSystem::errorText(GetParam().error)));

    EXPECT_FALSE(store().synchronize()) << "the cause is still there";
    NSUserDefaults::setFailureInjector({});
    EXPECT_TRUE(store().synchronize()) << "tried again without a new change";
    EXPECT_EQ(store().failureReason(), "") << "a success clears the reason";
    EXPECT_FALSE(store().hasUnsavedChanges());
    EXPECT_EQ(fileAsJSON(), (nlohmann::json{{"productsDB", "new"}}));
}

INSTANTIATE_TEST_SUITE_P(
    Steps, FailedSynchronizeTest,
    testing::Values(
        FailureCase{"FolderReadOnly", NSUserDefaults::WriteStep::CreateFolder, EROFS,
                    "read-only file system"},
        FailureCase{"NoRoomForTemporary", NSUserDefaults::WriteStep::CreateTemporary, ENOSPC,
                    "no space left on device"},
        FailureCase{"DiskFull", NSUserDefaults::WriteStep::Write, ENOSPC,
                    "no space left on device"},
        FailureCase{"FlushFails", NSUserDefaults::WriteStep::SyncFile, EIO, "input/output error"},
        FailureCase{"RenameFails", NSUserDefaults::WriteStep::Rename, EACCES, "permission denied"}),
    [](const testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

// Once the rename is done the old file is gone; an unflushed folder is still reported, and the
// write is made again.
TEST_F(UserDefaultsTest, AFolderThatCannotBeFlushedIsWrittenAgain) {
    NSUserDefaults::setFailureInjector([](NSUserDefaults::WriteStep step) {
        return step == NSUserDefaults::WriteStep::SyncFolder ? EIO : 0;
    });
    store().setObjectForKey("new", "productsDB");
    EXPECT_FALSE(store().synchronize());
    EXPECT_EQ(store().failureReason(), "input/output error");
    EXPECT_THAT(log(), HasSubstr("flushing the folder failed"));
    int writes = 0;
    NSUserDefaults::setFailureInjector([&](NSUserDefaults::WriteStep step) {
        writes += step == NSUserDefaults::WriteStep::Write;
        return 0;
    });
    EXPECT_TRUE(store().synchronize());
    EXPECT_EQ(writes, 1);
    EXPECT_TRUE(store().synchronize());
    EXPECT_EQ(writes, 1) << "nothing changed since the last good write";
    EXPECT_EQ(fileAsJSON(), (nlohmann::json{{"productsDB", "new"}}));
}

// Real obstacles, no seam: a folder where the temporary file goes, a file where the folder goes.
TEST_F(UserDefaultsTest, RealObstaclesFailThenClear) {
    store().setObjectForKey("old", "productsDB");
    ASSERT_TRUE(store().synchronize());
    FileSystem::makeDirectories(file() + ".tmp/blocker", 0700);
    store().setObjectForKey("new", "productsDB");
    EXPECT_FALSE(store().synchronize());
    EXPECT_EQ(fileAsJSON(), (nlohmann::json{{"productsDB", "old"}}));
    EXPECT_EQ(store().objectForKey("productsDB"), "new");
    rmdir((file() + ".tmp/blocker").c_str());
    rmdir((file() + ".tmp").c_str());
    EXPECT_TRUE(store().synchronize());
    EXPECT_EQ(fileAsJSON(), (nlohmann::json{{"productsDB", "new"}}));

    NSUserDefaults::resetStandardUserDefaults();
    testsupport::ScopedEnvironment elsewhere("XDG_DATA_HOME", (temp_ / "blocked").c_str());
    FileSystem::makeDirectories(temp_ / "blocked", 0700);
    writeFile(temp_ / "blocked/cestovo", "a file where the folder goes");
    store().setObjectForKey("x", "productsDB");
    EXPECT_FALSE(store().synchronize());
    EXPECT_THAT(log(), HasSubstr(FileSystem::errorText(ENOTDIR)));
    unlink((temp_ / "blocked/cestovo").c_str());
    EXPECT_TRUE(store().synchronize());
    EXPECT_EQ(readFile(temp_ / "blocked/cestovo/defaults.json"), R"({"productsDB":"x"})");
}

// The state a writer stores in round `index`: its number on the first line, then a list whose
// size varies from round to round, so that kills land in small and large writes alike.
std::string crashState(long index) {
    std::string text = "state " + std::to_string(index);
    const long entries = (index * 7919) % 6000;
    for (long i = 0; i < entries; ++i) {
        text += "\nbought\t" + std::to_string(i % 9) + "\t2.50\t\"Item\" " + std::to_string(index);
    }
    return text;
}

long crashIndex(const std::string& state) {
    return std::stol(state.substr(6, state.find('\n') - 6));
}

// A writer that is killed at any moment leaves the old file or the new one, never a mix, and
// never less than what a finished synchronize promised. The kills come at random real times:
// that is the point of the test, so no virtual clock can stand in for them. The writer sets its
// value whole, or in pieces saying that synchronize comes next, so that the larger values are
// written while they come.
class KilledWriterTest : public UserDefaultsTest, public testing::WithParamInterface<bool> {};

INSTANTIATE_TEST_SUITE_P(Ways, KilledWriterTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "WrittenAhead" : "WrittenAtSynchronize";
                         });

TEST_P(KilledWriterTest, LeavesTheOldFileOrTheNew) {
    // How long one write takes here, so that the kills spread over whole writes on a fast machine
    // and a slow one alike.
    const auto started = std::chrono::steady_clock::now();
    for (long i = 1; i <= 5; ++i) {
        store().setObjectForKey(crashState(i * 600), "productsDB");
        ASSERT_TRUE(store().synchronize());
    }
    const auto writeMicros = std::chrono::duration_cast<std::chrono::microseconds>(
                                 std::chrono::steady_clock::now() - started)
                                 .count() /
                             5;
    store().setObjectForKey(crashState(0), "productsDB");
    ASSERT_TRUE(store().synchronize());
    NSUserDefaults::resetStandardUserDefaults();

    std::mt19937 random(12345);
    std::uniform_int_distribution<long> delay(0, writeMicros + writeMicros / 2 + 100);
    std::uniform_int_distribution<int> wholeWrites(0, 1);
    long acknowledged = 0;
    int killedMidWrite = 0;
    for (int round = 0; round < 200; ++round) {
        int acks[2];
        ASSERT_EQ(pipe(acks), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(acks[0]);
            NSUserDefaults& defaults = NSUserDefaults::standardUserDefaults();
            long index = crashIndex(defaults.objectForKey("productsDB").value_or("state 0"));
            const long ready = -1;
            if (write(acks[1], &ready, sizeof ready) != sizeof ready) {
                _exit(4);
            }
            for (;;) {
                ++index;
                const std::string state = crashState(index);
                if (GetParam()) {
                    testsupport::setAhead(defaults, state, 16 * 1024);
                } else {
                    defaults.setObjectForKey(state, "productsDB");
                }
                if (!defaults.synchronize()) {
                    _exit(3);
                }
                if (write(acks[1], &index, sizeof index) != sizeof index) {
                    _exit(4);
                }
            }
        }
        close(acks[1]);
        // Let the writer start (and finish a few writes now and then), then kill it at a random
        // moment within the next writes.
        long index = 0;
        ASSERT_EQ(read(acks[0], &index, sizeof index), static_cast<ssize_t>(sizeof index));
        ASSERT_EQ(index, -1);
        for (int n = wholeWrites(random); n > 0; --n) {
            ASSERT_EQ(read(acks[0], &index, sizeof index), static_cast<ssize_t>(sizeof index));
            acknowledged = index;
        }
        usleep(static_cast<useconds_t>(delay(random)));
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself: " << status;
        while (read(acks[0], &index, sizeof index) == sizeof index) {
            acknowledged = index;
        }
        close(acks[0]);

        killedMidWrite += exists(file() + ".tmp");
        const std::string bytes = readFile(file()).value();
        nlohmann::json json;
        ASSERT_NO_THROW(json = nlohmann::json::parse(bytes)) << "round " << round;
        ASSERT_TRUE(json.is_object() && json.size() == 1 && json["productsDB"].is_string());
        const std::string state = json["productsDB"].get<std::string>();
        const long found = crashIndex(state);
        ASSERT_TRUE(found == acknowledged || found == acknowledged + 1)
            << "round " << round << ": file holds " << found << ", acknowledged " << acknowledged;
        ASSERT_EQ(state, crashState(found));
        acknowledged = found;
    }
    RecordProperty("killedMidWrite", killedMidWrite);
    EXPECT_GT(killedMidWrite, 0) << "no kill landed inside a write";
    EXPECT_GT(acknowledged, 50) << "the writers made too little progress to show anything";
}

// Runs `body` in a child process and returns its exit status, or -1 when it did not exit.
template <class Body>
int inChild(Body body) {
    pid_t child = fork();
    if (child == 0) {
        _exit(body());
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(UserDefaultsTest, OneProcessPerStore) {
    std::string reason = "stale";
    ASSERT_EQ(NSUserDefaults::lockStore(&reason), NSUserDefaults::LockResult::Locked) << reason;
    EXPECT_EQ(reason, "");
    EXPECT_EQ(NSUserDefaults::lockStore(), NSUserDefaults::LockResult::Locked) << "held already";
    const std::string lock = NSUserDefaults::lockPath(file());
    EXPECT_EQ(testsupport::modeOf(lock), 0600u);
    // Beside the log, named after the store; never in the store's folder, which a sync engine
    // may carry elsewhere.
    EXPECT_EQ(FileSystem::parentOf(lock), FileSystem::parentOf(NSLogPath()));
    EXPECT_THAT(lock, testing::MatchesRegex(".*/defaults\\.json\\.[0-9a-f]{16}\\.lock"));
    EXPECT_THAT(namesInFolder(), testing::Not(testing::Contains(testing::HasSubstr("lock"))));

    EXPECT_EQ(inChild([&] {
                  std::string why;
                  auto result = NSUserDefaults::lockStore(&why);
                  return result == NSUserDefaults::LockResult::AlreadyRunning &&
                                 why == "already running (store: " + file() + ")"
                             ? 0
                             : 1;
              }),
              0);

    // Another store is not this one's business, though its lock lies in the same folder.
    testsupport::ScopedEnvironment other("XDG_DATA_HOME", (temp_ / "other").c_str());
    EXPECT_NE(NSUserDefaults::lockPath(NSUserDefaults::storePath()), lock);
    EXPECT_EQ(inChild([] {
                  return NSUserDefaults::lockStore() == NSUserDefaults::LockResult::Locked ? 0 : 1;
              }),
              0);
}

// A lock that cannot be taken for any reason but another running process says why, naming the
// lock file, and the log has the line where it can be written. Nothing is left held.
TEST_F(UserDefaultsTest, ALockThatCannotBeTakenSaysWhyAndNamesTheLock) {
    const std::string lock = NSUserDefaults::lockPath(file());
    const std::string state = FileSystem::parentOf(lock);
    struct Case {
        const char* what;
        std::function<int()> plant;
        std::string why;
    };
    const Case cases[] = {
        {"a folder", [&] { return ::mkdir(lock.c_str(), 0700); }, "is a directory"},
        {"a symbolic link", [&] { return ::symlink(file().c_str(), lock.c_str()); },
         "it is a symbolic link"},
        {"a FIFO", [&] { return ::mkfifo(lock.c_str(), 0600); }, "it is not a plain file"},
    };
    ASSERT_EQ(FileSystem::makeDirectories(state, 0700), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(c.plant(), 0);
        std::string reason;
        EXPECT_EQ(NSUserDefaults::lockStore(&reason), NSUserDefaults::LockResult::Failed);
        EXPECT_EQ(reason, "the lock " + lock + " cannot be taken: " + c.why);
        EXPECT_THAT(log(), HasSubstr("The store is not locked: " + reason));
        ::rmdir(lock.c_str());
        ::unlink(lock.c_str());
        EXPECT_EQ(NSUserDefaults::lockStore(), NSUserDefaults::LockResult::Locked)
            << "taken once the way is clear";
        NSUserDefaults::unlockStore();
        ::unlink(lock.c_str());
    }
    EXPECT_FALSE(exists(file())) << "the link's target was not made";

    // A file where the state folder goes.
    testsupport::writeFile(temp_ / "blocked", "a file where the state folder goes");
    testsupport::ScopedEnvironment blocked("XDG_STATE_HOME", (temp_ / "blocked").c_str());
    std::string reason;
    EXPECT_EQ(NSUserDefaults::lockStore(&reason), NSUserDefaults::LockResult::Failed);
    EXPECT_EQ(reason, "the lock " + NSUserDefaults::lockPath(file()) +
                          " cannot be taken: its folder cannot be made (not a directory)");
}

// The lock is taken before anything reads the store: a second start is told, and neither it
// nor the refusal touches the store, its folder or the log. (Saying so and ending is the start's
// business, in UIApplicationMain.)
TEST_F(UserDefaultsTest, ASecondStartIsRefusedAndTouchesNothing) {
    putFile("not json: the running one will deal with it");
    ASSERT_EQ(NSUserDefaults::lockStore(), NSUserDefaults::LockResult::Locked);
    const auto before = namesInFolder();
    EXPECT_EQ(inChild([] {
                  return NSUserDefaults::lockStore() == NSUserDefaults::LockResult::AlreadyRunning
                             ? 0
                             : 1;
              }),
              0);
    EXPECT_EQ(namesInFolder(), before);
    EXPECT_EQ(readFile(file()), "not json: the running one will deal with it");
    EXPECT_FALSE(exists(NSLogPath()));
}

TEST_F(UserDefaultsTest, TheLockEndsWithItsProcess) {
    int ready[2];
    int release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        close(ready[0]);
        close(release[1]);
        char byte = NSUserDefaults::lockStore() == NSUserDefaults::LockResult::Locked ? 'y' : 'n';
        (void)!write(ready[1], &byte, 1);
        (void)!read(release[0], &byte, 1);  // until the test closes its end
        _exit(0);
    }
    close(ready[1]);
    close(release[0]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, 'y');
    EXPECT_EQ(NSUserDefaults::lockStore(), NSUserDefaults::LockResult::AlreadyRunning);
    close(release[1]);
    int status = 0;
    waitpid(holder, &status, 0);
    EXPECT_EQ(NSUserDefaults::lockStore(), NSUserDefaults::LockResult::Locked);
    close(ready[0]);
}

}  // namespace
