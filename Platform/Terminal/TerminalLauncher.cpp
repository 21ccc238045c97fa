/*
 * Decides, before the application starts, whether the `cestovo` command ends early or goes on to a
 * terminal screen. The static registrar hands launcher() to UISetPlatformLauncher during static
 * initialisation. When UIKit later calls launcher().prepare, it first reads the command line
 * through prepare(), then checks the terminal type with terminalProblem(). It returns a status to
 * end with that status. It returns nothing to go on, after which makeScreen opens the screen.
 * Help, version and the application's own options are handled before the terminal check, so they
 * work without a usable TERM.
 */
#include "Platform/Terminal/TerminalLauncher.h"

#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <iostream>
#include <string_view>

#include "Platform/Foundation/FileSystem.h"
#include "Platform/Foundation/NSUserDefaults.h"
#include "Platform/Terminal/TerminalScreen.h"
#include "Platform/UIKit/UIKeyCommand.h"

#define NCURSES_NOMACROS 1
#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>
#include <term.h>

#ifndef CESTOVO_VERSION
// Used only when the build defines no version of its own.
#define CESTOVO_VERSION "1.0.0"
#endif

namespace {

// A path for --help; without a home folder the program has no place for the file either.
std::string shownPath(const std::string& path) {
    return path.empty() ? "(none: no home folder is known, so nothing is kept)" : path;
}

// Why the terminal named by TERM cannot show Cestovo, or nothing when it can.
std::optional<std::string> terminalProblem() {
    const char* term = std::getenv("TERM");
    if (term == nullptr || term[0] == '\0') {
        return "TERM is not set";
    }
    int status = 0;
    // setupterm replaces cur_term, so the one set before is kept here and put back on both paths.
    TERMINAL* current = cur_term;
    if (setupterm(nullptr, STDOUT_FILENO, &status) != OK) {
        set_curterm(current);
        return std::string("unknown terminal type \"") + term + "\"";
    }
    const char* move = tigetstr(const_cast<char*>("cup"));
    // tigetstr gives null for an absent capability and (char*)-1 for a name that is not a string
    // capability; either means no cursor addressing.
    bool canMove = move != nullptr && move != reinterpret_cast<char*>(-1);
    // The description loaded only for this check is deleted, so the check leaves the library as it
    // found it.
    del_curterm(cur_term);
    set_curterm(current);
    if (!canMove) {
        return std::string("the terminal type \"") + term + "\" cannot move its cursor";
    }
    return std::nullopt;
}

// Each action adds an alternative inside the usage bracket; an action with usage "--x=FILE" adds "
// | --x=FILE".
std::string commandLineUsage() {
    std::string usage;
    for (const UICommandLineAction& action : UICommandLineActions()) {
        usage += " | " + action.usage;
    }
    return usage;
}

// The application's own options, each with its sentence wrapped under it.
std::string commandLineOptions() {
    if (UICommandLineActions().empty()) {
        return {};
    }
    std::string text = "Options\n";
    for (const UICommandLineAction& action : UICommandLineActions()) {
        text += "  " + action.usage + "\n";
        std::string line = "   ";
        std::string_view words = action.does;
        while (!words.empty()) {
            const std::size_t space = words.find(' ');
            const std::string_view word = words.substr(0, space);
            // A line holds words after a three-space indent and breaks before a word that would
            // pass 79 characters. `line.size() > 3` means the line already has a word, so a word
            // too long for any line still goes on a line of its own rather than looping.
            if (line.size() + 1 + word.size() > 79 && line.size() > 3) {
                text += line + "\n";
                line = "   ";
            }
            line += ' ';
            line += word;
            // The last word has no space after it; npos ends the loop.
            words = space == std::string_view::npos ? std::string_view() : words.substr(space + 1);
        }
        text += line + "\n";
    }
    return text + "\n";
}

struct TerminalLauncherRegistrar {
    TerminalLauncherRegistrar() { UISetPlatformLauncher(TerminalLauncher::launcher()); }
};
// Built during static initialisation, so linking this file is enough to register the launcher.
const TerminalLauncherRegistrar registrar;

}  // namespace

std::string TerminalLauncher::storePath() {
    return FileSystem::storePath();
}

std::string TerminalLauncher::logPath() {
    return FileSystem::logPath();
}

std::string TerminalLauncher::versionText() {
    return std::string("cestovo ") + CESTOVO_VERSION + "\n";
}

