// One list on two devices: the store folders of two homes carried by two real Syncthing
// instances over loopback, with a real Cestovo in tmux on each side where a test needs it.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "EndToEndSupport.h"
#include "SyncthingPair.h"
#include "tests/Support/MissingTool.h"
#include "tests/Support/Support.h"

namespace e2e {
namespace {

constexpr double kWait = 15.0;  // generous for a loaded machine; the waits end as soon as it holds

std::string sharedFolder(const Home& home) {
    return home.dataHome() + "/cestovo";
}

std::string syncthingHome(const Home& home) {
    return home.folder() + "/syncthing";
}

class Sharing : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!TmuxSession::available()) {
            MISSING_TOOL("tmux is not installed");
        }
        if (!SyncthingPair::binary()) {
            MISSING_TOOL("syncthing is not installed (scripts/install-deps.sh test installs it)");
        }
        sync = std::make_unique<SyncthingPair>(
            SyncthingPair::Device{sharedFolder(a), syncthingHome(a)},
            SyncthingPair::Device{sharedFolder(b), syncthingHome(b)});
    }

    // Side A holds `list`; both instances run, connected, and B has received it.
    void startSharing(const std::vector<Entry>& list) {
        a.seed(storedText(list));
        std::string why;
        ASSERT_TRUE(sync->start(kWait, &why)) << why;
        ASSERT_TRUE(sync->waitInSync(kWait, &why)) << why;
        ASSERT_EQ(b.storedList().value_or("<no store>"), storedText(list));
    }

    // Polls the store of `home` until it holds `list`; the last text read otherwise.
    static bool waitStored(const Home& home, const std::vector<Entry>& list, double seconds,
                           std::string* last) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            *last = home.storedList().value_or("<no store>");
            if (*last == storedText(list)) {
                return true;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            poll(nullptr, 0, 20);
        }
    }

    // Declared first, removed last: the instances and the programs write into them until the end.
    Home a;
    Home b;
    std::unique_ptr<SyncthingPair> sync;
    std::unique_ptr<TmuxSession> onA;
    std::unique_ptr<TmuxSession> onB;
};

const std::vector<Entry> kShopping = {
    {false, 2, "1.50", "Milk"},
    {false, 1, "2.25", "Bread"},
    {false, 12, "0.30", "Eggs"},
    {false, 1, "3.10", "Butter"},
};

// The harness itself: a change saved on one side arrives on the other, over loopback alone, and
// stopping leaves no instance running.
TEST_F(Sharing, AChangeSavedOnOneSideArrivesOnTheOtherOverLoopbackAlone) {
    ASSERT_NO_FATAL_FAILURE(startSharing(kShopping));
    for (const std::string& socket : sync->socketsOffLoopback()) {
        ADD_FAILURE() << "a socket off loopback: " << socket;
    }

    onA = a.launch();
    std::string screen;
    ASSERT_TRUE(waitForEntries(*onA, kShopping, kWait, &screen)) << screen;
    onA->sendKeys({"Enter"});
    std::vector<Entry> ticked = kShopping;
    ticked[0].bought = true;
    ASSERT_TRUE(waitForEntries(*onA, ticked, kWait, &screen)) << screen;
    std::string stored;
    EXPECT_TRUE(waitStored(b, ticked, kWait, &stored)) << "B's store:\n"
                                                       << stored << "\n"
                                                       << sync->logs();

    const std::vector<pid_t> pids = sync->pids();
    ASSERT_EQ(pids.size(), 2U);
    sync->stop();
    for (pid_t pid : pids) {
        EXPECT_TRUE(kill(pid, 0) != 0 && errno == ESRCH) << "syncthing " << pid << " still runs";
    }
    for (const Home* home : {&a, &b}) {
        EXPECT_TRUE(SyncthingPair::processesNaming(syncthingHome(*home)).empty())
            << "a process still names " << syncthingHome(*home);
    }
}

}  // namespace
}  // namespace e2e
