// One list on two devices: the store folders of two homes carried by two real Syncthing
// instances over loopback, with a real Cestovo in tmux on each side where a test needs it.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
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

    // Cestovo on both sides, tall enough to show every row, each showing `list`.
    void launchBoth(const std::vector<Entry>& list) {
        Home::Launch tall;
        tall.height = 40;
        onA = a.launch(tall);
        onB = b.launch(tall);
        std::string screen;
        ASSERT_TRUE(waitForEntries(*onA, list, kWait, &screen)) << "A:\n" << screen;
        ASSERT_TRUE(waitForEntries(*onB, list, kWait, &screen)) << "B:\n" << screen;
    }

    // Both screens show `list` and both stores hold it, within `seconds`; a fatal failure at the
    // first that does not, so that a test stops there rather than wait out every later step.
    void expectBothSides(const std::vector<Entry>& list, const std::string& where,
                         double seconds = kWait) {
        std::string last;
        for (const auto& [name, session, home] :
             {std::tuple{"A", onA.get(), &a}, std::tuple{"B", onB.get(), &b}}) {
            if (session != nullptr && !waitForEntries(*session, list, seconds, &last)) {
                GTEST_FAIL() << where << ": " << name << "'s screen, expected\n"
                             << storedText(list) << "\nshown:\n"
                             << last;
            }
            if (!waitStored(*home, list, seconds, &last)) {
                GTEST_FAIL() << where << ": " << name << "'s store, expected\n"
                             << storedText(list) << "\nheld:\n"
                             << last << "\n"
                             << sync->logs();
            }
        }
    }

    // The copies that Syncthing makes of a file changed on both sides, in either folder. Its
    // own temporary file of one being fetched (".syncthing.<name>.tmp") is not a copy: when the
    // other side has merged and removed the copy first, Syncthing leaves it for a later clean-up.
    std::vector<std::string> conflictCopies() const {
        std::vector<std::string> found;
        for (const Home* home : {&a, &b}) {
            std::error_code error;
            for (const auto& file :
                 std::filesystem::directory_iterator(sharedFolder(*home), error)) {
                const std::string name = file.path().filename().string();
                if (name.find(".sync-conflict-") != std::string::npos &&
                    !name.starts_with(".syncthing.")) {
                    found.push_back(file.path().string());
                }
            }
        }
        return found;
    }
    bool waitNoConflictCopy(double seconds) const {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!conflictCopies().empty()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            poll(nullptr, 0, 50);
        }
        return true;
    }

    // Only the list travels, and the conflict copies that Syncthing itself makes of it: never
    // the lock, the spare, a temporary file or a copy set aside.
    void expectOnlyTheListCarried() {
        std::string why;
        ASSERT_TRUE(sync->waitInSync(kWait, &why)) << why;
        const std::set<std::string> names = sync->namesCarried(&why);
        EXPECT_TRUE(why.empty()) << why;
        EXPECT_TRUE(names.contains("defaults.json")) << "the list itself never travelled";
        for (const std::string& name : names) {
            const bool conflictCopy =
                name.starts_with("defaults.sync-conflict-") && name.ends_with(".json");
            EXPECT_TRUE(name == "defaults.json" || conflictCopy) << name << " travelled";
        }
        for (const char* local : {"defaults.json.spare", "defaults.json.tmp"}) {
            EXPECT_FALSE(sync->indexKnows(local)) << local << " is in an index";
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

// The highlight on the row `index` (from 0) of the list screen.
void highlight(TmuxSession& session, int index) {
    std::vector<std::string> keys = {"Home"};
    keys.insert(keys.end(), static_cast<size_t>(index), "Down");
    session.sendKeys(keys);
}

// The quantity of the row `index` changed in the form (F4 opens it, as it is).
void editQuantity(TmuxSession& session, int index, const std::string& quantity) {
    highlight(session, index);
    session.sendKeys({"F4"});
    std::string screen;
    ASSERT_TRUE(waitForFocus(session, "Name:", kWait, &screen)) << screen;
    session.sendKeys({"Tab", "Tab"});
    ASSERT_TRUE(waitForFocus(session, "Quantity:", kWait, &screen)) << screen;
    session.sendKeys({"End", "BSpace", "BSpace", "BSpace"});
    session.sendText(quantity);
    ASSERT_TRUE(session.waitFor("Quantity: " + quantity, kWait, &screen)) << screen;
    session.sendKeys({"C-s"});
    ASSERT_TRUE(waitForListScreen(session, kWait, nullptr, &screen)) << screen;
}

// The row `index` deleted with d and its Delete button.
void deleteRow(TmuxSession& session, int index) {
    highlight(session, index);
    session.sendKeys({"d"});
    std::string screen;
    ASSERT_TRUE(session.waitUntil(
        [](const std::string& s) {
            std::optional<ShownList> list = parseListScreen(s);
            return list && s.find("Delete\n") != std::string::npos;
        },
        kWait, &screen))
        << screen;
    session.sendKeys({"Enter"});
}

void add(TmuxSession& session, const Entry& entry) {
    std::string screen;
    ASSERT_TRUE(
        fillNewEntry(session, entry.name, entry.price, std::to_string(entry.quantity), &screen))
        << screen;
    session.sendKeys({"C-s"});
    ASSERT_TRUE(waitForListScreen(session, kWait, nullptr, &screen)) << screen;
}

// The processor time that a process and its threads have used, in clock ticks; -1 once it is
// gone.
long processorTime(int pid) {
    const std::string stat =
        support::readFile("/proc/" + std::to_string(pid) + "/stat").value_or("");
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) {
        return -1;
    }
    std::istringstream fields(stat.substr(close + 1));
    std::string field;
    long user = 0;
    long system = 0;
    for (int i = 3; i < 14; ++i) {
        fields >> field;  // the state up to the major faults of waited-for children
    }
    fields >> user >> system;
    return user + system;
}

// Waits until the application in `session` has started and come to rest: blocked in a system
// call, with no processor time spent over 100 ms.
bool waitUntilResting(const TmuxSession& session, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int pid = -1;
    long before = -2;
    while (std::chrono::steady_clock::now() < deadline) {
        pid = pid > 0 ? pid : applicationPid(session);
        if (pid > 0) {
            const std::string call =
                support::readFile("/proc/" + std::to_string(pid) + "/syscall").value_or("running");
            const long now = processorTime(pid);
            if (now >= 0 && now == before && !call.starts_with("running")) {
                return true;
            }
            before = now;
        }
        poll(nullptr, 0, pid > 0 ? 100 : 5);
    }
    return false;
}

TEST_F(Sharing, ATickShowsOnTheOtherScreenAndTicksOnBothSidesReachBothStores) {
    ASSERT_NO_FATAL_FAILURE(startSharing(kShopping));
    ASSERT_NO_FATAL_FAILURE(launchBoth(kShopping));
    std::vector<Entry> list = kShopping;

    // A ticks Milk: B's screen shows it within 3 s, through the 1 s watcher and the transfer.
    highlight(*onA, 0);
    onA->sendKeys({"Enter"});
    list[0].bought = true;
    std::string screen;
    ASSERT_TRUE(waitForEntries(*onA, list, kWait, &screen)) << screen;
    const auto ticked = std::chrono::steady_clock::now();
    EXPECT_TRUE(waitForEntries(*onB, list, 3.0, &screen)) << "B's screen 3 s after A's tick:\n"
                                                          << screen;
    ASSERT_TRUE(waitForEntries(*onB, list, kWait, &screen)) << screen;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - ticked).count();
    RecordProperty("tick_shown_on_the_other_side_ms", static_cast<int>(seconds * 1000));
    EXPECT_NE(screen.find("updated from another device"), std::string::npos) << "B's message line\n"
                                                                             << screen;

    // Then B ticks Bread: both stores hold both ticks, and A's screen shows them.
    highlight(*onB, 1);
    onB->sendKeys({"Enter"});
    list[1].bought = true;
    ASSERT_NO_FATAL_FAILURE(expectBothSides(list, "after B's tick"));

    EXPECT_TRUE(conflictCopies().empty());
    expectOnlyTheListCarried();
}