std::string TerminalLauncher::helpText() {
    std::string text =
        "Usage: cestovo [--help | --version" + commandLineUsage() +
        "]\n"
        "\n"
        "Cestovo keeps one shopping list in the terminal: each product with its name, quantity\n"
        "and unit price, ticked off as it is bought, with the overall cost and the share bought.\n"
        "Every change is stored at once. The mouse works too: a click taps what is under it,\n"
        "dragging a row by its reorder control moves it, the wheel scrolls.\n"
        "\n"
        "Keys (the bottom line shows those of the current screen; F1 or ? shows them all)\n" +
        UIKeyTable::helpText() + "\n" + commandLineOptions() +
        "Files\n"
        "  The list is stored in ${XDG_DATA_HOME:-$HOME/.local/share}/cestovo/defaults.json\n"
        "    here: " +
        shownPath(storePath()) +
        "\n"
        "  The log is ${XDG_STATE_HOME:-$HOME/.local/state}/cestovo/cestovo.log\n"
        "    here: " +
        shownPath(logPath()) +
        "\n"
        "  The lock that keeps a second Cestovo off the list is beside the log\n"
        "    here: " +
        shownPath(NSUserDefaults::lockPath(storePath())) +
        "\n"
        "\n"
        "Environment\n"
        "  NO_COLOR=1              draw without colours\n"
        "  CESTOVO_ADS=off|FILE    no ads, or the house ads of FILE, one a line\n";
    return text;
}

std::optional<int> TerminalLauncher::prepare(int argc, char** argv, std::ostream& out,
                                             std::ostream& err, bool interactive) {
    bool help = false;
    bool version = false;
    const UICommandLineAction* action = nullptr;
    std::string_view actionValue;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i] != nullptr ? argv[i] : "";
        const UICommandLineAction* named = nullptr;
        for (const UICommandLineAction& candidate : UICommandLineActions()) {
            const std::string option = "--" + candidate.option;
            // When arg starts with option but differs from it, it is longer, so arg[option.size()]
            // is in range. If several candidates match, the last one wins.
            if (arg == option || (arg.starts_with(option) && arg[option.size()] == '=')) {
                named = &candidate;
                // The value after '=', or empty for the bare form: with option "--x", "--x=a"
                // gives substr(4) = "a", and "--x" gives substr(3) = "".
                actionValue = arg.substr(std::min(arg.size(), option.size() + 1));
            }
        }
        // Help is tested first, so it wins over version and over any action, whatever their order.
        // A later action option replaces an earlier one.
        if (arg == "--help" || arg == "-h") {
            help = true;
        } else if (arg == "--version" || arg == "-V") {
            version = true;
        } else if (named != nullptr) {
            action = named;
        } else {
            err << "cestovo: " << (arg.starts_with("-") ? "unknown option" : "unexpected argument")
                << " '" << arg << "'\n"
                << "Try 'cestovo --help'.\n";
            return 2;
        }
    }
    if (help) {
        out << helpText();
        out.flush();
        // 1 when the text could not be written, for example to a closed pipe.
        return out ? 0 : 1;
    }
    if (version) {
        out << versionText();
        out.flush();
        return out ? 0 : 1;
    }
    // Options of the application's own run without a terminal and before the store is locked.
    if (action != nullptr) {
        return action->run(actionValue, out, err);
    }
    if (!interactive) {
        err << "cestovo: needs an interactive terminal\n";
        return 2;
    }
    return std::nullopt;
}

std::unique_ptr<UIScreenBackend> TerminalLauncher::makeScreen() {
    std::string error;
    auto screen = TerminalScreen::open(TerminalScreen::Options{}, &error);
    if (!screen) {
        std::cerr << "cestovo: " << error << "\n";
        // The screen cannot be returned, so the process ends here with the message.
        std::exit(2);
    }
    return screen;
}

UIPlatformLauncher TerminalLauncher::launcher() {
    UIPlatformLauncher launcher;
    launcher.prepare = [](int argc, char** argv) -> std::optional<int> {
        // Only the character type follows the environment, so wide characters decode while number
        // formatting stays untouched.
        std::setlocale(LC_CTYPE, "");
        bool interactive = isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
        if (auto status = prepare(argc, argv, std::cout, std::cerr, interactive)) {
            return status;
        }
        // Runs only after prepare let the application go on, so options never need a known
        // terminal.
        if (auto problem = terminalProblem()) {
            std::cerr << "cestovo: " << *problem << "\n";
            return 2;
        }
        return std::nullopt;
    };
    launcher.makeScreen = &TerminalLauncher::makeScreen;
    return launcher;
}
