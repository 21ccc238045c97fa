// The real `cestovo` on a full disk and on a lock it cannot take, as a user meets them.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "EndToEndSupport.h"
#include "tests/Support/MissingTool.h"
#include "tests/Support/Support.h"

namespace e2e {
namespace {

constexpr double kWait = 15.0;  // generous for a loaded machine; the waits end as soon as it shows

// A file system of 1 MiB at `folder` for as long as this lives: a disk that fills up for real.
class SmallDisk {
  public:
    explicit SmallDisk(std::string folder) : folder_(std::move(folder)) {
        ::mkdir(folder_.c_str(), 0700);
        if (::mount("cestovo-test", folder_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                    "size=1m,mode=0700") != 0) {
            error_ = errno;
        }
    }
    ~SmallDisk() {
        if (error_ == 0) {
            ::umount2(folder_.c_str(), MNT_DETACH);
        }
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return error_ == 0; }
    std::string why() const { return std::strerror(error_); }

    // Takes every block left: the next file written on it finds no room.
    void fill() {
        const int fd = ::open(filler().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0) << std::strerror(errno);
        const std::string block(4096, 'x');
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        EXPECT_EQ(errno, ENOSPC);
        // What is left of a block.
        while (::write(fd, "x", 1) > 0) {
        }
        ::close(fd);
    }
    void free() { ::unlink(filler().c_str()); }

  private:
    std::string filler() const { return folder_ + "/filler"; }
    std::string folder_;
    int error_ = 0;
};

class SaveFailureEndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!TmuxSession::available()) {
            MISSING_TOOL("tmux is not installed");
        }
        ::mkdir(home.dataHome().c_str(), 0700);
        disk = std::make_unique<SmallDisk>(home.dataHome() + "/cestovo");
        if (!disk->mounted()) {
            GTEST_SKIP() << "a small tmpfs cannot be mounted here (" << disk->why()
                         << "): the full disk needs root or CAP_SYS_ADMIN";
        }
        home.seed(storedText(list));
    }

    std::unique_ptr<TmuxSession> launch() const {
        Home::Launch how;
        how.watched = true;
        return home.launch(how);
    }

    Home home;
    std::unique_ptr<SmallDisk> disk;
    const std::vector<Entry> list = {{false, 2, "1.50", "Milk"}, {false, 1, "2.25", "Bread"}};
};

// On a disk that is full for real: the message at once, the first q refused, the second one
// quits with status 1 and the list on the terminal; the store keeps the list as it was. Once
// there is room again, quitting saves the change and quits as usual.
TEST_F(SaveFailureEndToEnd, AFullDiskIsSaidAndTheListOutlivesTheQuit) {
    auto session = launch();
    std::string screen;
    ASSERT_TRUE(waitForEntries(*session, list, kWait, &screen)) << screen;
    disk->fill();
    session->sendKeys({"Home", "Enter"});
    ASSERT_TRUE(session->waitFor("Not saved: no space left on device", kWait, &screen)) << screen;
    EXPECT_TRUE(waitForEntries(*session, {{true, 2, "1.50", "Milk"}, list[1]}, kWait, &screen))
        << "the screen keeps the change\n"
        << screen;
    session->sendKeys({"q"});
    ASSERT_TRUE(session->waitFor("q again quits without saving", kWait, &screen)) << screen;
    session->sendKeys({"q"});
    ASSERT_TRUE(session->waitFor("modes=", kWait, &screen)) << screen;
    EXPECT_NE(screen.find("status=1 modes=same"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Cestovo ended with the list not saved: no space left on device"),
              std::string::npos)
        << screen;
    EXPECT_NE(screen.find("[x]  Milk"), std::string::npos) << screen;
    EXPECT_EQ(home.storedList(), storedText(list));
    session.reset();

    // Room again by the time of quitting: the try at quit saves, and q quits at once.
    session = launch();
    ASSERT_TRUE(waitForEntries(*session, list, kWait, &screen)) << screen;
    session->sendKeys({"End", "Enter"});
    ASSERT_TRUE(session->waitFor("Not saved: no space left on device", kWait, &screen)) << screen;
    disk->free();
    session->sendKeys({"q"});
    ASSERT_TRUE(session->waitFor("modes=", kWait, &screen)) << screen;
    EXPECT_NE(screen.find("status=0 modes=same"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("not saved"), std::string::npos) << screen;
    EXPECT_EQ(home.storedList(), storedText({list[0], {true, 1, "2.25", "Bread"}}));
}

// SIGTERM and SIGHUP make one last try, then end: status 1 with the list on standard error while
// the disk is still full.
TEST_F(SaveFailureEndToEnd, ASignalMakesOneLastTryThenEndsWithStatusOne) {
    for (const int signo : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signo));
        auto session = launch();
        std::string screen;
        ASSERT_TRUE(waitForEntries(*session, list, kWait, &screen)) << screen;
        disk->fill();
        session->sendKeys({"Home", "Enter"});
        ASSERT_TRUE(session->waitFor("Not saved: no space left on device", kWait, &screen))
            << screen;
        ::kill(applicationPid(*session), signo);
        ASSERT_TRUE(session->waitFor("modes=", kWait, &screen)) << screen;
        EXPECT_NE(screen.find("status=1 modes=same"), std::string::npos) << screen;
        EXPECT_NE(screen.find("not saved: no space left on device"), std::string::npos) << screen;
        EXPECT_NE(screen.find("[x]  Milk"), std::string::npos) << screen;
        EXPECT_EQ(home.storedList(), storedText(list));
        disk->free();
    }
}

