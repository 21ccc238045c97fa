#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "Platform/Foundation/DefaultsJSON.h"
#include "Platform/Foundation/FileSystem.h"
#include "Platform/Foundation/NSUserDefaults.h"
#include "Platform/Foundation/PageBuffer.h"
#include "TestSupport.h"

namespace {

using testsupport::exists;
using testsupport::readFile;
using testsupport::setAhead;

class UserDefaultsPiecesTest : public testing::Test {
  protected:
    void SetUp() override { NSUserDefaults::resetStandardUserDefaults(); }
    void TearDown() override { NSUserDefaults::resetStandardUserDefaults(); }

    std::string folder() const { return temp_ / "data/cestovo"; }
    std::string file() const { return temp_ / "data/cestovo/defaults.json"; }
    void putFile(const std::string& text) {
        FileSystem::makeDirectories(folder(), 0700);
        testsupport::writeFile(file(), text);
    }

    testsupport::TemporaryFolder temp_;
};

// Texts whose escaping is easy to get wrong, among them bytes that are not UTF-8 and characters
// that a cut can split.
std::vector<std::string> awkwardTexts() {
    std::string controls;
    for (int c = 0; c < 0x20; ++c) {
        controls += static_cast<char>(c);
    }
    std::string long_text;
    for (int i = 0; i < 3000; ++i) {
        long_text += " \t" + std::to_string(i) + "\t1.50\t\"Caf\xc3\xa9\" \\ " + std::to_string(i);
        long_text += '\n';
    }
    return {
        "",
        "plain",
        "\"quoted\" and \\back\\slashed\\",
        controls + "\x7f",
        "\xc5\xbe\xc3\xa1\xc4\x8d \xe4\xb8\xad \xf0\x9f\x8d\x9e",
        "a\xff b\xc3 c\xed\xa0\x80 d\xf0\x9f\x8d",
        "ends cut short \xf0\x9f\x8d",
        "\xe4\xb8",
        long_text,
    };
}

using support::cut;

TEST_F(UserDefaultsPiecesTest, AValueGivenInPiecesIsStoredByteForByteAsAWholeOne) {
    for (const std::string& text : awkwardTexts()) {
        const std::string kept = DefaultsJSON::replaceInvalidUTF8(text);
        // What the store has always written for this value: exactly nlohmann-json's dump.
        const std::string expectedFile = nlohmann::json({{"productsDB", kept}}).dump();
        for (std::size_t size : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{5},
                                 std::size_t{64}, text.size() + 1}) {
            SCOPED_TRACE(text.substr(0, 30) + " in pieces of " + std::to_string(size));
            std::remove(file().c_str());
            NSUserDefaults store(file());
            std::string seen;
            store.setObjectForKeyInPieces(
                "productsDB",
                [&](const DefaultsJSON::PieceSink& sink) {
                    for (std::string_view piece : cut(text, size)) {
                        sink(piece);
                    }
                },
                [&](std::string_view piece) { seen += piece; });
            EXPECT_EQ(seen, kept);
            ASSERT_TRUE(store.synchronize());
            EXPECT_EQ(readFile(file()), expectedFile);
            EXPECT_EQ(store.objectForKey("productsDB"), kept);
            std::string pieces;
            EXPECT_TRUE(store.objectForKeyInPieces(
                "productsDB", [&](std::string_view piece) { pieces += piece; }));
            EXPECT_EQ(pieces, kept);
            const auto counts = store.countLineFeedsAndTabs("productsDB");
            ASSERT_TRUE(counts);
            EXPECT_EQ(counts->lineFeeds,
                      static_cast<std::size_t>(std::count(kept.begin(), kept.end(), '\n')));
            EXPECT_EQ(counts->tabs,
                      static_cast<std::size_t>(std::count(kept.begin(), kept.end(), '\t')));
            EXPECT_EQ(counts->bytes == 0, kept.empty());

            // And the same once read back from the file by a fresh store.
            NSUserDefaults reread(file());
            EXPECT_EQ(reread.objectForKey("productsDB"), kept);
        }
        // The whole value set at once gives the same file.
        std::remove(file().c_str());
        NSUserDefaults whole(file());
        whole.setObjectForKey(text, "productsDB");
        ASSERT_TRUE(whole.synchronize());
        EXPECT_EQ(readFile(file()), expectedFile);
    }
}

