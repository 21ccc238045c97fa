// Bad input at the terminal: a paste of a mebibyte, a terminal shrunk to one cell, names far
// wider than any row. Nothing crashes, the screen stays readable, and what is stored is what the
// field took.
#include <gtest/gtest.h>
#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "EndToEndSupport.h"
#include "tests/Support/MissingTool.h"

namespace e2e {
namespace {

constexpr double kWait = 15.0;
constexpr double kWaitLarge = 90.0;  // a mebibyte through a sanitized build on a busy machine
// All the waits of one test together stay below its ctest TIMEOUT (300 s), so that a slow run
// fails at the wait that ran out, saying which, rather than being killed without a word.
constexpr double kTestBudget = 240.0;

class BadInput : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!TmuxSession::available()) {
            MISSING_TOOL("tmux is not installed");
        }
    }

    // A long wait, cut to what is left of the test's budget.
    double large() const {
        const double spent =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - began_).count();
        return std::max(0.0, std::min(kWaitLarge, kTestBudget - spent));
    }

    // The application's request for a larger terminal at that size: the first line of the
    // request, centred on the middle row and cut to the width (an ellipsis may end the cut). In a
    // single cell, the terminal's last, nothing shows: the old screen's corner is gone.
    static bool showsTooSmallRequest(const std::string& pane, int width, int height) {
        if (width == 1 && height == 1) {
            return pane.find_first_not_of(" \n") == std::string::npos;
        }
        static const std::string request = "Make the terminal larger";
        std::string line = lineOf(pane, static_cast<size_t>(std::max(0, height / 2 - 1)));
        const size_t first = line.find_first_not_of(' ');
        line = first == std::string::npos ? "" : line.substr(first);
        const size_t fits = std::min(static_cast<size_t>(width), request.size());
        return !line.empty() &&
               (line == request.substr(0, fits) || line == request.substr(0, fits - 1) + "…");
    }

    // The form's three rows and its bar, whole and in place.
    static void expectFormIntact(const std::string& screen, int width) {
        std::string bar = lineOf(screen, 0);
        EXPECT_TRUE(bar.starts_with("[Save]")) << screen;
        EXPECT_TRUE(bar.ends_with("[Cancel]")) << screen;
        EXPECT_EQ(displayWidth(bar), width) << screen;
        EXPECT_TRUE(lineOf(screen, 1).starts_with(" Name: ")) << screen;
        EXPECT_TRUE(lineOf(screen, 2).starts_with(" Price:")) << screen;
        EXPECT_TRUE(lineOf(screen, 3).starts_with(" Quantity:")) << screen;
        for (size_t i = 0; i < 24; ++i) {
            EXPECT_LE(displayWidth(lineOf(screen, i)), width) << "line " << i << "\n" << screen;
        }
    }

    Home home;

  private:
    std::chrono::steady_clock::time_point began_ = std::chrono::steady_clock::now();
};