TEST_F(Sharing, TicksWithinATenthOfASecondOnBothSidesAreBothKeptWithNoConflictCopyLeft) {
    ASSERT_NO_FATAL_FAILURE(startSharing(kShopping));
    ASSERT_NO_FATAL_FAILURE(launchBoth(kShopping));
    highlight(*onA, 2);
    highlight(*onB, 3);
    poll(nullptr, 0, 300);  // both highlights in place before the two ticks
    const auto before = std::chrono::steady_clock::now();
    onA->sendKeys({"Enter"});
    onB->sendKeys({"Enter"});
    const double apart =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
    EXPECT_LT(apart, 0.1) << "the two ticks were not sent within 0.1 s";

    std::vector<Entry> list = kShopping;
    list[2].bought = true;
    list[3].bought = true;
    ASSERT_NO_FATAL_FAILURE(expectBothSides(list, "after both ticks", 2 * kWait));
    EXPECT_TRUE(waitNoConflictCopy(kWait)) << "conflict copies left:\n"
                                           << ::testing::PrintToString(conflictCopies());
    expectOnlyTheListCarried();
    // Settled: the same list still, once every copy has been merged and every side has its say.
    ASSERT_NO_FATAL_FAILURE(expectBothSides(list, "once settled"));
}

TEST_F(Sharing, ChangesMadeWhilePausedOnBothSidesAllArriveAfterTheResume) {
    std::vector<Entry> list = kShopping;
    list.push_back({false, 1, "1.80", "Tea"});
    list.push_back({false, 2, "0.95", "Rice"});
    ASSERT_NO_FATAL_FAILURE(startSharing(list));
    ASSERT_NO_FATAL_FAILURE(launchBoth(list));
    std::string why;
    ASSERT_TRUE(sync->pause(&why)) << why;

    // A edits Milk, deletes Bread, ticks Eggs and adds Apples; B edits Butter, deletes Tea,
    // ticks Rice and adds Cheese. Each side's store keeps its own changes meanwhile.
    ASSERT_NO_FATAL_FAILURE(editQuantity(*onA, 0, "3"));
    ASSERT_NO_FATAL_FAILURE(deleteRow(*onA, 1));
    highlight(*onA, 1);
    onA->sendKeys({"Enter"});
    ASSERT_NO_FATAL_FAILURE(add(*onA, {false, 4, "0.99", "Apples"}));
    ASSERT_NO_FATAL_FAILURE(editQuantity(*onB, 3, "2"));
    ASSERT_NO_FATAL_FAILURE(deleteRow(*onB, 4));
    highlight(*onB, 4);
    onB->sendKeys({"Enter"});
    ASSERT_NO_FATAL_FAILURE(add(*onB, {false, 1, "4.20", "Cheese"}));
    std::vector<Entry> onlyA = {{false, 3, "1.50", "Milk"},   {true, 12, "0.30", "Eggs"},
                                {false, 1, "3.10", "Butter"}, {false, 1, "1.80", "Tea"},
                                {false, 2, "0.95", "Rice"},   {false, 4, "0.99", "Apples"}};
    std::vector<Entry> onlyB = {{false, 2, "1.50", "Milk"},  {false, 1, "2.25", "Bread"},
                                {false, 12, "0.30", "Eggs"}, {false, 2, "3.10", "Butter"},
                                {true, 2, "0.95", "Rice"},   {false, 1, "4.20", "Cheese"}};
    std::string stored;
    ASSERT_TRUE(waitStored(a, onlyA, kWait, &stored)) << "A while paused:\n" << stored;
    ASSERT_TRUE(waitStored(b, onlyB, kWait, &stored)) << "B while paused:\n" << stored;
    poll(nullptr, 0, 1500);  // each watcher has seen its side's change
    EXPECT_EQ(a.storedList().value_or("<no store>"), storedText(onlyA)) << "B's list reached A";

    ASSERT_TRUE(sync->resume(&why)) << why;
    // Both adds stand at the end, together, in alphabetical order.
    const std::vector<Entry> merged = {{false, 3, "1.50", "Milk"},   {true, 12, "0.30", "Eggs"},
                                       {false, 2, "3.10", "Butter"}, {true, 2, "0.95", "Rice"},
                                       {false, 4, "0.99", "Apples"}, {false, 1, "4.20", "Cheese"}};
    ASSERT_NO_FATAL_FAILURE(expectBothSides(merged, "after the resume", 2 * kWait));
    EXPECT_TRUE(waitNoConflictCopy(kWait)) << "conflict copies left:\n"
                                           << ::testing::PrintToString(conflictCopies());
    expectOnlyTheListCarried();
    ASSERT_NO_FATAL_FAILURE(expectBothSides(merged, "once settled"));
}