TEST_F(UserDefaultsPiecesTest, AFileSpelledByAnotherWriterIsReadAndRewrittenAsBefore) {
    // Each file is read as a JSON reader reads it, and a write after a change to another key
    // gives exactly nlohmann-json's dump of what was read plus the change.
    const std::vector<std::string> files = {
        R"({"productsDB":" \t2\t1.50\tMilk\nbought\t1\t0.30\tEggs","productsHistory":"h"})",
        "{ \"productsDB\" : \"spaced\" ,\n \"b\" : \"\" }\n",
        R"({"productsDB":"\u0041\u00e9\/\u0009\u001F"})",
        R"({"productsDB":"\u001f\u0000\b"})",
        R"({"a":"1","productsDB":"first","a":"3","productsDB":"last"})",
        "\xef\xbb\xbf{\"productsDB\":\"after a byte-order mark\"}",
        R"({"\u0070roductsDB":"key escaped otherwise"})",
        R"({"productsDB":"\ud83c\udf5e"})",
        R"({})",
    };
    for (const std::string& text : files) {
        SCOPED_TRACE(text);
        putFile(text);
        nlohmann::json expected = nlohmann::json::parse(text.begin(), text.end());
        NSUserDefaults store(file());
        for (const auto& [key, value] : expected.items()) {
            EXPECT_EQ(store.objectForKey(key), value.get<std::string>()) << key;
        }
        EXPECT_EQ(store.hasObjectForKey("productsDB"), expected.contains("productsDB"));
        EXPECT_EQ(store.countLineFeedsAndTabs("productsDB").has_value(),
                  expected.contains("productsDB"));
        if (expected.contains("productsDB")) {
            const std::string value = expected["productsDB"].get<std::string>();
            EXPECT_EQ(store.countLineFeedsAndTabs("productsDB")->tabs,
                      static_cast<std::size_t>(std::count(value.begin(), value.end(), '\t')));
        }
        store.setObjectForKey("changed", "zzz");
        expected["zzz"] = "changed";
        ASSERT_TRUE(store.synchronize());
        EXPECT_EQ(readFile(file()), expected.dump());
    }
}

TEST_F(UserDefaultsPiecesTest, TheLargestValueKeepsTheReadBufferAndTheOthersSurvive) {
    // The largest value moves to the front of the buffer the file was read into: values that
    // stood before and after it must have been taken out first.
    std::string big;
    for (int i = 0; i < 20000; ++i) {
        big += "bought\t" + std::to_string(i) + "\t0.99\tName \"" + std::to_string(i) + "\"\n";
    }
    nlohmann::json object = {{"a", "before " + std::string(300, 'a')},
                             {"productsDB", big},
                             {"productsHistory", "after\tit"},
                             {"z", "last"}};
    putFile(object.dump());
    NSUserDefaults store(file());
    EXPECT_EQ(store.objectForKey("a"), object["a"].get<std::string>());
    EXPECT_EQ(store.objectForKey("productsHistory"), "after\tit");
    EXPECT_EQ(store.objectForKey("z"), "last");
    std::string pieces;
    std::size_t count = 0;
    store.objectForKeyInPieces("productsDB", [&](std::string_view piece) {
        EXPECT_FALSE(piece.empty());
        pieces += piece;
        ++count;
    });
    EXPECT_EQ(pieces, big);
    EXPECT_GT(count, 1u) << "a large value is handed over in pieces";
    EXPECT_FALSE(store.objectForKeyInPieces("missing", [](std::string_view) { FAIL(); }));
    store.setObjectForKey("x", "other");
    ASSERT_TRUE(store.synchronize());
    object["other"] = "x";
    EXPECT_EQ(readFile(file()), object.dump());
}

