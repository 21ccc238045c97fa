// A week of shopping at a real terminal (tmux): remove the bought products, undo, quit, start
// again and undo and redo what came before; print the list while Cestovo runs; copy it into
// tmux's buffer; and SIGKILL in the middle of undo and redo writes.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "EndToEndSupport.h"

namespace e2e {
namespace {

// Every wait in this file is bounded by this many seconds.
constexpr double kWait = 15.0;

// `cestovo ARGS` with no terminal, on the home's store, in the C locale.
Ran run(const Home& home, const std::vector<std::string>& args) {
    // The C locale is added to the home's own variables, so the printouts compared below do not
    // depend on the machine's locale.
    std::vector<std::string> variables = home.variables();
    variables.push_back("LC_ALL=C");
    return runWithoutTerminal(home, args, variables);
}

// The whole file, or the empty text.
std::string slurp(const std::string& file) {
    // A missing file and an empty one both give "", so a comparison of two slurps cannot tell them
    // apart.
    return support::readFile(file).value_or("");
}

class Week : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!TmuxSession::available()) {
            GTEST_SKIP() << "tmux is not installed";
        }
    }

    // Each call launches a new Cestovo on the same home, so the store and the history carry over
    // from one start to the next.
    std::unique_ptr<TmuxSession> start(int width = 80, int height = 24) {
        Home::Launch how;
        how.width = width;
        how.height = height;
        // No clipboard helper: `y` goes through the terminal, which is tmux.
        how.environment = {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}};
        return home.launch(how);
    }

    // Starts Cestovo and waits until the screen shows `text`.
    void startShowing(std::unique_ptr<TmuxSession>& session, const std::string& text) {
        session = start();
        std::string screen;
        ASSERT_TRUE(session->waitFor(text, kWait, &screen)) << screen;
    }

    void expectList(const TmuxSession& session, const std::vector<Entry>& entries,
                    const std::string& where) {
        std::string last;
        // An ASSERT here leaves only this helper, which is why callers wrap it in
        // ASSERT_NO_FATAL_FAILURE to stop the test too.
        ASSERT_TRUE(waitForEntries(session, entries, kWait, &last))
            << where << ": expected\n"
            << storedText(entries) << "\nscreen:\n"
            << last;
        // The store is checked only once the screen shows the list, and as an EXPECT, so a
        // mismatch is reported without ending the test.
        EXPECT_EQ(home.storedList().value_or("<no store>"), storedText(entries)) << where;
    }

    Home home;
};

TEST_F(Week, RemoveBoughtUndoQuitStartAgainUndoAndRedo) {
    auto session = start();
    std::string screen;
    ASSERT_TRUE(session->waitFor("Your shopping list is empty.", kWait, &screen)) << screen;
    ASSERT_TRUE(fillNewEntry(*session, "Milk", "1.5", "2", &screen)) << screen;
    session->sendKeys({"C-s"});
    // An Entry is bought, quantity, price as shown and name; the price typed as "1.5" is shown as
    // "1.50".
    std::vector<Entry> list = {{false, 2, "1.50", "Milk"}};
    ASSERT_NO_FATAL_FAILURE(expectList(*session, list, "Milk added"));
    ASSERT_TRUE(fillNewEntry(*session, "Bread", "2.25", "1", &screen)) << screen;
    session->sendKeys({"C-s"});
    list.push_back({false, 1, "2.25", "Bread"});
    ASSERT_NO_FATAL_FAILURE(expectList(*session, list, "Bread added"));

    // Home selects the first row and Enter ticks it off.
    session->sendKeys({"Home", "Enter"});
    list[0].bought = true;
    ASSERT_NO_FATAL_FAILURE(expectList(*session, list, "Milk ticked off"));

    // `c` removes every bought product, here only Milk, which leaves Bread alone.
    session->sendKeys({"c"});
    ASSERT_NO_FATAL_FAILURE(expectList(*session, {{false, 1, "2.25", "Bread"}}, "removed"));
    EXPECT_TRUE(session->waitFor("1 bought product removed — u undoes", kWait, &screen)) << screen;

    // Undo brings the removed Milk back still ticked, so the list equals the one before `c`.
    session->sendKeys({"u"});
    ASSERT_NO_FATAL_FAILURE(expectList(*session, list, "removal undone"));
    EXPECT_TRUE(session->waitFor("Undone: 1 bought product removed", kWait, &screen)) << screen;

    session->sendKeys({"q"});
    ASSERT_EQ(session->waitForExit(kWait), 0);

    // After the restart the undone removal is still waiting to be redone, so `u` undoes the tick
    // that came before it, and two C-r then redo the tick and the removal in that order.
    session = start();
    ASSERT_NO_FATAL_FAILURE(expectList(*session, list, "started again"));
    session->sendKeys({"u"});
    list[0].bought = false;
    ASSERT_NO_FATAL_FAILURE(expectList(*session, list, "tick undone after the restart"));
    EXPECT_TRUE(session->waitFor("Undone: Milk ticked off", kWait, &screen)) << screen;

    session->sendKeys({"C-r"});
    list[0].bought = true;
    ASSERT_NO_FATAL_FAILURE(expectList(*session, list, "tick redone"));
    session->sendKeys({"C-r"});
    ASSERT_NO_FATAL_FAILURE(expectList(*session, {{false, 1, "2.25", "Bread"}}, "removal redone"));
    session->sendKeys({"C-r"});
    EXPECT_TRUE(session->waitFor("Nothing to redo", kWait, &screen)) << screen;
}

