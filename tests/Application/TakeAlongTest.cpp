// The list taken along: `cestovo --print` and `y`, which copies the same text to the clipboard.

#include <chrono>
#include <sstream>
#include <thread>

#include "Classes/ListPrintout.h"
#include "Platform/UIKit/UIApplicationSession.h"
#include "Platform/UIKit/UIHeadlessScreen.h"
#include "Platform/UIKit/UIText.h"
#include "tests/Application/AppTestSupport.h"

namespace apptest {
namespace {

// A bought entry, a name with an escape sequence and a tab-free control character, a wide name
// and large figures.
const std::string kMixed =
    "bought\t2\t1.50\tMilk\n \t1\t2.25\tBread \x1b[31mred\x07\n \t12\t0.30\t日本茶\n"
    " \t-3\t1234.50\tWeird|*name*";

// Holds the exit status and both output streams of one printStoredList call, so a test can check
// all three together.
struct Printed {
    int status;
    std::string out;
    std::string err;
};

// Runs the printout on in-memory streams instead of the real terminal. The tests expect an empty
// format to print exactly what "text" prints.
Printed print(std::string_view format) {
    std::ostringstream out;
    std::ostringstream err;
    const int status = printStoredList(format, out, err);
    return {status, out.str(), err.str()};
}

class TakeAlongTest : public AppTest {
  protected:
    // Cuts a fixed 27-character tail off the store path and appends "/bin". The copy test sets
    // PATH to this folder alone, so the scripts that helper() writes here are the only clipboard
    // helpers that can be found.
    std::string binFolder() { return storePath().substr(0, storePath().size() - 27) + "/bin"; }

    // A clipboard helper that keeps what it is given in `<name>.got` and ends with `status`.
    void helper(const std::string& name, int status) {
        // Writes a shell script with mode 0700 so it can be run. The script copies its standard
        // input into `<name>.got` and exits with the given status, so a nonzero status plays a
        // helper that fails after reading.
        writeFile(binFolder() + "/" + name,
                  "#!/bin/sh\n/bin/cat > '" + binFolder() + "/" + name + ".got'\nexit " +
                      std::to_string(status) + "\n",
                  0700);
    }