TEST_F(BadInput, AMebibytePastedIntoTheNameField) {
    auto session = home.launch();
    std::string screen;
    ASSERT_TRUE(waitForListScreen(*session, kWait, nullptr, &screen)) << screen;
    session->sendKeys({"a"});
    ASSERT_TRUE(waitForFocus(*session, "Name:", kWait, &screen)) << screen;

    // Tabs and line breaks become spaces in a one-line field; other control characters go.
    const std::string unit = "Tea 日本茶 café\tx\r\ny\x07z\x7f!\xc2\x85";
    const std::string kept = "Tea 日本茶 café x yz! ";
    std::string pasted;
    std::string expected;
    while (pasted.size() < (1U << 20)) {
        pasted += unit;
        expected += kept;
    }
    pasted += "<END>";
    expected += "<END>";
    pasteLarge(*session, pasted, home.folder());

    ASSERT_TRUE(session->waitUntil(
        [](const std::string& s) { return lineOf(s, 1).ends_with("<END>"); }, large(), &screen))
        << screen;
    expectFormIntact(screen, 80);
    EXPECT_EQ(session->format("#{pane_dead}"), "0");

    // The other fields still work, then Save stores the whole name.
    session->sendKeys({"Tab"});
    session->sendText("2.5");
    session->sendKeys({"Tab"});
    session->sendText("3");
    ASSERT_TRUE(session->waitFor("Quantity: 3", kWait, &screen)) << screen;
    session->sendKeys({"C-s"});
    ASSERT_TRUE(session->waitUntil(
        [](const std::string& s) {
            std::optional<ShownList> l = parseListScreen(s);
            return l && l->rows.size() == 1;
        },
        large(), &screen))
        << screen;
    ShownRow row = parseListScreen(screen)->rows.front();
    EXPECT_TRUE(row.name.starts_with("Tea 日本茶 café x yz! Tea")) << screen;
    EXPECT_TRUE(row.name.ends_with("…")) << screen;
    EXPECT_EQ(row.price, "2.50");
    EXPECT_EQ(row.quantity, 3);
    EXPECT_LE(displayWidth(lineOf(screen, 3)), 80) << screen;
    std::string stored = home.storedList().value_or("<no store>");
    EXPECT_EQ(stored.size(), (" \t3\t2.50\t" + expected).size());
    EXPECT_TRUE(stored == " \t3\t2.50\t" + expected) << "stored text differs from the name typed";

    // It comes back after a restart.
    session->sendKeys({"q"});
    ASSERT_EQ(session->waitForExit(large()), 0) << session->capture();
    session.reset();
    session = home.launch();
    ASSERT_TRUE(session->waitUntil(
        [](const std::string& s) {
            std::optional<ShownList> l = parseListScreen(s);
            return l && l->rows.size() == 1 && l->rows[0].name.starts_with("Tea 日本茶");
        },
        large(), &screen))
        << screen;
    EXPECT_EQ(parseListScreen(screen)->overall, "7.50") << screen;
    session->sendKeys({"Enter"});
    ASSERT_TRUE(session->waitUntil(
        [&](const std::string&) {
            return home.storedList().value_or("").starts_with("bought\t3\t2.50\tTea ");
        },
        large()))
        << session->capture();
    EXPECT_TRUE(home.storedList().value_or("") == "bought\t3\t2.50\t" + expected);
}

TEST_F(BadInput, ShrunkToOneCellAndBack) {
    std::vector<Entry> list = {{false, 2, "1.50", "Milk"}, {true, 1, "2.25", "Bread"}};
    home.seed(storedText(list));
    Home::Launch how;
    how.watched = true;
    auto session = home.launch(how);
    std::string screen;
    ASSERT_TRUE(waitForEntries(*session, list, kWait, &screen)) << screen;

    const std::pair<int, int> sizes[] = {{1, 1}, {2, 2}, {1, 40}, {200, 1}, {1, 1}, {3, 12}};
    for (auto [w, h] : sizes) {
        session->resize(w, h);
        ASSERT_TRUE(session->waitUntil(
            [&](const std::string&) {
                return session->format("#{window_width}x#{window_height}") ==
                       std::to_string(w) + "x" + std::to_string(h);
            },
            kWait));
        // Drawn at that size: the application has seen it and lived through it.
        ASSERT_TRUE(session->waitUntil(
            [&](const std::string& pane) { return showsTooSmallRequest(pane, w, h); }, kWait,
            &screen))
            << "at " << w << "x" << h << " no request for a larger terminal; the pane:\n"
            << screen;
        EXPECT_EQ(session->format("#{pane_dead}"), "0") << "at " << w << "x" << h;
    }
    session->resize(80, 24);
    ASSERT_TRUE(waitForEntries(*session, list, kWait, &screen)) << screen;
    EXPECT_EQ(lineOf(screen, 0).size(), 80U) << screen;

    // The form through the same: its text survives, and saving works afterwards.
    ASSERT_TRUE(fillNewEntry(*session, "Cheese", "4.2", "1", &screen)) << screen;
    session->resize(1, 1);
    ASSERT_TRUE(session->waitUntil(
        [&](const std::string& pane) { return showsTooSmallRequest(pane, 1, 1); }, kWait, &screen))
        << screen;
    session->resize(80, 24);
    ASSERT_TRUE(session->waitUntil(
        [](const std::string& s) {
            return lineOf(s, 0).size() == 80 && s.find("Name: Cheese") != std::string::npos &&
                   s.find("Price: 4.2") != std::string::npos &&
                   s.find("Quantity: 1") != std::string::npos;
        },
        kWait, &screen))
        << screen;
    expectFormIntact(screen, 80);
    session->sendKeys({"C-s"});
    list.push_back({false, 1, "4.20", "Cheese"});
    ASSERT_TRUE(waitForEntries(*session, list, kWait, &screen)) << screen;
    EXPECT_EQ(home.storedList().value_or("<no store>"), storedText(list));

    session->sendKeys({"q"});
    ASSERT_TRUE(session->waitFor("modes=", kWait, &screen)) << screen;
    EXPECT_NE(screen.find("status=0 modes=same"), std::string::npos) << screen;
    EXPECT_EQ(terminalModes(*session), "0001");
}