TEST(PageBuffer, GrowsKeepingItsBytesAndGivesTheRestBack) {
    PageBuffer buffer;
    std::string expected;
    for (int i = 0; i < 100000; ++i) {
        const std::string piece = std::to_string(i) + ",";
        buffer.append(piece);
        expected += piece;
    }
    EXPECT_EQ(buffer.view(), expected);
    PageBuffer moved = std::move(buffer);
    EXPECT_TRUE(buffer.empty());
    EXPECT_EQ(moved.view(), expected);
    moved.truncate(10);
    EXPECT_EQ(moved.view(), expected.substr(0, 10));
    moved.append("more");
    EXPECT_EQ(moved.view(), expected.substr(0, 10) + "more");
    moved.clear();
    EXPECT_TRUE(moved.empty());
    moved.append("again");
    EXPECT_EQ(moved.view(), "again");
}

// The buffer the largest value was read into takes its next versions, shorter or longer than
// the room it has, whether it kept what followed the value or gave a lot of it back.
TEST_F(UserDefaultsPiecesTest, TheReadBufferTakesTheNextVersionsOfItsValue) {
    std::string list;
    for (int i = 0; list.size() < 1024 * 1024; ++i) {
        list += " \t" + std::to_string(i % 12) + "\t1.25\tItem " + std::to_string(i) + "\n";
    }
    for (const size_t after : {size_t{0}, size_t{5000}, size_t{900} * 1024}) {
        SCOPED_TRACE(after);
        nlohmann::json object = {{"productsDB", list}, {"zz", std::string(after, 'z')}};
        putFile(object.dump());
        NSUserDefaults store(file());
        ASSERT_EQ(store.objectForKey("productsDB"), list);
        EXPECT_EQ(store.objectForKey("zz"), object["zz"].get<std::string>());
        for (const size_t length : {list.size() / 2, list.size() + 10, list.size() * 2}) {
            std::string next = list;
            next.resize(length, 'n');
            store.setObjectForKey(next, "productsDB");
            ASSERT_TRUE(store.synchronize());
            object["productsDB"] = next;
            EXPECT_EQ(readFile(file()), object.dump());
        }
    }
}

// A file is read into room made ready at its size; the read that finds its end must neither
// grow the buffer nor lose a byte, whichever side of a page boundary the file ends on.
TEST_F(UserDefaultsPiecesTest, AFileIsReadWholeWhateverPageItEndsOn) {
    const std::string frame = R"({"productsDB":""})";
    for (const size_t fileSize :
         {size_t{4095}, size_t{4096}, size_t{4097}, size_t{8192}, size_t{2} * 1024 * 1024 + 1}) {
        SCOPED_TRACE(fileSize);
        std::string value(fileSize - frame.size(), 'a');
        for (size_t i = 0; i < value.size(); i += 97) {
            value[i] = static_cast<char>('b' + i % 23);
        }
        putFile(R"({"productsDB":")" + value + R"("})");
        ASSERT_EQ(readFile(file()).value_or("").size(), fileSize);
        NSUserDefaults store(file());
        EXPECT_TRUE(store.objectForKey("productsDB") == value);
    }
}

TEST(PageBuffer, PreparedPagesKeepTheirBytesAndTakeWhatIsWritten) {
    // Whatever the alignment of the range, nothing in or around it changes.
    std::vector<char> block(3 * 4096 + 123);
    for (size_t i = 0; i < block.size(); ++i) {
        block[i] = static_cast<char>(i * 7);
    }
    const std::vector<char> before = block;
    preparePages(block.data() + 5, 2 * 4096 + 7);
    preparePages(block.data(), 0);
    preparePages(block.data() + 4096, 1);
    EXPECT_EQ(block, before);

    // Large enough for large pages: the room is there, at its size, and keeps what goes in.
    PageBuffer buffer;
    buffer.append("head");
    const size_t room = size_t{5} * 1024 * 1024 + 3;
    char* const at = buffer.reserveMore(room);
    preparePages(at, room);
    ASSERT_GE(buffer.spare(), room);
    std::string expected = "head";
    for (size_t i = 0; i < room; ++i) {
        at[i] = static_cast<char>('a' + i % 26);
    }
    expected.append(at, room);
    buffer.grow(room);
    EXPECT_EQ(buffer.view(), expected);
    const size_t spare = buffer.spare();
    EXPECT_EQ(buffer.reserveMore(spare), buffer.data() + buffer.size()) << "room left: no move";

    // Shortened, it keeps its pages for what is written next.
    const char* const data = buffer.data();
    const size_t capacity = buffer.size() + buffer.spare();
    buffer.shorten(10);
    EXPECT_EQ(buffer.view(), expected.substr(0, 10));
    EXPECT_EQ(buffer.size() + buffer.spare(), capacity);
    buffer.append("tail");
    EXPECT_EQ(buffer.data(), data);
    buffer.shorten(100);  // longer than it is: nothing changes
    EXPECT_EQ(buffer.view(), expected.substr(0, 10) + "tail");
}

