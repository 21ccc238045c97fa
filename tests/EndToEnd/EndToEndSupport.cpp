/*
 * Helpers for end-to-end tests that drive the cestovo binary. The entry helpers turn entries into
 * the stored tab-separated text and back, and compute the overall cost and bought share the list
 * screen should show. parseListScreen reads a plain pane capture back into a ShownList, and
 * fieldFocused reads a styled capture to find a focused field. Home gives each test its own data
 * and state folders: seed writes a store before launch, and storedList reads it back afterwards.
 * The wait helpers poll captures or /proc until a condition holds or a deadline passes.
 */
#include "EndToEndSupport.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <stdexcept>

// Lets runWithoutTerminal copy selected variables of this process into the child's environment.
extern char** environ;

namespace e2e {

namespace {

// Always returns at least one piece: "" gives {""}, "a\n" gives {"a", ""}, and adjacent separators
// give empty pieces between them.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> pieces;
    size_t start = 0;
    for (;;) {
        size_t at = text.find(separator, start);
        if (at == std::string::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

// Strips only spaces; tabs and line ends stay.
void trimRight(std::string& s) {
    while (!s.empty() && s.back() == ' ') {
        s.pop_back();
    }
}

// Also trims the spaces left before the removed suffix, so a following removeSuffix call sees the
// next control at the very end.
bool removeSuffix(std::string& s, std::string_view suffix) {
    if (s.size() >= suffix.size() &&
        s.compare(s.size() - suffix.size(), suffix.size(), suffix.data(), suffix.size()) == 0) {
        s.erase(s.size() - suffix.size());
        trimRight(s);
        return true;
    }
    return false;
}

// On a failed parse (text like "abc" or " 1.50") from_chars leaves value at 0, so such a price
// counts as zero; "12.50" gives 12.5.
float priceValue(const std::string& text) {
    float value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// The test process keeps the "C" locale: these formats always write ".".
std::string format2(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.2f", value);
    return buffer;
}

// UTF-8 byte strings that parseListScreen matches at the start or end of a row's title line.
const char* const kDeleteControl = "\xe2\x8a\x96";   // ⊖
const char* const kReorderControl = "\xe2\x89\xa1";  // ≡
const char* const kCheckmark = "\xe2\x9c\x93";       // ✓
const char* const kLeaderDot = "\xc2\xb7";           // ·

}  // namespace

// Entries are joined by '\n' with no trailing newline, and an empty vector gives "". For example,
// {true, 2, "1.50", "Milk"} becomes "bought\t2\t1.50\tMilk".
std::string storedText(const std::vector<Entry>& entries) {
    std::string text;
    for (const Entry& e : entries) {
        if (!text.empty()) {
            text += '\n';
        }
        text += (e.bought ? "bought" : " ");
        text += '\t' + std::to_string(e.quantity) + '\t' + e.price + '\t' + e.name;
    }
    return text;
}

// A first field other than "bought" means not bought, and a non-numeric quantity becomes 0 through
// atoi. Fields past the fourth are dropped, so a name holding a tab is cut at that tab.
std::vector<Entry> entriesFromStoredText(const std::string& text) {
    std::vector<Entry> entries;
    if (text.empty()) {
        return entries;
    }
    for (const std::string& line : split(text, '\n')) {
        std::vector<std::string> fields = split(line, '\t');
        if (fields.size() < 4) {
            continue;
        }
        Entry e;
        e.bought = fields[0] == "bought";
        e.quantity = std::atoi(fields[1].c_str());
        e.price = fields[2];
        e.name = fields[3];
        entries.push_back(e);
    }
    return entries;
}

std::string overallText(const std::vector<Entry>& entries) {
    if (entries.empty()) {
        return "0.00";
    }
    // Summed in float, not double, so the rounding follows float arithmetic. For example, "1.50"×2
    // plus "0.25"×4 is 4.0, which formats as "4.00".
    float sum = 0.0F;
    for (const Entry& e : entries) {
        sum += priceValue(e.price) * static_cast<float>(e.quantity);
    }
    return format2(sum);
}

std::string progressText(const std::vector<Entry>& entries) {
    // The early return avoids dividing by a zero size.
    if (entries.empty()) {
        return "0%";
    }
    int bought = 0;
    for (const Entry& e : entries) {
        bought += e.bought ? 1 : 0;
    }
    // Rounded to a whole percent by "%.0f": 1 of 3 bought gives 33.33 and so "33%", while 2 of 3
    // gives 66.67 and so "67%".
    float share = static_cast<float>(bought) * 100.0F;
    share = share / static_cast<float>(static_cast<unsigned>(entries.size()));
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.0f%%", static_cast<double>(share));
    return buffer;
}

// Drops number, total and editing, so the rows compare with == against the Entry vectors the tests
// expect.
std::vector<Entry> ShownList::entries() const {
    std::vector<Entry> out;
    for (const ShownRow& row : rows) {
        out.push_back(Entry{row.bought, row.quantity, row.price, row.name});
    }
    return out;
}

// An empty list counts as numbered in order.
bool ShownList::numberedInOrder() const {
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].number != static_cast<int>(i) + 1) {
            return false;
        }
    }
    return true;
}

// The first line must be the list's bar: it starts with [Edit], or with [Done] in edit mode, and
// holds "Cestovo" and "[Add]". Any other screen gives nullopt.
std::optional<ShownList> parseListScreen(const std::string& screen) {
    std::vector<std::string> lines = split(screen, '\n');
    if (lines.empty()) {
        return std::nullopt;
    }
    const std::string& bar = lines.front();
    bool edit = bar.starts_with("[Edit]");
    bool done = bar.starts_with("[Done]");
    if ((!edit && !done) || bar.find("Cestovo") == std::string::npos ||
        bar.find("[Add]") == std::string::npos) {
        return std::nullopt;
    }
    // The list in place: not sliding in or out under its bar.
    if (lines.size() < 2 || !lines[1].starts_with(" Overall cost:")) {
        return std::nullopt;
    }
    ShownList shown;
    shown.editing = done;
    // Static, so each regex is compiled once for all calls.
    static const std::regex header(R"(Overall cost: (\S+)\s+Bought: (\S+))");
    static const std::regex detail(R"(^\s*Price: (\S+), Quantity: (-?\d+) \((\S+)\)\s*$)");
    static const std::regex title(R"(^(\d+)\.(?: (.*))?$)");
    // Carrying is read from the last non-empty line, the key hints, mentioning " drop". It stays
    // false when every line is empty.
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        if (!line->empty()) {
            shown.carrying = line->find(" drop") != std::string::npos;
            break;
        }
    }
    // A product row is two lines: a title followed by a line matching `detail`. A line whose next
    // line is not a detail is skipped, and so is the header line once its values are read.
    for (size_t i = 1; i < lines.size(); ++i) {
        std::smatch m;
        if (std::regex_search(lines[i], m, header)) {
            shown.overall = m[1];
            shown.progress = m[2];
            continue;
        }
        if (lines[i].find("Your shopping list is empty.") != std::string::npos) {
            shown.placeholder = true;
            continue;
        }
        std::smatch d;
        if (i + 1 >= lines.size() || !std::regex_match(lines[i + 1], d, detail)) {
            continue;
        }
        ShownRow row;
        row.price = d[1];
        row.quantity = std::atoi(d[2].str().c_str());
        row.total = d[3];
        // The title is peeled from the outside in. First the leading delete control and the blanks
        // around the text go, then from the right end the reorder control, the word Delete and the
        // checkmark, each only if present.
        std::string t = lines[i];
        if (t.starts_with(kDeleteControl)) {
            row.editing = true;
            t.erase(0, std::string_view(kDeleteControl).size());
        }
        size_t first = t.find_first_not_of(' ');
        t.erase(0, first == std::string::npos ? t.size() : first);
        trimRight(t);
        removeSuffix(t, kReorderControl);
        removeSuffix(t, "Delete");
        row.bought = removeSuffix(t, kCheckmark);
        // For example, "1. Milk ···" loses " ···" and becomes "1. Milk". The dots are removed only
        // when a blank precedes them, so a name ending in dots with no blank before them keeps
        // those dots.
        if (row.bought) {
            // The dots that lead from the name to the checkmark, after a blank.
            const std::string_view dot = kLeaderDot;
            size_t end = t.size();
            while (end >= dot.size() && t.compare(end - dot.size(), dot.size(), dot) == 0) {
                end -= dot.size();
            }
            if (end < t.size() && end > 0 && t[end - 1] == ' ') {
                t.erase(end);
                trimRight(t);
            }
        }
        std::smatch n;
        // "3." alone matches with an empty name. A title that does not match is skipped without
        // consuming its detail line.
        if (!std::regex_match(t, n, title)) {
            continue;
        }
        row.number = std::atoi(n[1].str().c_str());
        row.name = n[2].matched ? n[2].str() : std::string();
        shown.rows.push_back(row);
        // Skips the detail line that this row consumed.
        ++i;
    }
    return shown;
}