TEST_F(Week, PrintWhileCestovoRunsAndCopyIntoTmuxsBuffer) {
    // Seeded rows are tab-separated bought mark, quantity, price and name; the third name tests
    // wide characters in the table.
    home.seed("bought\t2\t1.50\tMilk\n \t1\t2.25\tBread\n \t12\t0.30\t日本茶");
    std::unique_ptr<TmuxSession> session;
    ASSERT_NO_FATAL_FAILURE(startShowing(session, "3. 日本茶"));
    std::string screen;
    // A snapshot of the store, so that the printouts can be shown to write nothing.
    const std::string file = slurp(home.storeFile());

    // Totals are quantity times price (12 x 0.30 = 3.60, overall 8.85); "Bought: 33%" counts
    // products, 1 of 3, and "Left to buy" is 8.85 minus Milk's 3.00, so 5.85.
    const struct {
        const char* option;
        const char* printout;
    } printouts[] = {
        {"--print",
         "#       Product  Qty  Price  Total\n"
         "1  [x]  Milk       2   1.50   3.00\n"
         "2  [ ]  Bread      1   2.25   2.25\n"
         "3  [ ]  日本茶    12   0.30   3.60\n"
         "Overall cost: 8.85  Bought: 33%  Left to buy: 5.85\n"},
        {"--print=markdown",
         "- [x] Milk (2 x 1.50 = 3.00)\n"
         "- [ ] Bread (1 x 2.25 = 2.25)\n"
         "- [ ] 日本茶 (12 x 0.30 = 3.60)\n"
         "\n"
         "Overall cost: 8.85  \n"
         "Bought: 33%  \n"
         "Left to buy: 5.85\n"},
    };
    for (const auto& [option, printout] : printouts) {
        const Ran printed = run(home, {option});
        EXPECT_EQ(printed.status, 0) << option << ": " << printed.err;
        EXPECT_EQ(printed.out, printout) << option;
    }
    EXPECT_EQ(slurp(home.storeFile()), file) << "printing changes nothing";

    // The running Cestovo still owns its store and goes on.
    session->sendKeys({"Home", "Down", "Enter"});
    ASSERT_TRUE(waitForEntries(
        *session,
        {{true, 2, "1.50", "Milk"}, {true, 1, "2.25", "Bread"}, {false, 12, "0.30", "日本茶"}},
        kWait, &screen))
        << screen;
    EXPECT_TRUE(run(home, {"--print"})
                    .out.starts_with("#       Product  Qty  Price  Total\n"
                                     "1  [x]  Milk       2   1.50   3.00\n"
                                     "2  [x]  Bread"));

    bool ok = false;
    // With set-clipboard on, tmux takes what the application sends through the terminal into its
    // paste buffer; `ok` reports whether the tmux command succeeded.
    session->tmux({"set-option", "-s", "set-clipboard", "on"}, &ok);
    ASSERT_TRUE(ok);
    session->sendKeys({"y"});
    ASSERT_TRUE(session->waitFor("copied through the terminal", kWait, &screen)) << screen;
    const std::string buffer = session->tmux({"show-buffer"}, &ok);
    ASSERT_TRUE(ok);
    // The copy must be exactly the plain-text printout.
    EXPECT_EQ(buffer, run(home, {"--print"}).out);
}