// A folder or a symbolic link planted where the lock goes stops the start: Cestovo says why,
// naming the lock, ends with status 1 and leaves the list as it was. `--print` needs no lock.
TEST(LockEndToEnd, ALockThatCannotBeTakenStopsTheStartAndPrintStillWorks) {
    if (!TmuxSession::available()) {
        MISSING_TOOL("tmux is not installed");
    }
    Home home;
    const std::vector<Entry> list = {{false, 2, "1.50", "Milk"}};
    home.seed(storedText(list));
    Home::Launch how;
    how.watched = true;
    how.width = 250;  // the lock's whole path on one line
    // A first run makes the lock: that is where a planted one goes.
    auto session = home.launch(how);
    std::string screen;
    ASSERT_TRUE(waitForEntries(*session, list, kWait, &screen)) << screen;
    session->sendKeys({"q"});
    ASSERT_TRUE(session->waitFor("status=0", kWait, &screen)) << screen;
    session.reset();
    std::vector<std::string> locks;
    for (const auto& entry : std::filesystem::directory_iterator(home.stateHome() + "/cestovo")) {
        if (entry.path().extension() == ".lock") {
            locks.push_back(entry.path());
        }
    }
    ASSERT_EQ(locks.size(), 1u);
    const std::string lock = locks.front();
    for (const auto& entry : std::filesystem::directory_iterator(home.dataHome() + "/cestovo")) {
        EXPECT_NE(entry.path().extension(), ".lock") << "no lock in the list's folder";
    }
    const std::optional<std::string> before = support::readFile(home.storeFile());

    struct Planted {
        const char* what;
        std::function<int()> plant;
    };
    const Planted planted[] = {
        {"a folder", [&] { return ::mkdir(lock.c_str(), 0700); }},
        {"a symbolic link", [&] { return ::symlink(home.storeFile().c_str(), lock.c_str()); }},
    };
    for (const Planted& p : planted) {
        SCOPED_TRACE(p.what);
        std::filesystem::remove(lock);
        ASSERT_EQ(p.plant(), 0);
        session = home.launch(how);
        ASSERT_TRUE(session->waitFor("modes=", kWait, &screen)) << screen;
        EXPECT_NE(screen.find("the lock " + lock + " cannot be taken"), std::string::npos)
            << screen;
        EXPECT_NE(screen.find("status=1 modes=same"), std::string::npos) << screen;
        session.reset();
        EXPECT_EQ(support::readFile(home.storeFile()), before);
        const Ran ran = runWithoutTerminal(home, {"--print"}, home.variables());
        EXPECT_EQ(ran.status, 0) << ran.err;
        EXPECT_NE(ran.out.find("Milk"), std::string::npos) << ran.out;
    }
}

}  // namespace
}  // namespace e2e