bool showsForm(const std::string& screen) {
    // Only the first line is checked; with no newline, substr takes the whole screen as the bar.
    std::string bar = screen.substr(0, screen.find('\n'));
    return bar.starts_with("[Save]") && bar.find("Product") != std::string::npos &&
           bar.find("[Cancel]") != std::string::npos;
}

std::optional<std::string> Home::storedList() const {
    const std::optional<std::string> bytes = support::readFile(storeFile());
    if (!bytes) {
        return std::nullopt;
    }
    // Parsing with exceptions off turns malformed JSON into a discarded value. ADD_FAILURE then
    // reports it without ending the test, showing at most the first 2000 bytes.
    nlohmann::json store = nlohmann::json::parse(*bytes, nullptr, false);
    if (store.is_discarded() || !store.is_object()) {
        ADD_FAILURE() << "the store is not a JSON object: " << bytes->substr(0, 2000);
        return std::nullopt;
    }
    // A store without the key is not a failure; it simply yields nullopt.
    auto value = store.find("productsDB");
    if (value == store.end()) {
        return std::nullopt;
    }
    if (!value->is_string()) {
        ADD_FAILURE() << "productsDB is not a string: " << value->dump();
        return std::nullopt;
    }
    return value->get<std::string>();
}

std::vector<std::string> Home::variables() const {
    return {"HOME=" + folder(), "XDG_DATA_HOME=" + dataHome(), "XDG_STATE_HOME=" + stateHome()};
}