// A large buffer is new pages that start on a large page's boundary and span whole large pages,
// so that the kernel can give all of it in large pages (in a virtual machine, reading a long
// list into small ones takes several times longer); a small one takes no more than it needs.
TEST(PageBuffer, ALargeBufferSpansWholeLargePagesFromABoundary) {
    constexpr size_t kLargePage = size_t{2} * 1024 * 1024;
    for (const size_t room : {kLargePage, 5 * kLargePage / 2 + 3, size_t{27} * 1024 * 1024}) {
        SCOPED_TRACE(room);
        PageBuffer buffer;
        char* const at = buffer.reserveMore(room);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(at) % kLargePage, 0u);
        EXPECT_EQ(buffer.spare() % kLargePage, 0u);
        EXPECT_LT(buffer.spare() - room, kLargePage);
        std::string expected(room, '\0');
        for (size_t i = 0; i < room; i += 4093) {
            expected[i] = static_cast<char>('a' + i % 26);
        }
        buffer.append(expected);
        buffer.reserveMore(buffer.spare() + 1);  // moved or grown where it is: same bytes
        EXPECT_TRUE(buffer.view() == expected);
    }
    PageBuffer small;
    small.reserveMore(3 * 4096);
    EXPECT_LT(small.spare(), size_t{64} * 1024);
}

// Large pages asked for a part of a buffer can cut its mapping in two, which mremap cannot move:
// the buffer must still grow and shrink keeping its bytes, whichever part was prepared.
TEST(PageBuffer, APartlyPreparedBufferGrowsAndShrinksKeepingItsBytes) {
    constexpr size_t kMiB = size_t{1024} * 1024;
    for (const size_t preparedFrom : {size_t{0}, kMiB + 5}) {
        SCOPED_TRACE(preparedFrom);
        PageBuffer buffer;
        const size_t room = 6 * kMiB;
        char* const at = buffer.reserveMore(room);
        preparePages(at + preparedFrom, 3 * kMiB);
        std::string expected(4 * kMiB, '\0');
        for (size_t i = 0; i < expected.size(); ++i) {
            expected[i] = static_cast<char>('a' + i % 23);
        }
        buffer.append(expected);
        const size_t more = 3 * (buffer.size() + buffer.spare());
        ASSERT_NO_THROW(buffer.reserveMore(more));
        EXPECT_GE(buffer.spare(), more);
        EXPECT_TRUE(buffer.view() == expected);
        buffer.truncate(kMiB + 1);
        EXPECT_TRUE(buffer.view() == expected.substr(0, kMiB + 1));
        buffer.append("end");
        EXPECT_TRUE(buffer.view() == expected.substr(0, kMiB + 1) + "end");
    }
}

