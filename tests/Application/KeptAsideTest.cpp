// Nothing the user had goes without a word: a stored file that cannot be read is moved aside and
// the first screen says where; stored lines that hold no product are kept in a file of their own
// before the first write that would drop them, and that is said once; while they cannot be kept,
// nothing is written over them.

#include <sys/stat.h>

#include <gmock/gmock.h>

#include <algorithm>
#include <cerrno>

#include "tests/Application/AppTestSupport.h"

namespace apptest {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

class KeptAsideTest : public AppTest {
  protected:
    void TearDown() override {
        NSUserDefaults::setFailureInjector({});
        AppTest::TearDown();
    }

    std::string folder() const { return storePath().substr(0, storePath().rfind('/')); }

    std::string bottomLine() { return lines().back(); }

    std::string logText() const {
        const std::string home = storePath().substr(0, storePath().rfind("/data/"));
        return readFile(home + "/state/cestovo/cestovo.log").value_or("");
    }

    void tick(int row) {
        highlightRow(row);
        press("Enter");
    }
};

TEST_F(KeptAsideTest, AnUnreadableStoreIsNamedOnTheFirstScreen) {
    ::mkdir(folder().c_str(), 0700);
    const std::string damaged = "{\"productsDB\": \" \\t2\\t1.50\\tMilk";
    writeFile(storePath(), damaged);
    launch();

    const std::vector<std::string> aside = besideStore("defaults.json.unreadable-");
    ASSERT_EQ(aside.size(), 1U);
    EXPECT_EQ(readFile(folder() + "/" + aside[0]), damaged);
    EXPECT_EQ(bottomLine(), "Could not read the list; kept it in " + aside[0]);
    EXPECT_TRUE(shows("Your shopping list is empty."));
    // It stays while the user reads the screen, longer than a message about a key, until a key.
    driver().advance(UIWindow::kMessageSeconds + 1);
    EXPECT_EQ(bottomLine(), "Could not read the list; kept it in " + aside[0]);
    press("Down");
    EXPECT_THAT(bottomLine(), Not(HasSubstr("Could not read")));

    // Said once: the next start finds a store it can read, and says nothing.
    restart();
    EXPECT_THAT(screen(), Not(HasSubstr("Could not read")));
    EXPECT_EQ(besideStore("defaults.json.unreadable-").size(), 1U);
}

TEST_F(KeptAsideTest, ShortLinesAreKeptAsideBeforeTheFirstWriteAndThatIsSaidOnce) {
    const std::string list = "Bread\n \t2\t1.50\tMilk\n\nnote\tto self\n \t1\t0.30\tEggs\n";
    seedStore(list);
    launch();
    EXPECT_EQ(titlesOf(shownRows()), (std::vector<std::string>{"1. Milk", "2. Eggs"}));
    // Nothing is lost while nothing is written: nothing is kept aside and nothing said, however
    // often it starts.
    restart();
    EXPECT_EQ(stored(), list);
    EXPECT_TRUE(besideStore("defaults.json.unreadable-lines-").empty());
    EXPECT_THAT(screen(), Not(HasSubstr("unreadable")));

    // The first change is a deletion, which says what it did; the notice comes after it.
    press("e");
    highlightRow(1);
    driver().key("d");
    driver().advance(0.1);
    driver().key("d");
    driver().advance(0.1);
    EXPECT_EQ(stored(), " \t2\t1.50\tMilk");
    const std::vector<std::string> aside = besideStore("defaults.json.unreadable-lines-");
    ASSERT_EQ(aside.size(), 1U);
    EXPECT_THAT(aside[0], ::testing::MatchesRegex(
                              R"(defaults\.json\.unreadable-lines-[0-9]{8}T[0-9]{6}Z(-[0-9]+)?)"));
    const std::string asidePath = folder() + "/" + aside[0];
    EXPECT_EQ(readFile(asidePath), "Bread\nnote\tto self\n");
    struct stat info {};
    ASSERT_EQ(::stat(asidePath.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600U);
    EXPECT_EQ(bottomLine(), "2 unreadable lines kept in " + aside[0]);
    driver().advance(UIWindow::kMessageSeconds + 1);
    EXPECT_EQ(bottomLine(), "2 unreadable lines kept in " + aside[0]);
    EXPECT_THAT(logText(), HasSubstr(asidePath));

    // Said once: the next changes, and the next start, keep nothing more aside.
    press("e");
    press("u");
    EXPECT_EQ(start().lastMessage(), "Undone: Eggs deleted");
    tick(0);
    EXPECT_THAT(bottomLine(), Not(HasSubstr("unreadable")));
    restart();
    tick(0);
    EXPECT_THAT(bottomLine(), Not(HasSubstr("unreadable")));
    EXPECT_EQ(besideStore("defaults.json.unreadable-lines-"), aside);
    EXPECT_EQ(stored(), " \t2\t1.50\tMilk\n \t1\t0.30\tEggs");
}

TEST_F(KeptAsideTest, WhileShortLinesCannotBeKeptAsideNothingIsWrittenOverThem) {
    // A line feed typed into a name by hand makes a line of its own that holds no product.
    const std::string list = " \t1\t2.00\tTea\nwith a line feed";
    seedStore(list);
    launch();
    const ino_t file = storeInode();
    NSUserDefaults::setFailureInjector([](NSUserDefaults::WriteStep step) {
        return step == NSUserDefaults::WriteStep::KeepAside ? EACCES : 0;
    });
    tick(0);
    const std::string notSaved =
        "Not saved: 1 unreadable line could not be kept aside "
        "(permission denied)";
    EXPECT_EQ(bottomLine(), notSaved);
    EXPECT_EQ(stored(), list);
    EXPECT_EQ(storeInode(), file) << "the file is not written at all";
    EXPECT_TRUE(shownRows().at(0).checked) << "the screen keeps the change";
    EXPECT_TRUE(besideStore("defaults.json.unreadable-lines-").empty());

    // Quitting tries again and, while it fails, asks first.
    EXPECT_FALSE(delegate().applicationShouldTerminate(UIApplication::sharedApplication()));
    EXPECT_EQ(stored(), list);

    // Once they can be kept, the next change keeps them, then saves.
    NSUserDefaults::setFailureInjector({});
    tick(0);
    const std::vector<std::string> aside = besideStore("defaults.json.unreadable-lines-");
    ASSERT_EQ(aside.size(), 1U);
    EXPECT_EQ(readFile(folder() + "/" + aside[0]), "with a line feed\n");
    EXPECT_EQ(stored(), " \t1\t2.00\tTea");
    EXPECT_EQ(bottomLine(), "1 unreadable line kept in " + aside[0]);
}

}  // namespace
}  // namespace apptest
