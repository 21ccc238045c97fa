// The whole job of the application done by a person at a real terminal (tmux): first start,
// adding through the form, marking, deleting, moving, quitting and finding the list again, with
// the stored text checked exactly; the mouse, resizes, names that are hard to draw, every way
// out, and the launcher's own options.
#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "EndToEndSupport.h"
#include "tests/Support/MissingTool.h"
#include "tests/Support/Support.h"

namespace e2e {
namespace {

constexpr double kWait = 15.0;  // generous for a loaded machine; the waits end as soon as it shows

class EndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!TmuxSession::available()) {
            MISSING_TOOL("tmux is not installed");
        }
    }

    // Waits for the list screen to show `entries`, then checks the figures, written out as the
    // screen must show them, and the store.
    void expectList(const TmuxSession& session, const std::vector<Entry>& entries,
                    const std::string& where, const std::string& overall,
                    const std::string& progress) {
        std::string last;
        ASSERT_TRUE(waitForEntries(session, entries, kWait, &last))
            << where << ": expected\n"
            << storedText(entries) << "\nscreen:\n"
            << last;
        std::optional<ShownList> shown = parseListScreen(last);
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->overall, overall) << where << "\n" << last;
        EXPECT_EQ(shown->progress, progress) << where << "\n" << last;
        EXPECT_EQ(home.storedList().value_or("<no store>"), storedText(entries)) << where;
    }

    Home home;
};

// ---------------------------------------------------------------------------------------------
// The road, once under a locale that writes "." and once under one that writes ",".

class Road : public EndToEnd, public ::testing::WithParamInterface<const char*> {
  protected:
    void SetUp() override {
        EndToEnd::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        if (!localeAvailable(GetParam())) {
            MISSING_TOOL("locale " << GetParam()
                                   << " is not installed here (`locale -a` lacks it; "
                                      "scripts/install-deps.sh generates it)");
        }
    }
    Home::Launch how() const {
        Home::Launch h;
        h.locale = GetParam();
        return h;
    }
};