// A list read from a file of a few MiB (read into pages made ready, partly large) grows past the
// room kept after it, whole or in pieces.
TEST_F(UserDefaultsPiecesTest, AValueReadFromALargeFileGrowsPastItsRoom) {
    const std::string read(3 * 1024 * 1024, 'r');
    for (const size_t piece : {size_t{32} * 1024, size_t{0}}) {
        SCOPED_TRACE(piece);
        putFile(nlohmann::json({{"productsDB", read}}).dump());
        NSUserDefaults store(file());
        ASSERT_EQ(store.objectForKey("productsDB"), read);
        const std::string grown(9 * 1024 * 1024, 'g');
        if (piece == 0) {
            store.setObjectForKey(grown, "productsDB");
        } else {
            store.setObjectForKeyInPieces("productsDB", [&](const DefaultsJSON::PieceSink& sink) {
                for (std::string_view part : support::cut(grown, piece)) {
                    sink(part);
                }
            });
        }
        ASSERT_TRUE(store.synchronize());
        EXPECT_EQ(readFile(file()), nlohmann::json({{"productsDB", grown}}).dump());
    }
}

// --- Writing the file while a large value comes -------------------------------------------------

class WriteAheadTest : public UserDefaultsPiecesTest {
  protected:
    std::string temporary() const { return file() + ".tmp"; }

    // A list text well past the size from which the store writes ahead, with every escape and
    // bytes that are not UTF-8 where a piece can cut them.
    static std::string bigText() {
        std::string text;
        for (int i = 0; text.size() < 300 * 1024; ++i) {
            text += (i % 3 == 0 ? "bought\t" : " \t") + std::to_string(i % 12) +
                    "\t1.50\t\"Caf\xc3\xa9\" \\ \x01 " + std::to_string(i) +
                    (i % 97 == 0 ? "\xff" : "") + "\n";
        }
        return text;
    }
};

// Whatever is set between the value and synchronize, the file says exactly what the store holds,
// as nlohmann-json spells it; what was written ahead is used only while nothing before the value
// has changed.
TEST_F(WriteAheadTest, TheFileSaysWhatTheStoreHoldsWhateverIsSetBeforeSynchronize) {
    const std::string text = bigText();
    const std::string kept = DefaultsJSON::replaceInvalidUTF8(text);
    // A key set between the value and synchronize (none when empty), and whether the file begun
    // ahead is still there at synchronize.
    struct Case {
        const char* key;
        const char* value;
        bool writtenAheadKept;
    };
    const std::vector<Case> cases = {
        {"", "", true},
        {"productsHistory", "undo\t1", true},  // after the value
        {"zz new", "new", true},               // a new key after it
        {"a", "changed \"a\"", false},         // before it
        {"AAA", "new", false},                 // a new key before it
        {"productsDB", "short", false},        // the value itself again
    };
    for (const Case& c : cases) {
        for (const std::size_t size :
             {std::size_t{3}, std::size_t{4096}, std::size_t{32768}, text.size()}) {
            SCOPED_TRACE(std::string("set between: ") + c.key + ", pieces of " +
                         std::to_string(size));
            nlohmann::json object = {
                {"a", "before"}, {"productsDB", "old"}, {"productsHistory", "h"}, {"z", "after"}};
            putFile(object.dump());
            {
                NSUserDefaults store(file());
                EXPECT_EQ(setAhead(store, text, size), kept);
                object["productsDB"] = kept;
                ASSERT_TRUE(exists(temporary())) << "the file is begun while the value comes";
                EXPECT_EQ(readFile(file()),
                          R"({"a":"before","productsDB":"old","productsHistory":"h","z":"after"})");
                if (c.key[0] != '\0') {
                    store.setObjectForKey(c.value, c.key);
                    object[c.key] = c.value;
                }
                EXPECT_EQ(exists(temporary()), c.writtenAheadKept);
                ASSERT_TRUE(store.synchronize());
                EXPECT_EQ(readFile(file()), object.dump());
                EXPECT_FALSE(exists(temporary()));
                EXPECT_EQ(store.objectForKey("productsDB"),
                          object["productsDB"].get<std::string>());
            }
            NSUserDefaults reread(file());
            EXPECT_EQ(reread.objectForKey("productsDB"), object["productsDB"].get<std::string>());
        }
    }
}

