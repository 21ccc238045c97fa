// The crash soak: the real cestovo driven through hundreds of random changes (mark, add, edit,
// delete, move) and killed with SIGKILL at random moments. After every kill the store parses and
// holds the list that the screen last showed, or, when the kill fell inside a change, the list
// that change makes; the next start shows exactly that.
//
// The seed is fixed and printed; CESTOVO_SOAK_SEED chooses another, CESTOVO_SOAK_CHANGES and
// CESTOVO_SOAK_KILLS another length.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "EndToEndSupport.h"
#include "tests/Support/MissingTool.h"

namespace e2e {
namespace {

// Seconds given to every wait on the screen, on the application and on its exit.
constexpr double kWait = 20.0;
constexpr int kWidth = 80;
constexpr int kHeight = 34;  // room for every row of the longest list without scrolling
// The add kind is left out once the list holds this many entries, so the list never grows past ten
// rows and always fits within kHeight.
constexpr size_t kMostEntries = 10;

// Returns the fallback when the variable is unset or empty. Otherwise it parses the text as
// base-10 with strtoul, so text with no leading digits, such as "abc", gives 0 rather than the
// fallback.
unsigned long environmentNumber(const char* name, unsigned long fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? std::strtoul(value, nullptr, 10) : fallback;
}

// Counts UTF-8 code points by skipping continuation bytes (10xxxxxx). For example, "Čaj 1" is six
// bytes, but the second byte of Č is a continuation byte, so it counts as 5. The edit change uses
// this to know how many backspaces clear the old name.
size_t characters(const std::string& utf8) {
    return static_cast<size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// Where a kill falls relative to the change that it interrupts.
enum class KillAt { BeforeTheLastKey, JustAfterTheLastKey, AfterTheScreenShowedIt };

// Each test owns one Home. Each start() launches the application in that Home, and the mt19937
// makes the whole run depend only on the seed and on the order in which random() is called.
class Soak : public ::testing::Test {
  protected:
    // Skips through MISSING_TOOL when tmux is absent, then fixes the terminal size every launch
    // will use.
    void SetUp() override {
        if (!TmuxSession::available()) {
            MISSING_TOOL("tmux is not installed");
        }
        how.width = kWidth;
        how.height = kHeight;
    }

    // Both ends are included. Every draw comes from the one shared rng, so adding, removing or
    // reordering a call changes every later choice for the same seed.
    int random(int low, int high) {  // inclusive
        return std::uniform_int_distribution<int>(low, high)(rng);
    }

    // The old session is reset before the new launch so that only one instance runs on the Home.
    // The start must show exactly `model`, and the new pid is kept for the next SIGKILL. A fresh
    // process has no reload queued, so reloadPending is cleared.
    void start() {
        session.reset();
        session = home.launch(how);
        std::string screen;
        ASSERT_TRUE(waitForEntries(*session, model, kWait, &screen))
            << context() << "the start does not show the stored list\n"
            << storedText(model) << "\nscreen:\n"
            << screen;
        pid = applicationPid(*session);
        ASSERT_GT(pid, 0);
        reloadPending = false;
    }

    // After a move or a deletion the list screen reloads its table half a second later, and a
    // reload puts back a row being carried and hides a Delete button: a person who picks up or
    // swipes a row in that half second starts again. Before those, and before a click (not taken
    // while a deleted row slides out), the soak lets the reload happen: it shows in the running
    // numbers coming right and in the application sleeping with no timer left to wake it.
    void letTheDelayedReloadHappen() {
        // Set only after a delete or move that ran to the end without a kill, so other changes
        // pass straight through.
        if (!reloadPending) {
            return;
        }
        std::string screen;
        ASSERT_TRUE(session->waitUntil(
            [](const std::string& s) {
                std::optional<ShownList> l = parseListScreen(s);
                return l && l->numberedInOrder();
            },
            kWait, &screen))
            << context() << "the running numbers never came right\n"
            << screen;
        ASSERT_TRUE(waitUntilSleepingWithoutTimers(pid, kWait))
            << context() << "the delayed reload never ran: a timer is still pending";
        reloadPending = false;
    }

    // Lists at most the last eight history lines; with 20 entries it starts at index 12.
    std::string context() const {
        std::string text = "seed " + std::to_string(seed) + ", change " + std::to_string(change) +
                           " (" + what + "); the changes before:";
        for (size_t i = history.size() > 8 ? history.size() - 8 : 0; i < history.size(); ++i) {
            text += "\n  " + history[i];
        }
        return text + "\n";
    }

    void waitForBar(const char* bar) {
        std::string screen;
        ASSERT_TRUE(session->waitUntil(
            [&](const std::string& s) { return lineOf(s, 0).starts_with(bar); }, kWait, &screen))
            << context() << "waiting for " << bar << "\n"
            << screen;
    }

    void waitForDeleteButton(size_t row) {
        std::string screen;
        ASSERT_TRUE(session->waitUntil(
            [&](const std::string& s) { return lineOf(s, 3 + 2 * row).ends_with("Delete"); }, kWait,
            &screen))
            << context() << "no Delete button on row " << row << "\n"
            << screen;
    }

    void waitForField(const char* label) {
        std::string screen;
        // Typing reaches the field while the form still slides in.
        ASSERT_TRUE(waitForFocus(*session, label, kWait, &screen, false))
            << context() << label << " never took the focus\n"
            << screen;
    }

    // Home always resets the highlight to row 0, so the Down count equals the row index no matter
    // where the highlight was.
    void highlight(size_t row) {
        // tmux takes a repeat count only before the first key: one call each.
        session->sendKeys({"Home"});
        if (row > 0) {
            session->sendKeys({"-N", std::to_string(row), "Down"});
        }
    }

    // The default of 12 backspaces covers the longest price ("99.99", five characters) and
    // quantity (two digits) that this test types.
    void clearField(size_t characters = 12) {
        session->sendKeys({"End"});
        session->sendKeys({"-N", std::to_string(characters), "BSpace"});
    }

    // The counter makes every name unique across the run. Two of the six draws give names with
    // non-ASCII characters and four give plain ASCII.
    std::string newName() {
        ++names;
        switch (random(0, 5)) {
            case 0:
                return "Čaj " + std::to_string(names);
            case 1:
                return "日本茶" + std::to_string(names);
            default:
                return "Item" + std::to_string(names);
        }
    }
    // Two draws give whole and cent parts; 7 and 5 give "7.05". The longest, "99.99", fits easily
    // in the buffer.
    std::string newPrice() {
        char text[16];
        std::snprintf(text, sizeof text, "%d.%02d", random(0, 99), random(0, 99));
        return text;
    }

    Home home;
    Home::Launch how;
    std::unique_ptr<TmuxSession> session;
    int pid = -1;
    // The list the store should hold before the current change; it is replaced only once a change
    // is confirmed on screen or a kill's outcome is read back.
    std::vector<Entry> model;
    std::mt19937 rng;
    unsigned long seed = 0;
    int change = 0;
    // A description of the current change, grown as its choices are drawn, used in context() and
    // history.
    std::string what;
    // True after a confirmed delete or move, until letTheDelayedReloadHappen sees the reload
    // through.
    bool reloadPending = false;
    std::vector<std::string> history;  // every change and kill, for the message of a failure
    int names = 0;
};

TEST_F(Soak, RandomChangesAndKillsNeverLoseOrTearTheList) {
    seed = environmentNumber("CESTOVO_SOAK_SEED", 20250611);
    const int changes = static_cast<int>(environmentNumber("CESTOVO_SOAK_CHANGES", 300));
    const int kills = static_cast<int>(environmentNumber("CESTOVO_SOAK_KILLS", 30));
    std::cout << "soak seed " << seed << " (CESTOVO_SOAK_SEED), " << changes << " changes, "
              << kills << " kills" << std::endl;
    RecordProperty("seed", std::to_string(seed));
    // Seeding here, after the fixture is built, keeps every draw below tied to the printed seed.
    rng.seed(static_cast<std::mt19937::result_type>(seed));
    const auto began = std::chrono::steady_clock::now();

    // The sample picks min(kills, changes) distinct change indices in which a kill falls; with 300
    // and 30, that is 30 distinct changes.
    std::vector<int> all(static_cast<size_t>(changes));
    for (int i = 0; i < changes; ++i) {
        all[static_cast<size_t>(i)] = i;
    }
    std::vector<int> chosen;
    std::sample(all.begin(), all.end(), std::back_inserter(chosen), std::min(kills, changes), rng);
    std::set<int> killAt(chosen.begin(), chosen.end());

    std::set<std::string> shownLists;     // the stored text of every list the screen showed
    std::map<std::string, int> done;      // changes made, by kind
    std::map<std::string, int> found;     // what each kill left
    std::map<std::string, double> spent;  // seconds, by kind, of the changes not killed

    // The first start must show `model`, which is still empty here, and that list counts as shown.
    ASSERT_NO_FATAL_FAILURE(start());
    shownLists.insert(storedText(model));

    for (change = 0; change < changes; ++change) {
        // The kind is drawn from a weighted list. Mark has weight 3, edit 1, delete 2, move 3 and
        // add 2, each kind only where the list size allows it. For example, with one entry move is
        // excluded, so mark wins 3 out of 8 draws.
        const size_t n = model.size();
        std::vector<std::string> kinds;
        if (n > 0) {
            kinds.insert(kinds.end(), {"mark", "mark", "mark", "edit", "delete", "delete"});
        }
        if (n >= 2) {
            kinds.insert(kinds.end(), {"move", "move", "move"});
        }
        if (n < kMostEntries) {
            kinds.insert(kinds.end(), {"add", "add"});
        }
        const std::string kind =
            kinds[static_cast<size_t>(random(0, static_cast<int>(kinds.size()) - 1))];
        what = kind;
        const auto changeBegan = std::chrono::steady_clock::now();
        // `next` is the list the change should produce.
        std::vector<Entry> next = model;
        bool editing = false;  // the change leaves the list in editing mode
        // The key that commits the change, held back so that a kill can fall before it, just after
        // it, or after the screen shows the result.
        std::function<void()> lastKey;

        if (kind == "mark") {
            size_t row = static_cast<size_t>(random(0, static_cast<int>(n) - 1));
            next[row].bought = !next[row].bought;
            switch (random(0, 2)) {
                case 0:
                    what += " row " + std::to_string(row) + " by Enter";
                    highlight(row);
                    lastKey = [this] { session->sendKeys({"Enter"}); };
                    break;
                case 1:
                    what += " row " + std::to_string(row) + " by Space";
                    highlight(row);
                    lastKey = [this] { session->sendKeys({"Space"}); };
                    break;
                default: {
                    // A click while a deleted row slides out is not taken; the reload comes
                    // after the slide.
                    ASSERT_NO_FATAL_FAILURE(letTheDelayedReloadHappen());
                    // The click lands on either of the row's two screen lines, chosen at random;
                    // row 1 gives 6 or 7, always in column 12.
                    int y = 4 + 2 * static_cast<int>(row) + random(0, 1);
                    what +=
                        " row " + std::to_string(row) + " by a click on line " + std::to_string(y);
                    lastKey = [this, y] {
                        session->sendBytes(mousePress(12, y) + mouseRelease(12, y));
                    };
                }
            }
        } else if (kind == "add") {
            // Braced initialisers are evaluated left to right, so the quantity, price and name
            // draws happen in a fixed order and the run repeats for a given seed.
            Entry e{false, random(1, 99), newPrice(), newName()};
            next.push_back(e);
            what += " " + e.name;
            // "a" opens the form. Tab moves from the name to the price and then to the quantity,
            // and C-s, kept as the last key, saves.
            session->sendKeys({"a"});
            ASSERT_NO_FATAL_FAILURE(waitForField("Name:"));
            session->sendText(e.name);
            session->sendKeys({"Tab"});
            session->sendText(e.price);
            session->sendKeys({"Tab"});
            session->sendText(std::to_string(e.quantity));
            lastKey = [this] { session->sendKeys({"C-s"}); };
        } else if (kind == "edit") {
            size_t row = static_cast<size_t>(random(0, static_cast<int>(n) - 1));
            Entry e{false, random(1, 99), newPrice(), newName()};
            next[row] = e;
            what += " row " + std::to_string(row) + " to " + e.name;
            editing = true;
            session->sendKeys({"e"});
            ASSERT_NO_FATAL_FAILURE(waitForBar("[Done]"));
            highlight(row);
            session->sendKeys({"Enter"});
            ASSERT_NO_FATAL_FAILURE(waitForField("Name:"));
            // One backspace more than the old name's code points, so the field is emptied whatever
            // its length.
            clearField(characters(model[row].name) + 1);
            session->sendText(e.name);
            session->sendKeys({"Tab"});
            clearField();
            session->sendText(e.price);
            session->sendKeys({"Tab"});
            clearField();
            session->sendText(std::to_string(e.quantity));
            lastKey = [this] { session->sendKeys({"C-s"}); };
        } else if (kind == "delete") {
            // Waiting first keeps a pending reload from hiding the Delete button this change is
            // about to bring up.
            ASSERT_NO_FATAL_FAILURE(letTheDelayedReloadHappen());
            size_t row = static_cast<size_t>(random(0, static_cast<int>(n) - 1));
            next.erase(next.begin() + static_cast<long>(row));
            what += " row " + std::to_string(row);
            if (random(0, 1) == 0) {
                what += " in editing mode";
                editing = true;
                session->sendKeys({"e"});
                ASSERT_NO_FATAL_FAILURE(waitForBar("[Done]"));
            }
            highlight(row);
            session->sendKeys({"d"});
            ASSERT_NO_FATAL_FAILURE(waitForDeleteButton(row));
            // Pressing Enter or a second "d" is the step that actually deletes.
            const char* key = random(0, 1) == 0 ? "Enter" : "d";
            what += std::string(", then ") + key;
            lastKey = [this, key] { session->sendKeys({key}); };
        } else {  // move
            ASSERT_NO_FATAL_FAILURE(letTheDelayedReloadHappen());
            size_t from = static_cast<size_t>(random(0, static_cast<int>(n) - 1));
            // The target is drawn from n - 1 values and shifted past `from`, so it never equals
            // it. For example, with n = 4 and from = 1, a draw of 1 becomes 2.
            size_t to = static_cast<size_t>(random(0, static_cast<int>(n) - 2));
            if (to >= from) {
                ++to;
            }
            what += " " + std::to_string(from) + " to " + std::to_string(to);
            Entry moved = next[from];
            next.erase(next.begin() + static_cast<long>(from));
            // After erase, inserting at `to` leaves the moved entry at index `to` in the final
            // list.
            next.insert(next.begin() + static_cast<long>(to), moved);
            editing = true;
            session->sendKeys({"e"});
            ASSERT_NO_FATAL_FAILURE(waitForBar("[Done]"));
            highlight(from);
            size_t steps = to > from ? to - from : from - to;
            session->sendKeys({"m"});
            // "m" picks the row up and each arrow carries it one place; the count is the distance
            // between the two indices.
            session->sendKeys({"-N", std::to_string(steps), to > from ? "Down" : "Up"});
            const char* key = random(0, 1) == 0 ? "Enter" : "m";
            what += std::string(", dropped by ") + key;
            lastKey = [this, key] { session->sendKeys({key}); };
        }
        ++done[kind];
        history.push_back(std::to_string(change) + ": " + what);

        const std::string before = storedText(model);
        const std::string after = storedText(next);
        if (killAt.count(change) != 0) {
            // One of the three kill moments is drawn with equal chance.
            KillAt moment = static_cast<KillAt>(random(0, 2));
            if (moment != KillAt::BeforeTheLastKey) {
                lastKey();
            }
            if (moment == KillAt::JustAfterTheLastKey) {
                // A poll with no descriptors only sleeps, here 0 to 40 ms, so the kill lands at a
                // varying point inside the change's write.
                poll(nullptr, 0, random(0, 40));
            }
            if (moment == KillAt::AfterTheScreenShowedIt) {
                std::string screen;
                ASSERT_TRUE(waitForEntries(*session, next, kWait, &screen)) << context() << "\n"
                                                                            << screen;
                // Once the screen has shown the result, that list joins the ones any later kill
                // may leave.
                shownLists.insert(after);
            }
            ASSERT_EQ(kill(pid, SIGKILL), 0) << context();
            history.push_back("   killed " + std::string(moment == KillAt::BeforeTheLastKey
                                                             ? "before the last key"
                                                         : moment == KillAt::JustAfterTheLastKey
                                                             ? "just after the last key"
                                                             : "after the screen showed it"));
            ASSERT_TRUE(session->waitForExit(kWait)) << context() << "still running after SIGKILL";

            std::optional<std::string> stored = home.storedList();
            ASSERT_TRUE(stored) << context() << "no readable store after the kill";
            // Whatever the moment, the store must hold a list the screen showed or exactly the one
            // this change produces; a torn or mixed list fails here.
            ASSERT_TRUE(shownLists.count(*stored) != 0 || *stored == after)
                << context() << "the store holds a list that the screen never showed:\n"
                << *stored;
            // Nothing the screen showed is lost, and nothing is half done.
            switch (moment) {
                case KillAt::BeforeTheLastKey:
                    EXPECT_EQ(*stored, before) << context() << "killed before the last key";
                    break;
                case KillAt::JustAfterTheLastKey:
                    EXPECT_TRUE(*stored == before || *stored == after)
                        << context() << "killed inside the change, the store holds\n"
                        << *stored;
                    break;
                case KillAt::AfterTheScreenShowedIt:
                    EXPECT_EQ(*stored, after) << context() << "killed after the screen showed it";
                    break;
            }
            // A kill counts as leaving "the change" only when the stored list differs from the one
            // before.
            found[*stored == after && after != before ? "the change" : "the list before"]++;
            // The next change starts from what the store really holds, and re-serialising it must
            // give the same text, or the comparisons above would mislead.
            model = entriesFromStoredText(*stored);
            ASSERT_EQ(storedText(model), *stored) << context() << "the store does not re-read";
            ASSERT_NO_FATAL_FAILURE(start());
            shownLists.insert(*stored);
            // Skips the normal confirmation, so `spent` counts only changes that were not killed.
            continue;
        }

        // Without a kill, the change is committed and must reach the screen in full.
        lastKey();
        std::string screen;
        ASSERT_TRUE(waitForEntries(*session, next, kWait, &screen)) << context() << "expected\n"
                                                                    << after << "\nscreen:\n"
                                                                    << screen;
        // Only these two kinds set off the delayed reload that later changes must wait out.
        if (kind == "delete" || kind == "move") {
            reloadPending = true;
        }
        model = next;
        shownLists.insert(after);
        // The store is written before the screen shows the change.
        ASSERT_EQ(home.storedList().value_or("<no store>"), after) << context();
        // The overall and progress lines are checked against the values derived from the new
        // model.
        std::optional<ShownList> shown = parseListScreen(screen);
        EXPECT_EQ(shown->overall, overallText(model)) << context() << "\n" << screen;
        EXPECT_EQ(shown->progress, progressText(model)) << context() << "\n" << screen;
        // Leaving editing mode makes every change start from the plain list screen with the
        // "[Edit]" bar.
        if (editing) {
            session->sendKeys({"e"});
            ASSERT_NO_FATAL_FAILURE(waitForBar("[Edit]"));
        }
        spent[kind] +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - changeBegan).count();
    }

    session->sendKeys({"q"});
    // A clean quit must exit with status 0 and leave the store equal to the final model.
    EXPECT_EQ(session->waitForExit(kWait), 0) << session->capture();
    EXPECT_EQ(home.storedList().value_or("<no store>"), storedText(model));

    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    // The summary gives total time, each kind's count and time, what the kills left, and how many
    // distinct lists were shown.
    std::cout << "soak: " << changes << " changes in " << seconds << " s;";
    for (const auto& [kind, count] : done) {
        std::cout << " " << kind << " " << count << " (" << spent[kind] << " s)";
    }
    std::cout << "; kills left";
    for (const auto& [kind, count] : found) {
        std::cout << " " << kind << " " << count;
    }
    std::cout << "; " << shownLists.size() << " lists shown" << std::endl;
}

}  // namespace
}  // namespace e2e