// A name of 10,000 characters, pasted: the row shows its start cut with "…" within the row, the
// store keeps it whole.
TEST_F(BadInput, TenThousandCharacterNamesAreCutWithAnEllipsis) {
    struct Case {
        const char* what;
        std::string name;
        std::string shownStart;
    };
    std::string narrow = "Long" + std::string(9992, 'x') + "tail";
    std::string wide;
    for (int i = 0; i < 9996; ++i) {
        wide += "日";
    }
    wide += "tail";
    const Case cases[] = {
        {"narrow", narrow, "Longxxxx"},
        {"wide", wide, "日日日日"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Home caseHome;
        auto session = caseHome.launch();
        std::string screen;
        ASSERT_TRUE(waitForListScreen(*session, kWait, nullptr, &screen)) << screen;
        session->sendKeys({"a"});
        ASSERT_TRUE(waitForFocus(*session, "Name:", kWait, &screen)) << screen;
        pasteLarge(*session, c.name, caseHome.folder());
        ASSERT_TRUE(session->waitUntil(
            [](const std::string& s) { return lineOf(s, 1).ends_with("tail"); }, large(), &screen))
            << screen;
        expectFormIntact(screen, 80);
        session->sendKeys({"Tab"});
        session->sendText("1");
        session->sendKeys({"Tab"});
        session->sendText("1");
        session->sendKeys({"C-s"});
        ASSERT_TRUE(session->waitUntil(
            [](const std::string& s) {
                std::optional<ShownList> l = parseListScreen(s);
                return l && l->rows.size() == 1;
            },
            large(), &screen))
            << screen;
        session->sendKeys({"Enter"});
        ASSERT_TRUE(session->waitUntil(
            [](const std::string& s) {
                std::optional<ShownList> l = parseListScreen(s);
                return l && l->rows.size() == 1 && l->rows[0].bought;
            },
            kWait, &screen))
            << screen;
        ShownRow row = parseListScreen(screen)->rows.front();
        EXPECT_TRUE(row.name.starts_with(c.shownStart)) << screen;
        EXPECT_TRUE(row.name.ends_with("…")) << screen;
        std::string title = lineOf(screen, 3);
        EXPECT_LE(displayWidth(title), 80) << screen;
        EXPECT_GE(displayWidth(title), 70) << "the name uses the row\n" << screen;
        EXPECT_EQ(lineOf(screen, 4), " Price: 1.00, Quantity: 1 (1.00)") << screen;
        EXPECT_TRUE(caseHome.storedList().value_or("") == "bought\t1\t1.00\t" + c.name)
            << "the store does not hold the whole name";
        session->sendKeys({"q"});
        EXPECT_EQ(session->waitForExit(kWait), 0);
    }
}

}  // namespace
}  // namespace e2e