// A list of several MiB goes out in many runs while it comes, the disk asked to start on each
// MiB; the file still says exactly what the store holds, with the members around the value.
TEST_F(WriteAheadTest, AListOfSeveralMiBIsWrittenWhole) {
    std::string text;
    while (text.size() < 3 * 1024 * 1024 + 5) {
        text += bigText();
    }
    const std::string kept = DefaultsJSON::replaceInvalidUTF8(text);
    nlohmann::json object = {{"a", "before"}, {"productsDB", "old"}, {"z", "after"}};
    putFile(object.dump());
    NSUserDefaults store(file());
    EXPECT_EQ(setAhead(store, text, 32 * 1024), kept);
    store.setObjectForKey("new", "zz");
    ASSERT_TRUE(store.synchronize());
    object["productsDB"] = kept;
    object["zz"] = "new";
    EXPECT_EQ(readFile(file()), object.dump());
    EXPECT_FALSE(exists(temporary()));
}

TEST_F(WriteAheadTest, ASmallValueOrAPlainSetIsWrittenOnlyBySynchronize) {
    const std::string text = bigText();
    NSUserDefaults store(file());
    store.setObjectForKeyInPieces(
        "productsDB", [&](const DefaultsJSON::PieceSink& sink) { sink(text.substr(0, 1000)); }, {},
        /*synchronizeNext=*/true);
    EXPECT_FALSE(exists(temporary()));
    store.setObjectForKeyInPieces("productsDB", [&](const DefaultsJSON::PieceSink& sink) {
        for (std::string_view piece : support::cut(text, 4096)) {
            sink(piece);
        }
    });
    EXPECT_FALSE(exists(temporary()));
    ASSERT_TRUE(store.synchronize());
    EXPECT_EQ(readFile(file()),
              nlohmann::json({{"productsDB", DefaultsJSON::replaceInvalidUTF8(text)}}).dump());
}

TEST_F(WriteAheadTest, AValueWrittenAheadAndNeverSynchronizedLeavesTheOldFile) {
    putFile(R"({"productsDB":"old"})");
    {
        NSUserDefaults store(file());
        setAhead(store, bigText(), 4096);
        EXPECT_TRUE(exists(temporary()));
    }
    EXPECT_FALSE(exists(temporary()));
    EXPECT_EQ(readFile(file()), R"({"productsDB":"old"})");
}

TEST_F(WriteAheadTest, AValueCutShortByAnErrorLeavesNoFileBehind) {
    putFile(R"({"productsDB":"old"})");
    NSUserDefaults store(file());
    const std::string text = bigText();
    EXPECT_THROW(store.setObjectForKeyInPieces(
                     "productsDB",
                     [&](const DefaultsJSON::PieceSink& sink) {
                         for (std::string_view piece : support::cut(text, 4096)) {
                             sink(piece);
                         }
                         throw std::runtime_error("the producer gave up");
                     },
                     {}, /*synchronizeNext=*/true),
                 std::runtime_error);
    EXPECT_FALSE(exists(temporary()));
    EXPECT_EQ(readFile(file()), R"({"productsDB":"old"})");
    setAhead(store, text, 4096);
    ASSERT_TRUE(store.synchronize());
    EXPECT_EQ(readFile(file()),
              nlohmann::json({{"productsDB", DefaultsJSON::replaceInvalidUTF8(text)}}).dump());
}