TEST_F(Week, PrintOfAnUnreadableStoreFailsAndLeavesItAsItIs) {
    // Seeding makes the store's file and directory; the file is then overwritten with JSON that
    // stops halfway.
    home.seed("x");
    const std::string damaged = "{\"productsDB\": \"cut short";
    {
        FILE* f = std::fopen(home.storeFile().c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs(damaged.c_str(), f);
        std::fclose(f);
    }
    const Ran ran = run(home, {"--print"});
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(ran.out, "");
    EXPECT_NE(ran.err.find("cannot read the list in " + home.storeFile()), std::string::npos)
        << ran.err;
    EXPECT_EQ(slurp(home.storeFile()), damaged);
    // The error_code form keeps a missing directory from throwing; it then yields no entries and
    // the count of 1 fails.
    std::error_code error;
    int files = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator(home.dataHome() + "/cestovo", error)) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 1) << "nothing moved aside, no lock file made";
}

// SIGKILL at random moments of undo and redo writes: after a restart the store holds one of the
// two lists the screen showed, and the history still takes it to the other one.
TEST_F(Week, AKillDuringUndoOrRedoLeavesAListTheScreenShowedAndAHistoryThatFitsIt) {
    // Large enough that a write takes a while, so that kills fall inside it.
    std::vector<Entry> base;
    // Every third product starts bought and quantities run from 1 to 7, so base[0] is bought and
    // the tick below clears it.
    for (int i = 0; i < 3000; ++i) {
        base.push_back({i % 3 == 0, i % 7 + 1, "1.25", "Product " + std::to_string(i)});
    }
    std::vector<Entry> ticked = base;
    ticked[0].bought = !ticked[0].bought;
    const std::string before = storedText(base);
    const std::string after = storedText(ticked);

    // From the ticked list undo; from the other one redo.
    auto towardsTheOther = [&](const std::string& was) { return was == after ? "u" : "C-r"; };

    home.seed(before);
    {
        std::unique_ptr<TmuxSession> session;
        ASSERT_NO_FATAL_FAILURE(startShowing(session, "1. Product 0"));
        session->sendKeys({"Home", "Enter"});
        ASSERT_TRUE(session->waitUntil(
            [&](const std::string&) { return home.storedList() == after; }, kWait));
        session->sendKeys({"q"});
        ASSERT_EQ(session->waitForExit(kWait), 0);
    }

    // A fixed seed makes the sequence of kill delays the same on every run.
    std::mt19937 rng(12);
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string was = home.storedList().value_or("<none>");
        ASSERT_TRUE(was == before || was == after) << "the store holds a list never shown";
        std::unique_ptr<TmuxSession> session;
        ASSERT_NO_FATAL_FAILURE(startShowing(session, "1. Product 0"));
        session->sendKeys({towardsTheOther(was)});
        // poll with no descriptors only sleeps, here for 0 to 60 ms, so the kill lands at a
        // different point of the write in each round.
        poll(nullptr, 0, std::uniform_int_distribution<int>(0, 60)(rng));
        // The kill goes to Cestovo's own process, not to tmux.
        ASSERT_EQ(kill(applicationPid(*session), SIGKILL), 0);
        ASSERT_TRUE(session->waitForExit(kWait));
    }

    // Whatever the last kill left, the history takes the list to the other one it showed.
    const std::string was = home.storedList().value_or("<none>");
    ASSERT_TRUE(was == before || was == after);
    std::unique_ptr<TmuxSession> session;
    ASSERT_NO_FATAL_FAILURE(startShowing(session, "1. Product 0"));
    session->sendKeys({towardsTheOther(was)});
    // Other is whichever of the two lists the store does not hold now.
    const std::string other = was == after ? before : after;
    EXPECT_TRUE(
        session->waitUntil([&](const std::string&) { return home.storedList() == other; }, kWait))
        << "the history no longer fits the list";
    // A store or history left half-written would show up as a "cannot be read" line in Cestovo's
    // log.
    EXPECT_EQ(slurp(home.logFile()).find("cannot be read"), std::string::npos)
        << slurp(home.logFile());
}

}  // namespace
}  // namespace e2e