void Home::seed(const std::string& productsDB) const {
    // The folder is created and restricted to its owner before the store is written. Write errors
    // are not checked.
    std::filesystem::create_directories(dataHome() + "/cestovo");
    chmod((dataHome() + "/cestovo").c_str(), 0700);
    std::ofstream out(storeFile(), std::ios::binary | std::ios::trunc);
    out << nlohmann::json{{"productsDB", productsDB}}.dump();
}

std::unique_ptr<TmuxSession> Home::launch(const Launch& how) const {
    TmuxSession::Options options;
    options.width = how.width;
    options.height = how.height;
    // Order of variables: the home's folders, the locale, CESTOVO_ADS=off when ads are not wanted,
    // and last the caller's own pairs.
    options.environment = {
        {"HOME", folder()},   {"XDG_DATA_HOME", dataHome()}, {"XDG_STATE_HOME", stateHome()},
        {"LANG", how.locale}, {"LC_ALL", how.locale},
    };
    if (!how.ads) {
        options.environment.emplace_back("CESTOVO_ADS", "off");
    }
    options.environment.insert(options.environment.end(), how.environment.begin(),
                               how.environment.end());
    std::vector<std::string> command = {cestovoBinary()};
    if (how.watched) {
        // The binary is passed as $0 of the script. `stty -g` before and after tells whether the
        // terminal's modes came back. `exec sleep 600` keeps the pane's process alive after the
        // report line is printed.
        command = {"sh", "-c",
                   "before=$(stty -g); \"$0\"; status=$?; "
                   "if [ \"$before\" = \"$(stty -g)\" ]; then r=same; else r=changed; fi; "
                   "echo \"status=$status modes=$r\"; exec sleep 600",
                   cestovoBinary()};
    }
    return std::make_unique<TmuxSession>(command, options);
}