TEST_P(Road, AddMarkDeleteMoveQuitAndFindTheListAgain) {
    auto session = home.launch(how());
    std::string screen;

    // First start: the empty list with its placeholder line, zero figures, an empty store.
    ShownList shown;
    ASSERT_TRUE(session->waitFor("Your shopping list is empty.", kWait, &screen)) << screen;
    ASSERT_TRUE(waitForListScreen(*session, kWait, &shown, &screen)) << screen;
    EXPECT_TRUE(shown.placeholder);
    EXPECT_TRUE(shown.rows.empty()) << screen;
    EXPECT_FALSE(shown.editing);
    EXPECT_EQ(shown.overall, "0.00") << screen;
    EXPECT_EQ(shown.progress, "0%") << screen;
    EXPECT_NE(lineOf(screen, 23).find("Add"), std::string::npos)
        << "the bottom line shows the keys\n"
        << screen;
    EXPECT_EQ(home.storedList().value_or("<no store>"), "");

    // Add through the form: the name, Tab, the price, Tab, the quantity, Ctrl-S.
    ASSERT_TRUE(fillNewEntry(*session, "Milk", "1.5", "2", &screen)) << screen;
    ASSERT_TRUE(session->waitFor("Quantity: 2", kWait, &screen)) << screen;
    EXPECT_NE(screen.find("Name: Milk"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Price: 1.5"), std::string::npos) << screen;
    session->sendKeys({"C-s"});
    std::vector<Entry> list = {{false, 2, "1.50", "Milk"}};
    expectList(*session, list, "after adding Milk", "3.00", "0%");
    ASSERT_TRUE(session->waitFor(" 1. Milk", kWait, &screen)) << screen;
    EXPECT_NE(screen.find("Price: 1.50, Quantity: 2 (3.00)"), std::string::npos) << screen;
    EXPECT_EQ(home.storedList().value_or("<no store>"), " \t2\t1.50\tMilk");

    // Marked and unmarked with the two keys that tap the highlighted row.
    session->sendKeys({"Enter"});
    list[0].bought = true;
    expectList(*session, list, "after Enter", "3.00", "100%");
    EXPECT_EQ(home.storedList().value_or("<no store>"), "bought\t2\t1.50\tMilk");
    session->sendKeys({"Space"});
    list[0].bought = false;
    expectList(*session, list, "after Space", "3.00", "0%");

    // Deleted in editing mode: e, d on the highlighted row, Enter taps its Delete button.
    session->sendKeys({"e"});
    ASSERT_TRUE(session->waitFor("[Done]", kWait, &screen)) << screen;
    session->sendKeys({"d"});
    ASSERT_TRUE(session->waitUntil(
        [](const std::string& s) { return lineOf(s, 3).ends_with("Delete"); }, kWait, &screen))
        << screen;
    session->sendKeys({"Enter"});
    list.clear();
    expectList(*session, list, "after the delete", "0.00", "0%");
    EXPECT_EQ(home.storedList().value_or("<no store>"), "");
    session->sendKeys({"e"});
    ASSERT_TRUE(session->waitFor("[Edit]", kWait, &screen)) << screen;

    // Three more: Enter from the name goes to the price too; the toolbar's "." and ".99".
    session->sendKeys({"a"});
    ASSERT_TRUE(waitForFocus(*session, "Name:", kWait, &screen)) << screen;
    session->sendText("Bread");
    session->sendKeys({"Enter"});
    ASSERT_TRUE(waitForFocus(*session, "Price:", kWait, &screen)) << screen;
    session->sendText("2.25");
    session->sendKeys({"Tab"});
    ASSERT_TRUE(waitForFocus(*session, "Quantity:", kWait, &screen)) << screen;
    session->sendText("1");
    session->sendKeys({"C-s"});
    list.push_back({false, 1, "2.25", "Bread"});
    expectList(*session, list, "after adding Bread", "2.25", "0%");

    ASSERT_TRUE(fillNewEntry(*session, "Eggs", "", "12", &screen)) << screen;
    session->sendKeys({"BTab"});
    ASSERT_TRUE(waitForFocus(*session, "Price:", kWait, &screen)) << screen;
    session->sendText("0");
    session->sendKeys({"F2"});
    session->sendText("3");
    ASSERT_TRUE(session->waitFor("Price: 0.3", kWait, &screen)) << screen;
    session->sendKeys({"C-s"});
    list.push_back({false, 12, "0.30", "Eggs"});
    expectList(*session, list, "after adding Eggs", "5.85", "0%");

    ASSERT_TRUE(fillNewEntry(*session, "Tea", "", "1", &screen)) << screen;
    session->sendKeys({"Up"});
    ASSERT_TRUE(waitForFocus(*session, "Price:", kWait, &screen)) << screen;
    session->sendText("3");
    session->sendKeys({"M-9"});
    ASSERT_TRUE(session->waitFor("Price: 3.99", kWait, &screen)) << screen;
    session->sendKeys({"C-s"});
    list.push_back({false, 1, "3.99", "Tea"});
    expectList(*session, list, "after adding Tea", "9.84", "0%");

    session->sendKeys({"Home", "Down", "Space"});
    list[1].bought = true;
    expectList(*session, list, "after marking Eggs", "9.84", "33%");

    // Moved in editing mode: e, m picks the first row up, Down Down carries it, Enter drops it.
    session->sendKeys({"e"});
    ASSERT_TRUE(session->waitFor("[Done]", kWait, &screen)) << screen;
    session->sendKeys({"Home", "m", "Down", "Down", "Enter"});
    list = {{true, 12, "0.30", "Eggs"}, {false, 1, "3.99", "Tea"}, {false, 1, "2.25", "Bread"}};
    expectList(*session, list, "after the move", "9.84", "33%");
    // The running numbers follow a moment later.
    EXPECT_TRUE(session->waitUntil(
        [](const std::string& s) {
            std::optional<ShownList> l = parseListScreen(s);
            return l && l->rows.size() == 3 && l->numberedInOrder();
        },
        kWait, &screen))
        << screen;
    session->sendKeys({"e"});
    ASSERT_TRUE(session->waitFor("[Edit]", kWait, &screen)) << screen;

    session->sendKeys({"q"});
    ASSERT_EQ(session->waitForExit(kWait), 0) << session->capture();
    const std::string expected = "bought\t12\t0.30\tEggs\n \t1\t3.99\tTea\n \t1\t2.25\tBread";
    EXPECT_EQ(home.storedList().value_or("<no store>"), expected);

    // Started again: the list as it was, figures and all.
    session.reset();
    session = home.launch(how());
    expectList(*session, list, "after the restart", "9.84", "33%");
    ASSERT_TRUE(waitForListScreen(*session, kWait, &shown, &screen));
    EXPECT_EQ(shown.overall, "9.84") << screen;
    EXPECT_EQ(shown.progress, "33%") << screen;
    EXPECT_TRUE(shown.numberedInOrder()) << screen;
    EXPECT_NE(screen.find("Price: 0.30, Quantity: 12 (3.60)"), std::string::npos) << screen;
    EXPECT_EQ(home.storedList().value_or("<no store>"), expected);
}

// Prices typed with the point, read back from the store and edited again, under the locale.
TEST_P(Road, PricesKeepThePointWhenEditedAgain) {
    home.seed(" \t3\t1.25\tApples");
    auto session = home.launch(how());
    std::vector<Entry> list = {{false, 3, "1.25", "Apples"}};
    expectList(*session, list, "seeded", "3.75", "0%");
    std::string screen;
    session->sendKeys({"e", "Home", "Enter"});
    ASSERT_TRUE(waitForFocus(*session, "Name:", kWait, &screen)) << screen;
    ASSERT_NE(screen.find("Price: 1.25"), std::string::npos) << screen;
    // The filled-in price has two decimals: typing waits for a deletion.
    session->sendKeys({"Tab", "End", "BSpace"});
    session->sendText("75");
    ASSERT_TRUE(session->waitFor("Price: 1.27", kWait, &screen)) << screen;
    session->sendKeys({"C-s"});
    list[0].price = "1.27";
    expectList(*session, list, "edited", "3.81", "0%");
    ASSERT_TRUE(session->waitFor("Quantity: 3 (3.81)", kWait, &screen)) << screen;
    EXPECT_EQ(home.storedList().value_or("<no store>"), " \t3\t1.27\tApples");
}

INSTANTIATE_TEST_SUITE_P(Locales, Road, ::testing::Values("C.UTF-8", "de_DE.UTF-8"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param).starts_with("de") ? "German" : "Plain";
                         });

// ---------------------------------------------------------------------------------------------
// The mouse.

TEST_F(EndToEnd, MouseClicksTapRowsAndButtons) {
    home.seed(" \t2\t1.50\tMilk\n \t1\t2.25\tBread\n \t12\t0.30\tEggs");
    auto session = home.launch();
    std::vector<Entry> list = entriesFromStoredText(*home.storedList());
    expectList(*session, list, "seeded", "8.85", "0%");
    std::string screen = session->capture();

    // A click on the second row's name (terminal row 6, 1-based) marks it.
    session->sendBytes(mousePress(10, 6) + mouseRelease(10, 6));
    list[1].bought = true;
    expectList(*session, list, "after the click on Bread", "8.85", "33%");
    // On its detail line, the same row again.
    session->sendBytes(mousePress(20, 7) + mouseRelease(20, 7));
    list[1].bought = false;
    expectList(*session, list, "after the click on Bread's detail", "8.85", "0%");

    // [Add] opens the form, [Cancel] closes it; nothing changes.
    size_t add = lineOf(screen, 0).find("[Add]");
    ASSERT_NE(add, std::string::npos);
    session->sendBytes(mousePress(static_cast<int>(add) + 2, 1) +
                       mouseRelease(static_cast<int>(add) + 2, 1));
    ASSERT_TRUE(waitForFocus(*session, "Name:", kWait, &screen)) << screen;
    size_t cancel = lineOf(screen, 0).find("[Cancel]");
    ASSERT_NE(cancel, std::string::npos) << screen;
    session->sendBytes(mousePress(static_cast<int>(cancel) + 2, 1) +
                       mouseRelease(static_cast<int>(cancel) + 2, 1));
    expectList(*session, list, "after Add and Cancel by mouse", "8.85", "0%");

    // [Edit] by mouse, then a click on a row opens it in the form.
    session->sendBytes(mousePress(3, 1) + mouseRelease(3, 1));
    ASSERT_TRUE(session->waitFor("[Done]", kWait, &screen)) << screen;
    session->sendBytes(mousePress(10, 8) + mouseRelease(10, 8));
    ASSERT_TRUE(waitForFocus(*session, "Name:", kWait, &screen)) << screen;
    EXPECT_NE(screen.find("Name: Eggs"), std::string::npos) << screen;
    session->sendKeys({"Escape"});
    ASSERT_TRUE(waitForListScreen(*session, kWait, nullptr, &screen)) << screen;
    EXPECT_EQ(home.storedList().value_or("<no store>"), storedText(list));
}

// ---------------------------------------------------------------------------------------------
// Resizing, and a terminal too small to use.

TEST_F(EndToEnd, FollowsResizesAndAsksForRoomBelowFortyByTwelve) {
    home.seed(" \t2\t1.50\tMilk\nbought\t1\t2.25\tBread\n \t12\t0.30\tEggs");
    auto session = home.launch();
    std::vector<Entry> list = entriesFromStoredText(*home.storedList());
    expectList(*session, list, "seeded", "8.85", "33%");
    std::string screen;

    session->resize(100, 30);
    ASSERT_TRUE(session->waitUntil(
        [](const std::string& s) {
            std::string bar = lineOf(s, 0);
            return bar.size() == 100 && bar.ends_with("[Add]");
        },
        kWait, &screen))
        << screen;
    EXPECT_NE(lineOf(screen, 29).find("Add"), std::string::npos) << "keys on the last line\n"
                                                                 << screen;
    expectList(*session, list, "at 100x30", "8.85", "33%");

    // Editing mode on, then too small: a request for room instead of the screen.
    session->sendKeys({"e"});
    ASSERT_TRUE(session->waitFor("[Done]", kWait, &screen)) << screen;
    const std::pair<int, int> small[] = {{39, 12}, {40, 11}, {30, 8}};
    for (auto [w, h] : small) {
        session->resize(w, h);
        bool asked = session->waitUntil(
            [](const std::string& s) {
                return s.find("[Add]") == std::string::npos &&
                       (s.find("larger") != std::string::npos ||
                        s.find("Larger") != std::string::npos);
            },
            kWait, &screen);
        EXPECT_TRUE(asked) << "at " << w << "x" << h
                           << " a centred line should ask for a larger terminal; the pane:\n"
                           << screen;
        if (asked) {
            int lines = 0;
            for (size_t i = 0; i < static_cast<size_t>(h); ++i) {
                lines += lineOf(screen, i).empty() ? 0 : 1;
            }
            EXPECT_LE(lines, 2) << screen;
        }
    }
    // Back to the smallest usable size: the list and both figures whole.
    session->resize(40, 12);
    ASSERT_TRUE(session->waitUntil(
        [](const std::string& s) {
            std::optional<ShownList> l = parseListScreen(s);
            return l && l->editing && lineOf(s, 0).size() == 40;
        },
        kWait, &screen))
        << screen;
    EXPECT_NE(lineOf(screen, 1).find("Bought: 33%"), std::string::npos)
        << "the bought share is cut at 40 columns\n"
        << screen;
    // And larger: the screen as it was, editing mode included.
    session->resize(60, 15);
    ASSERT_TRUE(session->waitUntil(
        [](const std::string& s) {
            std::optional<ShownList> l = parseListScreen(s);
            return l && l->editing && lineOf(s, 0).size() == 60;
        },
        kWait, &screen))
        << screen;
    expectList(*session, list, "resumed at 60x15", "8.85", "33%");
    // And it still works: Done by key, then a mark.
    session->sendKeys({"e"});
    ASSERT_TRUE(session->waitFor("[Edit]", kWait, &screen)) << screen;
    session->sendKeys({"Home", "Enter"});
    list[0].bought = true;
    expectList(*session, list, "marked after the resizes", "8.85", "67%");

    // The form keeps what was typed through a resize.
    ASSERT_TRUE(fillNewEntry(*session, "Cheese", "4.2", "", &screen)) << screen;
    session->resize(80, 24);
    ASSERT_TRUE(session->waitUntil(
        [](const std::string& s) {
            return lineOf(s, 0).size() == 80 && s.find("Name: Cheese") != std::string::npos &&
                   s.find("Price: 4.2") != std::string::npos;
        },
        kWait, &screen))
        << screen;
    session->sendKeys({"Escape"});
    expectList(*session, list, "after the cancelled form", "8.85", "67%");
}

// ---------------------------------------------------------------------------------------------
// Names that are hard to draw.

TEST_F(EndToEnd, WideAndAccentedNamesTakeTheirTrueWidth) {
    auto session = home.launch();
    std::string screen;
    ASSERT_TRUE(waitForListScreen(*session, kWait, nullptr, &screen)) << screen;
    std::vector<Entry> list;
    const std::pair<const char*, const char*> added[] = {
        {"日本茶", "1.00"}, {"café", "2.00"}, {"Milk", "3.00"}};
    for (const auto& [name, overall] : added) {
        ASSERT_TRUE(fillNewEntry(*session, name, "1", "1", &screen)) << name << "\n" << screen;
        session->sendKeys({"C-s"});
        list.push_back({false, 1, "1.00", name});
        expectList(*session, list, name, overall, "0%");
    }
    // All bought: every checkmark stands in the same terminal column, whatever the name.
    session->sendKeys({"Home", "Enter", "Down", "Enter", "Down", "Enter"});
    for (Entry& e : list) {
        e.bought = true;
    }
    expectList(*session, list, "all bought", "3.00", "100%");
    screen = session->capture();
    std::vector<int> columns;
    for (size_t row = 3; row <= 7; row += 2) {
        std::string line = lineOf(screen, row);
        size_t mark = line.find("\xe2\x9c\x93");
        ASSERT_NE(mark, std::string::npos) << screen;
        columns.push_back(displayWidth(line.substr(0, mark)));
    }
    EXPECT_EQ(columns[0], columns[2]) << screen;
    EXPECT_EQ(columns[1], columns[2]) << screen;
    EXPECT_EQ(lineOf(screen, 3).substr(0, 13), " 1. 日本茶") << screen;
    EXPECT_EQ(home.storedList().value_or("<no store>"),
              "bought\t1\t1.00\t日本茶\nbought\t1\t1.00\tcafé\nbought\t1\t1.00\tMilk");
}

// No byte of a name reaches the terminal as a control code: the pane keeps its colours and its
// layout, and the next row stays where it belongs.
void expectNoRedAndRowsInPlace(const TmuxSession& session, const std::string& screen) {
    // Red would be an SGR sequence with 31 among its parameters (not as the number of a colour
    // that 38;5 or 48;5 choose, nor a component of 38;2 or 48;2).
    std::string styled = captureStyled(session);
    for (size_t at = styled.find("\x1b["); at != std::string::npos;
         at = styled.find("\x1b[", at + 1)) {
        size_t end = styled.find('m', at);
        ASSERT_NE(end, std::string::npos) << styled;
        std::vector<std::string> parameters;
        std::istringstream in(styled.substr(at + 2, end - at - 2));
        for (std::string p; std::getline(in, p, ';');) {
            parameters.push_back(p);
        }
        for (size_t i = 0; i < parameters.size(); ++i) {
            if ((parameters[i] == "38" || parameters[i] == "48") && i + 1 < parameters.size()) {
                i += parameters[i + 1] == "2" ? 4 : 2;
                continue;
            }
            EXPECT_NE(parameters[i], "31") << styled;
        }
    }
    EXPECT_EQ(styled.find('\x07'), std::string::npos) << styled;
    EXPECT_TRUE(lineOf(screen, 0).starts_with("[Edit]")) << screen;
    EXPECT_TRUE(lineOf(screen, 0).ends_with("[Add]")) << screen;
    EXPECT_EQ(lineOf(screen, 0).size(), 80U) << screen;
}

TEST_F(EndToEnd, EscapeSequencesInNamesNeverReachTheTerminal) {
    // Pasted into the name field: the field keeps no control characters.
    auto session = home.launch();
    std::string screen;
    ASSERT_TRUE(waitForListScreen(*session, kWait, nullptr, &screen)) << screen;
    session->sendKeys({"a"});
    ASSERT_TRUE(waitForFocus(*session, "Name:", kWait, &screen)) << screen;
    session->paste("\x1b[31mRed");
    ASSERT_TRUE(session->waitFor("Name: [31mRed", kWait, &screen)) << screen;
    session->sendKeys({"Tab"});
    session->sendText("1");
    session->sendKeys({"C-s"});
    std::vector<Entry> list = {{false, 0, "1.00", "[31mRed"}};
    expectList(*session, list, "pasted escape", "0.00", "0%");
    ASSERT_TRUE(session->waitFor(" 1. [31mRed", kWait, &screen)) << screen;
    expectNoRedAndRowsInPlace(*session, screen);
    session->sendKeys({"q"});
    ASSERT_EQ(session->waitForExit(kWait), 0);
    session.reset();

    // In the store (written by some other hand): drawn as visible replacements.
    home.seed(
        " \t1\t1.00\t\x1b[31mRed\x07!\n \t2\t2.00\tDel\x7f and \xc2\x9b"
        "C1\n \t3\t3.00\tAfter");
    session = home.launch();
    list = entriesFromStoredText(*home.storedList());
    ASSERT_TRUE(session->waitFor(" 3. After", kWait, &screen)) << screen;
    EXPECT_NE(screen.find(" 1. \u241b[31mRed\u2407!"), std::string::npos) << screen;
    EXPECT_NE(screen.find(" 2. Del\u2421 and \ufffdC1"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Price: 2.00, Quantity: 2 (4.00)"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Price: 3.00, Quantity: 3 (9.00)"), std::string::npos) << screen;
    EXPECT_EQ(lineOf(screen, 7), " 3. After") << screen;
    expectNoRedAndRowsInPlace(*session, screen);
    // Marking the first one rewrites the store with its name untouched.
    session->sendKeys({"Home", "Enter"});
    ASSERT_TRUE(session->waitUntil(
        [&](const std::string&) {
            return home.storedList().value_or("").starts_with("bought\t1\t1.00\t");
        },
        kWait))
        << session->capture();
    EXPECT_EQ(home.storedList().value_or("<no store>"),
              "bought\t1\t1.00\t\x1b[31mRed\x07!\n \t2\t2.00\tDel\x7f and \xc2\x9b"
              "C1\n \t3\t3.00\tAfter");
}

// ---------------------------------------------------------------------------------------------
// Every way out gives the terminal back and keeps the data.

TEST_F(EndToEnd, EveryWayOutRestoresTheTerminalAndKeepsTheList) {
    struct Way {
        const char* what;
        std::function<void(TmuxSession&)> end;
        std::vector<int> statuses;
        const char* boughtBefore;  // each way marks or unmarks Bread: the share goes 0% / 50%
        const char* boughtAfter;
    };
    // A signal from outside may end it with the status that says so (128 + the signal).
    const Way ways[] = {
        {"q", [](TmuxSession& s) { s.sendKeys({"q"}); }, {0}, "0%", "50%"},
        {"Ctrl-C", [](TmuxSession& s) { s.sendKeys({"C-c"}); }, {0}, "50%", "0%"},
        {"Ctrl-Q", [](TmuxSession& s) { s.sendKeys({"C-q"}); }, {0}, "0%", "50%"},
        {"SIGTERM",
         [](TmuxSession& s) { kill(applicationPid(s), SIGTERM); },
         {0, 128 + SIGTERM},
         "50%",
         "0%"},
        {"SIGHUP",
         [](TmuxSession& s) { kill(applicationPid(s), SIGHUP); },
         {0, 128 + SIGHUP},
         "0%",
         "50%"},
    };
    std::vector<Entry> list = {{false, 2, "1.50", "Milk"}, {false, 1, "2.25", "Bread"}};
    home.seed(storedText(list));
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        Home::Launch how;
        how.watched = true;
        auto session = home.launch(how);
        expectList(*session, list, way.what, "5.25", way.boughtBefore);
        EXPECT_EQ(session->format("#{mouse_sgr_flag}#{alternate_on}"), "11");
        // One change just before the end.
        session->sendKeys({"Home", "Down", "Enter"});
        list[1].bought = !list[1].bought;
        expectList(*session, list, way.what, "5.25", way.boughtAfter);
        ASSERT_GT(applicationPid(*session), 0);
        way.end(*session);
        std::string screen;
        ASSERT_TRUE(session->waitFor("modes=", kWait, &screen)) << screen;
        EXPECT_NE(screen.find(" modes=same"), std::string::npos) << screen;
        bool expected = false;
        for (int status : way.statuses) {
            expected = expected ||
                       screen.find("status=" + std::to_string(status) + " ") != std::string::npos;
        }
        EXPECT_TRUE(expected) << screen;
        EXPECT_EQ(terminalModes(*session), "0001") << screen;
        EXPECT_EQ(home.storedList().value_or("<no store>"), storedText(list));
        session.reset();
        // And the next start finds it.
        session = home.launch();
        expectList(*session, list, std::string(way.what) + ", started again", "5.25",
                   way.boughtAfter);
        session->sendKeys({"q"});
        ASSERT_EQ(session->waitForExit(kWait), 0);
    }
}

