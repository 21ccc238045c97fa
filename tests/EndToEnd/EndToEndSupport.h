#pragma once

// Support for driving the real `cestovo` in tmux: a home of its own per test (data and state
// folders), the list screen read back from the pane, the stored list read from the store file,
// and the few gestures that every test repeats (adding through the form, waiting for a field's
// focus).

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "TmuxSession.h"
#include "tests/Support/Support.h"

namespace e2e {

// One entry as the user sees it and as it is stored: the price as its two-decimal text.
struct Entry {
    bool bought = false;
    int quantity = 0;
    std::string price;
    std::string name;
    bool operator==(const Entry&) const = default;
};

// The stored text of a list: one line per entry, "bought-or-space\tqty\tprice\tname".
std::string storedText(const std::vector<Entry>& entries);
// The entries of a stored text (lines of at least four fields; the rest are not entries).
std::vector<Entry> entriesFromStoredText(const std::string& text);
// The overall cost and bought share that the list screen shows for these entries.
std::string overallText(const std::vector<Entry>& entries);
std::string progressText(const std::vector<Entry>& entries);

// A product row as drawn: running number, name (as far as it fits), checkmark, detail line.
struct ShownRow {
    int number = 0;
    std::string name;
    bool bought = false;
    std::string price;
    int quantity = 0;
    std::string total;
    bool editing = false;  // drawn with its delete control
};

// The list screen read from the pane's text; nothing when the pane shows something else.
struct ShownList {
    bool editing = false;  // the left bar button says Done
    std::string overall;
    std::string progress;
    bool placeholder = false;  // the empty-list line
    bool carrying = false;     // a row picked up to be moved, not yet dropped (the keys say so)
    std::vector<ShownRow> rows;

    std::vector<Entry> entries() const;  // the rows as entries
    bool numberedInOrder() const;        // running numbers 1, 2, 3, ...
};
std::optional<ShownList> parseListScreen(const std::string& screen);

bool showsForm(const std::string& screen);

// A temporary home for one run of the application: XDG_DATA_HOME and XDG_STATE_HOME of its own.
class Home {
  public:
    Home() = default;

    const std::string& folder() const { return folder_.path(); }
    std::string dataHome() const { return folder_ / "data"; }
    std::string stateHome() const { return folder_ / "state"; }
    std::string storeFile() const { return dataHome() + "/cestovo/defaults.json"; }
    std::string logFile() const { return stateHome() + "/cestovo/cestovo.log"; }
    // HOME, XDG_DATA_HOME and XDG_STATE_HOME of this home, as "NAME=value".
    std::vector<std::string> variables() const;

    // The file's "productsDB" value; nothing when the file or the key is missing. A file that
    // is not a JSON object of strings fails the calling test.
    std::optional<std::string> storedList() const;
    // Writes a store holding `productsDB`, as a previous run would have left it.
    void seed(const std::string& productsDB) const;

    struct Launch {
        int width = 80;
        int height = 24;
        std::string locale = "C.UTF-8";
        bool ads = false;
        // The application inside a shell that reports, after it ends, its exit status and
        // whether the terminal's modes are as before: "status=N modes=same|changed".
        bool watched = false;
        std::vector<std::pair<std::string, std::string>> environment;
    };
    std::unique_ptr<TmuxSession> launch(const Launch& how) const;
    std::unique_ptr<TmuxSession> launch() const { return launch(Launch{}); }

  private:
    support::TemporaryFolder folder_{"e2e"};
};

// What a run of `cestovo` without a terminal did: its exit status (128 + the signal's number when
// a signal ended it, -1 when it was still running at the suite's usual deadline and was killed)
// and what it wrote to its standard output and error.
struct Ran {
    int status = -1;
    std::string out;
    std::string err;
};
// Runs `cestovo ARGS` without a terminal: standard input from /dev/null, the outputs caught in
// files of the home. Its environment is `environment` ("NAME=value" each) and, from this process,
// PATH and the sanitizers' options.
Ran runWithoutTerminal(const Home& home, const std::vector<std::string>& args,
                       const std::vector<std::string>& environment);

// The process id of the application in a session started by Home::launch.
int applicationPid(const TmuxSession& session);

// The application waits for input with no timer left to wake it: every delayed step (an
// animation, the list's delayed reload) has run. Read from the system call it sleeps in, a poll
// with no timeout.
bool sleepsWithoutTimers(int pid);
// Polls sleepsWithoutTimers until it holds or `seconds` pass.
bool waitUntilSleepingWithoutTimers(int pid, double seconds);

// Mouse mode, alternate screen and hidden cursor, as tmux sees the pane: "0001" once the
// terminal is given back (no mouse reports, normal screen, cursor shown).
std::string terminalModes(const TmuxSession& session);

// The pane's text with its styles as escape sequences (capture-pane -e).
std::string captureStyled(const TmuxSession& session);
// Whether the line of the pane holding `label` has a reversed cell after the label (which is not
// reversed itself): the cursor of a focused field. A form still sliding in counts only when
// `inPlace` is false; typing reaches the field then, a click on the form does not.
bool fieldFocused(const std::string& styledScreen, std::string_view label, bool inPlace = true);
bool waitForFocus(const TmuxSession& session, std::string_view label, double seconds,
                  std::string* last = nullptr, bool inPlace = true);

// Waits until the list screen shows `entries` (in this order; running numbers aside), with no
// row being carried.
bool waitForEntries(const TmuxSession& session, const std::vector<Entry>& entries, double seconds,
                    std::string* last = nullptr);
bool waitForListScreen(const TmuxSession& session, double seconds, ShownList* shown,
                       std::string* last = nullptr);

// Opens the form with `a`, waits for the name field's focus, types the three fields (Tab between
// them) and leaves the Save for the caller; false (with the pane in `last`) if a step failed.
bool fillNewEntry(TmuxSession& session, std::string_view name, std::string_view price,
                  std::string_view quantity, std::string* last = nullptr);

// A paste of any size: through a file that tmux loads, since a command line holds only so much.
void pasteLarge(TmuxSession& session, const std::string& text, const std::string& scratchFolder);

// SGR mouse reports of the left button at a cell (1-based column and row).
std::string mousePress(int column, int row);
std::string mouseRelease(int column, int row);

// Cells that a text takes in the terminal: two for East Asian wide characters and emoji.
int displayWidth(std::string_view utf8);
// The line of `screen` (0-based), or the empty text.
std::string lineOf(const std::string& screen, size_t index);

// The binary under test, and whether a locale exists here.
std::string cestovoBinary();
bool localeAvailable(std::string_view name);

}  // namespace e2e