Ran runWithoutTerminal(const Home& home, const std::vector<std::string>& args,
                       const std::vector<std::string>& environment) {
    const std::string outFile = home.folder() + "/out.txt";
    const std::string errFile = home.folder() + "/err.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // These opens happen in the child: stdin becomes /dev/null, and stdout and stderr go to files
    // created or truncated with mode 0600.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    std::vector<std::string> all = {cestovoBinary()};
    all.insert(all.end(), args.begin(), args.end());
    // The pointers point into `all`, which must outlive posix_spawn.
    std::vector<char*> argv;
    for (std::string& a : all) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    // The child gets the caller's variables, plus only PATH and sanitizer options from this
    // process. HOME and the XDG folders come only from `environment`.
    std::vector<std::string> variables = environment;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string v = *e;
        if (v.starts_with("ASAN_") || v.starts_with("UBSAN_") || v.starts_with("LSAN_") ||
            v.starts_with("PATH=")) {
            variables.push_back(v);
        }
    }
    std::vector<char*> envp;
    for (std::string& v : variables) {
        envp.push_back(v.data());
    }
    envp.push_back(nullptr);
    Ran ran;
    pid_t pid = -1;
    // posix_spawn takes argv[0] as a path, with no PATH search. If spawning fails, status stays -1
    // and the outputs read back as whatever the files hold, or "".
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) {
        // A cestovo that hangs is killed at the deadline and shows as status -1.
        if (const std::optional<int> wstatus =
                support::waitForChild(pid, support::kUsualDeadline, "cestovo")) {
            // For example, a child ended by signal 9 gives 137. When waitForChild yields nothing,
            // status keeps its -1.
            ran.status = WIFEXITED(*wstatus) ? WEXITSTATUS(*wstatus) : 128 + WTERMSIG(*wstatus);
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    ran.out = support::readFile(outFile).value_or("");
    ran.err = support::readFile(errFile).value_or("");
    return ran;
}

bool sleepsWithoutTimers(int pid) {
    // "<number> <arguments...>" while blocked in a system call; "running" otherwise.
    std::istringstream call(
        support::readFile("/proc/" + std::to_string(pid) + "/syscall").value_or(""));
    long number = -1;
    std::string fds;
    std::string count;
    std::string timeout;
    // A running process reads "running", which fails to parse as a number, so the result is false.
    // The second and third fields are a poll's fd pointer and count, and are not used.
    if (!(call >> number >> fds >> count >> timeout)) {
        return false;
    }
#ifdef SYS_poll
    if (number == SYS_poll) {
        // -1 milliseconds, as the int it is or widened: no timer pending.
        return timeout == "0xffffffff" || timeout == "0xffffffffffffffff";
    }
#endif
    // ppoll's third argument is a timespec pointer, printed as "0x0" when null. Where SYS_poll is
    // undefined, only ppoll is recognised.
    return number == SYS_ppoll && timeout == "0x0";  // no timespec: no timer pending
}

bool waitUntilSleepingWithoutTimers(int pid, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // The pause doubles from 20 ms up to a cap of 100: 20, 40, 80, 100, 100, ... A process already
    // sleeping returns true without any pause.
    int pause = 20;
    while (!sleepsWithoutTimers(pid)) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        // poll with no descriptors serves as a millisecond sleep.
        poll(nullptr, 0, pause);
        pause = std::min(pause * 2, 100);
    }
    return true;
}

int applicationPid(const TmuxSession& session) {
    int pane = std::atoi(session.format("#{pane_pid}").c_str());
    if (pane <= 0) {
        return -1;
    }
    auto commandOf = [](int pid) {
        std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
        std::string name;
        std::getline(in, name);
        return name;
    };
    // A plain launch runs cestovo directly as the pane's process.
    if (commandOf(pane) == "cestovo") {
        return pane;
    }
    // Watched: the application is a child of the reporting shell.
    DIR* proc = opendir("/proc");
    if (proc == nullptr) {
        return -1;
    }
    int found = -1;
    // Entries whose names are not numbers give 0 from atoi and are skipped.
    while (dirent* entry = readdir(proc)) {
        int pid = std::atoi(entry->d_name);
        if (pid <= 0) {
            continue;
        }
        std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
        std::string stat;
        std::getline(in, stat);
        // The command name inside the parentheses may hold spaces or ')', so the state and parent
        // pid are read after the last ')'.
        size_t close = stat.rfind(')');
        if (close == std::string::npos) {
            continue;
        }
        std::istringstream rest(stat.substr(close + 1));
        std::string state;
        int parent = 0;
        rest >> state >> parent;
        // The first child of the pane's shell named cestovo wins, in readdir order; -1 if none is
        // found.
        if (parent == pane && commandOf(pid) == "cestovo") {
            found = pid;
            break;
        }
    }
    closedir(proc);
    return found;
}

std::string terminalModes(const TmuxSession& session) {
    // Four flags concatenated in a fixed order, one character each, as terminalModes's header
    // describes.
    return session.format("#{mouse_sgr_flag}#{mouse_button_flag}#{alternate_on}#{cursor_flag}");
}

std::string captureStyled(const TmuxSession& session) {
    return session.tmux({"capture-pane", "-p", "-e"});
}