TEST_F(EndToEnd, ASecondInstanceIsRefusedAndTouchesNothing) {
    std::vector<Entry> list = {{true, 1, "0.99", "Salt"}};
    home.seed(storedText(list));
    auto first = home.launch();
    expectList(*first, list, "first", "0.99", "100%");

    Home::Launch how;
    how.watched = true;
    auto second = home.launch(how);
    std::string screen;
    ASSERT_TRUE(second->waitFor("modes=", kWait, &screen)) << screen;
    EXPECT_NE(screen.find("status=1 modes=same"), std::string::npos) << screen;
    std::string joined;  // the message may wrap in the pane
    for (size_t i = 0; i < 24; ++i) {
        joined += lineOf(screen, i);
    }
    EXPECT_NE(joined.find("Cestovo is already running (store: " + home.storeFile() + ")"),
              std::string::npos)
        << screen;
    EXPECT_EQ(home.storedList().value_or("<no store>"), storedText(list));

    // The first goes on as if nothing happened.
    first->sendKeys({"Enter"});
    list[0].bought = false;
    expectList(*first, list, "first, after the refused second", "0.99", "0%");
    first->sendKeys({"q"});
    EXPECT_EQ(first->waitForExit(kWait), 0);
}

// ---------------------------------------------------------------------------------------------
// The launcher's own options, and no terminal.