// A delivery takes the old file away and renames the new one in: a Cestovo that starts in
// between must neither show nor write an empty list, and its first add goes onto the list
// delivered.
TEST_F(Sharing, ACestovoStartedDuringADeliveryKeepsTheList) {
    ASSERT_NO_FATAL_FAILURE(startSharing(kShopping));
    std::vector<Entry> delivered = kShopping;
    delivered[0].bought = true;
    const std::string arriving = b.folder() + "/arriving.json";
    support::writeFile(arriving, nlohmann::json{{"productsDB", storedText(delivered)}}.dump(),
                       0600);
    ASSERT_EQ(std::rename(b.storeFile().c_str(), (b.folder() + "/old.json").c_str()), 0);

    Home::Launch tall;
    tall.height = 40;
    onB = b.launch(tall);
    // The new file comes in once the program has looked for the store and come to rest: on the
    // empty list, or waiting for what is being delivered.
    EXPECT_TRUE(waitUntilResting(*onB, 10.0)) << onB->capture();
    ASSERT_EQ(std::rename(arriving.c_str(), b.storeFile().c_str()), 0);

    std::string screen;
    EXPECT_TRUE(waitForEntries(*onB, delivered, kWait, &screen)) << screen;
    ASSERT_NO_FATAL_FAILURE(add(*onB, {false, 1, "4.20", "Cheese"}));
    std::vector<Entry> list = delivered;
    list.push_back({false, 1, "4.20", "Cheese"});
    ASSERT_NO_FATAL_FAILURE(expectBothSides(list, "after B's first add"));
    expectOnlyTheListCarried();
}