bool fieldFocused(const std::string& styledScreen, std::string_view label, bool inPlace) {
    // Each line as its characters and whether each is drawn reversed; the styles run on from one
    // line to the next as capture-pane writes them.
    struct Cell {
        std::string text;
        bool reversed;
    };
    // Starts with one line, so text before any newline has a line to go into.
    std::vector<std::vector<Cell>> lines(1);
    bool reversed = false;
    for (size_t i = 0; i < styledScreen.size();) {
        char c = styledScreen[i];
        if (c == '\x1b' && i + 1 < styledScreen.size() && styledScreen[i + 1] == '[') {
            // A CSI sequence runs to the first final letter in this set. With no final letter,
            // parsing stops and the rest of the capture is ignored.
            size_t end = styledScreen.find_first_of("ABCDEFGHJKSTfmhlnsu", i + 2);
            if (end == std::string::npos) {
                break;
            }
            if (styledScreen[end] == 'm') {
                // Within SGR parameters, an empty one, 0 or 27 clears reverse, 7 sets it, and any
                // other leaves it as it was.
                for (const std::string& p : split(styledScreen.substr(i + 2, end - i - 2), ';')) {
                    if (p.empty() || p == "0" || p == "27") {
                        reversed = false;
                    } else if (p == "7") {
                        reversed = true;
                    }
                }
            }
            i = end + 1;
            continue;
        }
        if (c == '\n') {
            lines.emplace_back();
            ++i;
            continue;
        }
        // Continuation bytes (10xxxxxx) join their lead byte, so each cell holds one code point.
        size_t length = 1;
        while (i + length < styledScreen.size() &&
               (static_cast<unsigned char>(styledScreen[i + length]) & 0xC0) == 0x80) {
            ++length;
        }
        lines.back().push_back(Cell{styledScreen.substr(i, length), reversed});
        i += length;
    }
    auto plain = [](const std::vector<Cell>& line) {
        std::string text;
        for (const Cell& cell : line) {
            text += cell.text;
        }
        return text;
    };
    // The form in place (not sliding in): its bar, and the label at the start of its line.
    if (!plain(lines.front()).starts_with("[Save]")) {
        return false;
    }
    // With inPlace, the label must open the line right after one blank; otherwise it may appear
    // anywhere in the line, as it does while the form slides in.
    const std::string wanted = " " + std::string(label);
    for (const std::vector<Cell>& line : lines) {
        std::string text = plain(line);
        if (inPlace ? !text.starts_with(wanted) : text.find(wanted) == std::string::npos) {
            continue;
        }
        // The cell where the label starts (the label is ASCII, the cells before it may not be).
        size_t first = 0;
        // The byte offset of the label's first occurrence is turned into a cell index by adding up
        // the cells' bytes until the prefix reaches that offset.
        for (std::string prefix; first < line.size(); ++first) {
            if (text.compare(prefix.size(), wanted.size(), wanted) == 0) {
                break;
            }
            prefix += line[first].text;
        }
        // The label is ASCII, so each of its bytes is one cell, and `after` is the first cell past
        // it.
        size_t after = first + wanted.size();
        for (size_t i = first; i < line.size(); ++i) {
            if (i < after && line[i].reversed) {
                return false;  // the whole row is highlighted, not a field's cursor
            }
            if (i >= after && line[i].reversed) {
                return true;
            }
        }
        // Only the first line holding the label is judged.
        return false;
    }
    return false;
}

bool waitForFocus(const TmuxSession& session, std::string_view label, double seconds,
                  std::string* last, bool inPlace) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        std::string styled = captureStyled(session);
        bool focused = fieldFocused(styled, label, inPlace);
        // The deadline is checked after a capture, so at least one attempt is made. On success or
        // timeout the plain capture goes to `last`.
        if (focused || std::chrono::steady_clock::now() > deadline) {
            if (last != nullptr) {
                *last = session.capture();
            }
            return focused;
        }
        poll(nullptr, 0, 15);
    }
}

bool waitForListScreen(const TmuxSession& session, double seconds, ShownList* shown,
                       std::string* last) {
    return session.waitUntil(
        [&](const std::string& screen) {
            std::optional<ShownList> list = parseListScreen(screen);
            // Copies the list from the matching screen, so the caller sees exactly the screen that
            // ended the wait.
            if (list && shown != nullptr) {
                *shown = *list;
            }
            return list.has_value();
        },
        seconds, last);
}

bool waitForEntries(const TmuxSession& session, const std::vector<Entry>& entries, double seconds,
                    std::string* last) {
    return session.waitUntil(
        [&](const std::string& screen) {
            std::optional<ShownList> list = parseListScreen(screen);
            // Comparing entries ignores running numbers, totals and delete controls. A row being
            // carried never matches.
            return list && !list->carrying && list->entries() == entries;
        },
        seconds, last);
}