// Runs cestovo as a script would, without a terminal; `without`: variables of the environment
// left out.
Ran runLauncher(const Home& home, const std::vector<std::string>& args,
                const std::vector<std::string>& without = {}) {
    std::vector<std::string> variables = home.variables();
    variables.insert(variables.end(), {"TERM=xterm-256color", "LC_ALL=C.UTF-8", "CESTOVO_ADS=off"});
    std::erase_if(variables, [&](const std::string& v) {
        return std::any_of(without.begin(), without.end(),
                           [&](const std::string& name) { return v.starts_with(name + "="); });
    });
    return runWithoutTerminal(home, args, variables);
}

TEST_F(EndToEnd, HelpVersionAndNoTerminal) {
    Ran help = runLauncher(home, {"--help"});
    EXPECT_EQ(help.status, 0) << help.err;
    EXPECT_NE(help.out.find("Usage: cestovo"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("Ctrl-S"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find(home.storeFile()), std::string::npos) << help.out;
    EXPECT_NE(help.out.find(home.logFile()), std::string::npos) << help.out;

    // Without HOME the program keeps its files under the password database's home: --help
    // names those, and still honours the XDG folders.
    passwd* entry = getpwuid(getuid());
    ASSERT_NE(entry, nullptr);
    std::string passwdHome = std::string(entry->pw_dir) == "/" ? "" : entry->pw_dir;
    Ran homeless = runLauncher(home, {"--help"}, {"HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"});
    EXPECT_EQ(homeless.status, 0) << homeless.err;
    EXPECT_NE(homeless.out.find("here: " + passwdHome + "/.local/share/cestovo/defaults.json\n"),
              std::string::npos)
        << homeless.out;
    EXPECT_NE(homeless.out.find("here: " + passwdHome + "/.local/state/cestovo/cestovo.log\n"),
              std::string::npos)
        << homeless.out;
    EXPECT_EQ(homeless.out.find("~/"), std::string::npos) << homeless.out;
    Ran xdgOnly = runLauncher(home, {"--help"}, {"HOME"});
    EXPECT_NE(xdgOnly.out.find("here: " + home.storeFile() + "\n"), std::string::npos)
        << xdgOnly.out;
    EXPECT_NE(xdgOnly.out.find("here: " + home.logFile() + "\n"), std::string::npos) << xdgOnly.out;

    Ran version = runLauncher(home, {"--version"});
    EXPECT_EQ(version.status, 0) << version.err;
    EXPECT_TRUE(version.out.starts_with("cestovo ")) << version.out;
    EXPECT_TRUE(version.out.ends_with("\n")) << version.out;

    Ran plain = runLauncher(home, {});
    EXPECT_EQ(plain.status, 2);
    EXPECT_EQ(plain.err, "cestovo: needs an interactive terminal\n");
    EXPECT_EQ(plain.out, "");

    // Standard input not a terminal although the output is one: still refused, in the pane.
    TmuxSession::Options options;
    options.environment = {{"HOME", home.folder()},
                           {"XDG_DATA_HOME", home.dataHome()},
                           {"XDG_STATE_HOME", home.stateHome()}};
    auto session = std::make_unique<TmuxSession>(
        std::vector<std::string>{
            "sh", "-c", "\"$0\" </dev/null; echo \"status=$?\"; exec sleep 600", cestovoBinary()},
        options);
    std::string screen;
    ASSERT_TRUE(session->waitFor("status=", kWait, &screen)) << screen;
    EXPECT_NE(screen.find("cestovo: needs an interactive terminal\nstatus=2"), std::string::npos)
        << screen;

    // None of these touched the data folder.
    EXPECT_FALSE(std::filesystem::exists(home.dataHome() + "/cestovo")) << home.dataHome();
}

}  // namespace
}  // namespace e2e