TEST_F(Sharing, UndoAfterASyncedChangeTakesBackOnlyTheLocalChange) {
    ASSERT_NO_FATAL_FAILURE(startSharing(kShopping));
    ASSERT_NO_FATAL_FAILURE(launchBoth(kShopping));
    std::vector<Entry> list = kShopping;

    highlight(*onA, 0);
    onA->sendKeys({"Enter"});
    list[0].bought = true;
    ASSERT_NO_FATAL_FAILURE(expectBothSides(list, "after A's tick"));
    highlight(*onB, 2);
    onB->sendKeys({"Enter"});
    list[2].bought = true;
    ASSERT_NO_FATAL_FAILURE(expectBothSides(list, "after B's tick"));

    // The first u takes back B's own tick; A's stays, on both sides.
    onB->sendKeys({"u"});
    list[2].bought = false;
    ASSERT_NO_FATAL_FAILURE(expectBothSides(list, "after B's undo"));
    // The second stops at the list taken in from A, and says so.
    onB->sendKeys({"u"});
    std::string screen;
    EXPECT_TRUE(onB->waitFor("Nothing more to undo: the list was updated from another device",
                             kWait, &screen))
        << screen;
    poll(nullptr, 0, 1500);  // long enough for a wrong undo to be saved and on its way
    ASSERT_NO_FATAL_FAILURE(expectBothSides(list, "after B's second undo"));
    expectOnlyTheListCarried();
}

}  // namespace
}  // namespace e2e