bool fillNewEntry(TmuxSession& session, std::string_view name, std::string_view price,
                  std::string_view quantity, std::string* last) {
    // Each key is followed by a wait of up to 10 seconds for the next field's focus. Only then is
    // text typed, so it reaches the intended field.
    session.sendKeys({"a"});
    if (!waitForFocus(session, "Name:", 10, last)) {
        return false;
    }
    if (!name.empty()) {
        session.sendText(name);
    }
    session.sendKeys({"Tab"});
    if (!waitForFocus(session, "Price:", 10, last)) {
        return false;
    }
    if (!price.empty()) {
        session.sendText(price);
    }
    session.sendKeys({"Tab"});
    if (!waitForFocus(session, "Quantity:", 10, last)) {
        return false;
    }
    if (!quantity.empty()) {
        session.sendText(quantity);
    }
    return true;
}

void pasteLarge(TmuxSession& session, const std::string& text, const std::string& scratchFolder) {
    std::string file = scratchFolder + "/paste.bin";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << text;
    }
    session.tmux({"load-buffer", "-b", "large", file});
    // In tmux, -p pastes as a bracketed paste, -r keeps line feeds instead of turning them into
    // carriage returns, and -d deletes the buffer afterwards.
    session.tmux({"paste-buffer", "-p", "-r", "-d", "-b", "large"});
    std::filesystem::remove(file);
}

std::string mousePress(int column, int row) {
    // Button 0 is the left button. A press ends in 'M', and mouseRelease ends the same report in
    // 'm'.
    return "\x1b[<0;" + std::to_string(column) + ";" + std::to_string(row) + "M";
}

std::string mouseRelease(int column, int row) {
    return "\x1b[<0;" + std::to_string(column) + ";" + std::to_string(row) + "m";
}

int displayWidth(std::string_view utf8) {
    int width = 0;
    size_t i = 0;
    while (i < utf8.size()) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        char32_t cp = c;
        size_t length = 1;
        // The lead byte gives the sequence length. Continuation bytes are not checked, and a
        // sequence cut short at the end decodes from the bytes that exist. A stray continuation
        // byte counts as one narrow character.
        if (c >= 0xF0) {
            cp = c & 0x07;
            length = 4;
        } else if (c >= 0xE0) {
            cp = c & 0x0F;
            length = 3;
        } else if (c >= 0xC0) {
            cp = c & 0x1F;
            length = 2;
        }
        for (size_t k = 1; k < length && i + k < utf8.size(); ++k) {
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        }
        i += length;
        // For example, "日本" is two code points in 0x2E80–0xA4CF, giving width 4.
        bool wide = (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF) ||
                    (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) ||
                    (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
                    (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x1F300 && cp <= 0x1F64F) ||
                    (cp >= 0x1F900 && cp <= 0x1F9FF) || (cp >= 0x20000 && cp <= 0x3FFFD);
        // Only U+0300–U+036F count as zero width, so "e" followed by U+0301 has width 1.
        bool combining = cp >= 0x0300 && cp <= 0x036F;
        width += wide ? 2 : (combining ? 0 : 1);
    }
    return width;
}

std::string lineOf(const std::string& screen, size_t index) {
    // Splits the whole screen on each call; an index past the end gives "".
    std::vector<std::string> lines = split(screen, '\n');
    return index < lines.size() ? lines[index] : std::string();
}

std::string cestovoBinary() {
    // The binary's path comes from the CESTOVO_BINARY macro.
    return CESTOVO_BINARY;
}

bool localeAvailable(std::string_view name) {
    // Case and '-' are ignored, so "C.UTF-8" matches the "C.utf8" that `locale -a` lists.
    auto normal = [](std::string_view s) {
        std::string out;
        for (char c : s) {
            if (c != '-') {
                out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            }
        }
        return out;
    };
    FILE* pipe = popen("locale -a 2>/dev/null", "r");
    if (pipe == nullptr) {
        return false;
    }
    char buffer[256];
    bool found = false;
    // Reads every line even after a match, so the pipe is drained before pclose. Failing to start
    // `locale` gives false.
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        std::string line = buffer;
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
            line.pop_back();
        }
        found = found || normal(line) == normal(name);
    }
    pclose(pipe);
    return found;
}

}  // namespace e2e