// A file that cannot be begun, or that fails while the value is written to it: the store still
// holds the whole value, synchronize says it could not write, the old file stays, and once the
// obstacle is gone the next synchronize writes it all.
TEST_F(WriteAheadTest, AFileThatCannotBeWrittenAheadIsWrittenOnceItCanBe) {
    const std::string text = bigText();
    const std::string kept = DefaultsJSON::replaceInvalidUTF8(text);
    const std::string expected = nlohmann::json({{"productsDB", kept}}).dump();
    struct Obstacle {
        const char* name;
        std::function<void()> put;
        std::function<void()> clear;
    };
    rlimit before{};
    getrlimit(RLIMIT_FSIZE, &before);
    const std::vector<Obstacle> obstacles = {
        {"a folder where the temporary file goes",
         [&] { FileSystem::makeDirectories(temporary() + "/inside", 0700); },
         [&] {
             rmdir((temporary() + "/inside").c_str());
             rmdir(temporary().c_str());
         }},
        {"files may not grow past 100 KiB",
         [&] {
             rlimit small = before;
             small.rlim_cur = 100 * 1024;
             setrlimit(RLIMIT_FSIZE, &small);
         },
         [&] { setrlimit(RLIMIT_FSIZE, &before); }},
    };
    // A write past the limit fails with EFBIG instead of ending the process.
    const sighandler_t oldHandler = signal(SIGXFSZ, SIG_IGN);
    for (const Obstacle& obstacle : obstacles) {
        SCOPED_TRACE(obstacle.name);
        putFile(R"({"productsDB":"old"})");
        NSUserDefaults store(file());
        obstacle.put();
        EXPECT_EQ(setAhead(store, text, 32768), kept);
        EXPECT_EQ(store.objectForKey("productsDB"), kept);
        EXPECT_FALSE(store.synchronize());
        obstacle.clear();
        EXPECT_EQ(readFile(file()), R"({"productsDB":"old"})");
        ASSERT_TRUE(store.synchronize());
        EXPECT_EQ(readFile(file()), expected);
        EXPECT_FALSE(exists(temporary()));
    }
    signal(SIGXFSZ, oldHandler);
}

// The store keeps the file it wrote open, and the one it replaced is closed on another thread:
// after many writes nothing is left open but the store's own file, and nothing once it is gone.
TEST_F(WriteAheadTest, ReplacedFilesAreClosedAndNoneIsLeftOpen) {
    auto openFiles = [] {
        std::vector<std::string> targets;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
            std::error_code error;
            targets.push_back(std::filesystem::read_symlink(entry.path(), error).string());
        }
        return targets;
    };
    auto countOf = [](const std::vector<std::string>& targets, std::string_view part) {
        return std::count_if(targets.begin(), targets.end(), [&](const std::string& target) {
            return target.find(part) != std::string::npos;
        });
    };
    const std::string text = bigText();
    putFile(R"({"productsDB":"old"})");
    {
        NSUserDefaults store(file());
        for (int i = 0; i < 20; ++i) {
            if (i % 2 == 0) {
                setAhead(store, text + std::to_string(i), 32768);
            } else {
                store.setObjectForKey(std::to_string(i), "productsDB");
            }
            ASSERT_TRUE(store.synchronize());
        }
        // A write whose folder cannot be flushed has replaced the file all the same, and closes
        // the one it replaced.
        NSUserDefaults::setFailureInjector([](NSUserDefaults::WriteStep step) {
            return step == NSUserDefaults::WriteStep::SyncFolder ? EIO : 0;
        });
        store.setObjectForKey("20", "productsDB");
        EXPECT_FALSE(store.synchronize());
        NSUserDefaults::setFailureInjector({});
        FileSystem::finishClosing();
        const std::vector<std::string> open = openFiles();
        EXPECT_EQ(countOf(open, "defaults.json"), 1) << "the store's own file";
        EXPECT_EQ(countOf(open, "(deleted)"), 0);
        EXPECT_EQ(readFile(file()), R"({"productsDB":"20"})");
    }
    FileSystem::finishClosing();
    EXPECT_EQ(countOf(openFiles(), "defaults.json"), 0);
}

TEST(FileSystemCloseLater, ClosesWhatItIsGivenAndNothingElse) {
    std::vector<int> fds;
    for (int i = 0; i < 50; ++i) {
        fds.push_back(open("/dev/null", O_RDONLY | O_CLOEXEC));
        ASSERT_GE(fds.back(), 0);
    }
    const int kept = open("/dev/null", O_RDONLY | O_CLOEXEC);
    for (const int fd : fds) {
        FileSystem::closeLater(fd);
    }
    FileSystem::closeLater(-1);
    FileSystem::finishClosing();
    for (const int fd : fds) {
        EXPECT_EQ(fcntl(fd, F_GETFD), -1) << fd;
    }
    EXPECT_NE(fcntl(kept, F_GETFD), -1);
    close(kept);
}

}  // namespace