    // Presses y and lets the run loop hear of the helpers, in real time.
    void copy() {
        driver().key("y");
        // Gives up after 300 rounds of 10 ms, about 3 s. If no message arrives in that time, the
        // later checks on lastMessage fail instead of the test hanging.
        for (int i = 0; i < 300 && start().lastMessage().empty(); ++i) {
            driver().advance(0.0);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    UIHeadlessScreen& headlessScreen() {
        // A reference dynamic_cast throws std::bad_cast if the session's screen is of another
        // type, so these tests fail loudly rather than reading the wrong kind of screen.
        return dynamic_cast<UIHeadlessScreen&>(UIApplicationSession::current()->screen());
    }
};

// The figures worked through: Milk 2 x 1.50 = 3.00. The overall cost is 3.00 + 2.25 + 3.60 -
// 3703.50 = -3694.65. One of the four entries is bought, giving 25%. Left to buy is the overall
// cost minus the bought 3.00, so -3697.65. The escape and bell characters print as the visible
// symbols ␛ and ␇.
TEST_F(TakeAlongTest, PrintWritesAlignedColumnsWithSafeNamesAndTheScreensMoneyTexts) {
    seedStore(kMixed);
    // The file is read before printing and compared at the end. value() throws if seedStore left
    // no file.
    const std::string file = readFile(storePath()).value();
    const Printed text = print("");
    EXPECT_EQ(text.status, 0);
    EXPECT_EQ(text.err, "");
    EXPECT_EQ(text.out,
              "#       Product          Qty    Price     Total\n"
              "1  [x]  Milk               2     1.50      3.00\n"
              "2  [ ]  Bread ␛[31mred␇    1     2.25      2.25\n"
              "3  [ ]  日本茶            12     0.30      3.60\n"
              "4  [ ]  Weird|*name*      -3  1234.50  -3703.50\n"
              "Overall cost: -3694.65  Bought: 25%  Left to buy: -3697.65\n");
    EXPECT_EQ(print("text").out, text.out);

    const Printed markdown = print("markdown");
    EXPECT_EQ(markdown.status, 0);
    // In markdown, the brackets, bars and asterisks inside names are escaped with a backslash. The
    // two trailing spaces on the summary lines force markdown line breaks.
    EXPECT_EQ(markdown.out,
              "- [x] Milk (2 x 1.50 = 3.00)\n"
              "- [ ] Bread ␛\\[31mred␇ (1 x 2.25 = 2.25)\n"
              "- [ ] 日本茶 (12 x 0.30 = 3.60)\n"
              "- [ ] Weird\\|\\*name\\* (-3 x 1234.50 = -3703.50)\n"
              "\n"
              "Overall cost: -3694.65  \n"
              "Bought: 25%  \n"
              "Left to buy: -3697.65\n");
    EXPECT_EQ(readFile(storePath()), file) << "printing only reads";
}

// On a terminal, a name wider than its column wraps under itself and the figures stay aligned
// on the product's first line; without a terminal (width 0) every product keeps one line.
TEST_F(TakeAlongTest, PrintToATerminalWrapsLongNamesAndKeepsTheFiguresAligned) {
    seedStore(
        "bought\t2\t1.50\tMilk\n"
        " \t1\t12.25\tWholegrain sourdough bread from the corner bakery\n"
        " \t12\t0.30\t日本茶とても美味しいお茶です\n"
        " \t1\t1.00\tAVeryLongWordWithoutAnySpaceInItAtAll");
    struct Case {
        int width;
        std::string printout;
    };
    // Widths 0 and 78 give the same one-line rows. At 40 the names wrap in a 13-column name column
    // and the summary splits into three lines. At 20 the name column shrinks to 12.
    const std::vector<Case> cases = {
        {0,
         "#       Product                                            Qty  Price  Total\n"
         "1  [x]  Milk                                                 2   1.50   3.00\n"
         "2  [ ]  Wholegrain sourdough bread from the corner bakery    1  12.25  12.25\n"
         "3  [ ]  日本茶とても美味しいお茶です                        12   0.30   3.60\n"
         "4  [ ]  AVeryLongWordWithoutAnySpaceInItAtAll                1   1.00   1.00\n"
         "Overall cost: 19.85  Bought: 25%  Left to buy: 16.85\n"},
        // Wide enough: the same text.
        {78,
         "#       Product                                            Qty  Price  Total\n"
         "1  [x]  Milk                                                 2   1.50   3.00\n"
         "2  [ ]  Wholegrain sourdough bread from the corner bakery    1  12.25  12.25\n"
         "3  [ ]  日本茶とても美味しいお茶です                        12   0.30   3.60\n"
         "4  [ ]  AVeryLongWordWithoutAnySpaceInItAtAll                1   1.00   1.00\n"
         "Overall cost: 19.85  Bought: 25%  Left to buy: 16.85\n"},
        {40,
         "#       Product        Qty  Price  Total\n"
         "1  [x]  Milk             2   1.50   3.00\n"
         "2  [ ]  Wholegrain       1  12.25  12.25\n"
         "        sourdough\n"
         "        bread from\n"
         "        the corner\n"
         "        bakery\n"
         "3  [ ]  日本茶とても    12   0.30   3.60\n"
         "        美味しいお茶\n"
         "        です\n"
         "4  [ ]  AVeryLongWord    1   1.00   1.00\n"
         "        WithoutAnySpa\n"
         "        ceInItAtAll\n"
         "Overall cost: 19.85\n"
         "Bought: 25%\n"
         "Left to buy: 16.85\n"},
        // Too narrow for the columns: the names keep a column of their own, and the terminal
        // breaks what is longer.
        {20,
         "#       Product       Qty  Price  Total\n"
         "1  [x]  Milk            2   1.50   3.00\n"
         "2  [ ]  Wholegrain      1  12.25  12.25\n"
         "        sourdough\n"
         "        bread from\n"
         "        the corner\n"
         "        bakery\n"
         "3  [ ]  日本茶とても   12   0.30   3.60\n"
         "        美味しいお茶\n"
         "        です\n"
         "4  [ ]  AVeryLongWor    1   1.00   1.00\n"
         "        dWithoutAnyS\n"
         "        paceInItAtAl\n"
         "        l\n"
         "Overall cost: 19.85\n"
         "Bought: 25%\n"
         "Left to buy: 16.85\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        std::ostringstream out;
        std::ostringstream err;
        // The fourth argument is the terminal width. Any error text is shown if the status is not
        // 0.
        EXPECT_EQ(printStoredList("text", out, err, c.width), 0) << err.str();
        EXPECT_EQ(out.str(), c.printout);
        if (c.width > 0) {
            std::istringstream lines(out.str());
            for (std::string line; std::getline(lines, line);) {
                // At width 20 the header alone is 39 columns wide: "#", padding, "Product", "Qty",
                // "Price" and "Total". So every line is allowed up to 39 columns, or up to the
                // width when that is larger.
                EXPECT_LE(UITextWidth(line), std::max(c.width, 39)) << line;
            }
        }
    }
    // Markdown is not cut into columns: its items stay whole, one a line, at any width.
    std::ostringstream markdown;
    std::ostringstream err;
    printStoredList("markdown", markdown, err, 40);
    EXPECT_NE(markdown.str().find(
                  "- [ ] Wholegrain sourdough bread from the corner bakery (1 x 12.25 = 12.25)\n"),
              std::string::npos);
}

TEST_F(TakeAlongTest, PrintOfAnEmptyOrMissingListSaysSo) {
    for (const char* format : {"text", "markdown"}) {
        EXPECT_EQ(print(format).out, "The list is empty.\n");
    }
    // Printing a missing list must not create the store as a side effect.
    EXPECT_EQ(readFile(storePath()), std::nullopt) << "no store is made";
    seedStore("");
    EXPECT_EQ(print("").out, "The list is empty.\n");
}

TEST_F(TakeAlongTest, PrintOfAnUnreadableStoreFailsAndLeavesTheFileAsItWas) {
    ::mkdir((storePath().substr(0, storePath().rfind('/'))).c_str(), 0700);
    writeFile(storePath(), "{\"productsDB\": \"cut");
    const Printed printed = print("");
    // An unreadable store gives status 1 with nothing on standard output. An unknown format,
    // checked below, gives status 2.
    EXPECT_EQ(printed.status, 1);
    EXPECT_EQ(printed.out, "");
    EXPECT_NE(printed.err.find("cannot read the list in " + storePath()), std::string::npos)
        << printed.err;
    EXPECT_EQ(readFile(storePath()), "{\"productsDB\": \"cut") << "not moved aside";

    const Printed unknown = print("html");
    EXPECT_EQ(unknown.status, 2);
    EXPECT_NE(unknown.err.find("text or markdown"), std::string::npos);
}

TEST_F(TakeAlongTest, PrintWorksWhileTheApplicationHoldsTheStore) {
    seedStore(kThreeEntries);
    launch();
    // Enter on the first highlighted row marks it bought while the running application still holds
    // the store. The printout must then show that change.
    highlightRow(0);
    press("Enter");
    const Printed printed = print("markdown");
    EXPECT_EQ(printed.status, 0);
    // Only the first 22 characters are compared, enough to show the bought mark and the figures of
    // the first entry.
    EXPECT_EQ(printed.out.substr(0, 22), "- [x] A (1 x 1.00 = 1.")
        << "what the running application stored";
}

TEST_F(TakeAlongTest, CopyGoesThroughTheFirstHelperThatWorksOrTheTerminal) {
    struct Case {
        const char* name;
        const char* wayland;
        const char* display;
        std::vector<std::pair<std::string, int>> helpers;
        std::string took;  // the helper that should hold the text, "" for the terminal
        std::string message;
    };
    const std::vector<Case> cases = {
        {"wayland", "wayland-0", "", {{"wl-copy", 0}, {"xclip", 0}}, "wl-copy", "with wl-copy"},
        {"wayland without wl-copy", "wayland-0", ":0", {{"xclip", 0}}, "xclip", "with xclip"},
        {"xclip fails", "", ":0", {{"xclip", 1}, {"xsel", 0}}, "xsel", "with xsel"},
        {"no session", "", "", {{"wl-copy", 0}, {"xclip", 0}}, "", "through the terminal"},
        {"no helper at all", "", ":0", {}, "", "through the terminal"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the previous case's helpers and their `.got` files, so each case sees only its
        // own helpers and a stale file cannot satisfy the check.
        for (const char* name : {"wl-copy", "xclip", "xsel"}) {
            ::unlink((binFolder() + "/" + name).c_str());
            ::unlink((binFolder() + "/" + name + ".got").c_str());
        }
        for (const auto& [name, status] : c.helpers) {
            helper(name, status);
        }
        ScopedEnvironment wayland("WAYLAND_DISPLAY", c.wayland);
        ScopedEnvironment display("DISPLAY", c.display);
        // Only the test's helpers: none that the machine may have installed.
        ScopedEnvironment path("PATH", binFolder());
        seedStore(kMixed);
        launch();
        copy();
        // The expected text is built from the products the running application holds, in the same
        // text layout as `cestovo --print`.
        const std::string expected = listPrintout(start().products(), ListPrintoutFormat::text);
        // kMixed has four entries, hence the count of 4.
        EXPECT_EQ(start().lastMessage(), "The list of 4 products copied " + c.message);
        if (c.took.empty()) {
            EXPECT_EQ(headlessScreen().clipboard(), expected);
        } else {
            EXPECT_EQ(readFile(binFolder() + "/" + c.took + ".got"), expected);
            // When a helper took the text, the terminal clipboard stays empty, which shows that
            // only one route was used.
            EXPECT_EQ(headlessScreen().clipboard(), "");
        }
        // The application is ended and the defaults are reset and unlocked, so that the next
        // case's launch starts afresh and can take the store again.
        driver().terminate();
        NSUserDefaults::resetStandardUserDefaults();
        NSUserDefaults::unlockStore();
    }
}

TEST_F(TakeAlongTest, CopyWithNoClipboardAnywhereSaysSo) {
    ScopedEnvironment wayland("WAYLAND_DISPLAY", "");
    ScopedEnvironment display("DISPLAY", "");
    seedStore(kThreeEntries);
    launch();
    // Must follow launch, because headlessScreen() reads the current session's screen. With both
    // display variables empty and the terminal refusing the clipboard, no route is left.
    headlessScreen().setTakesClipboard(false);
    copy();
    EXPECT_EQ(start().lastMessage(), "The list could not be copied: no clipboard was found");
}

}  // namespace
}  // namespace apptest
