/*
 * Checks how the terminal launcher handles arguments, what its help text says, which data and log
 * paths it resolves, that it is registered in the UI launcher table, how it checks the terminal
 * and how it creates a screen. Argument parsing is tested in-process through a wrapper that
 * captures both output streams. Checks that depend on the real standard streams run in a forked
 * child whose descriptors are replaced by /dev/null, pipes or a pseudo-terminal. An environment
 * guard restores every variable a test changes, so one test's settings never reach the next.
 */
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <sstream>

#include "Platform/Foundation/FileSystem.h"
#include "Platform/Foundation/NSLog.h"
#include "Platform/Foundation/NSUserDefaults.h"
#include "Platform/Terminal/TerminalLauncher.h"
#include "PtySupport.h"
#include "tests/Support/Support.h"

namespace {

// Result of one in-process prepare call: an empty status is what prepare gives back when it asks
// for no exit, as in the first table row with no arguments on a terminal.
struct Outcome {
    std::optional<int> status;
    std::string out;
    std::string err;
};

// Builds a C-style argv whose pointers point into the local copy of args, which lives until the
// function returns, and ends it with the customary null entry. The count passed along includes the
// program name but not that null.
Outcome prepare(std::vector<std::string> args, bool interactive) {
    // Fills argv[0], so the test arguments sit where a real command line puts them.
    args.insert(args.begin(), "cestovo");
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    std::ostringstream out, err;
    Outcome o;
    o.status = TerminalLauncher::prepare(static_cast<int>(args.size()), argv.data(), out, err,
                                         interactive);
    o.out = out.str();
    o.err = err.str();
    return o;
}

// Each row gives the arguments, whether a terminal is present, the expected status, text that
// stdout must contain and the exact stderr.
TEST(TerminalLauncher, OptionsAndTheirExitStatus) {
    struct Case {
        std::vector<std::string> args;
        bool interactive;
        std::optional<int> status;
        std::string outHas;
        std::string errIs;
    };
    // Options are handled before the terminal check: --version and --help succeed without a tty.
    // When both are given, help wins. An unknown option fails with 2 even after --help, so every
    // argument is checked before anything is printed. "--version=2" and an empty argument count as
    // an unknown option and an unexpected argument respectively.
    const Case table[] = {
        {{}, true, std::nullopt, "", ""},
        {{}, false, 2, "", "cestovo: needs an interactive terminal\n"},
        {{"--version"}, false, 0, "cestovo " CESTOVO_PROJECT_VERSION "\n", ""},
        {{"-V"}, true, 0, "cestovo " CESTOVO_PROJECT_VERSION "\n", ""},
        {{"--help"}, false, 0, "Usage: cestovo", ""},
        {{"-h"}, true, 0, "Usage: cestovo", ""},
        {{"--help", "--version"}, true, 0, "Usage: cestovo", ""},
        {{"--frobnicate"},
         true,
         2,
         "",
         "cestovo: unknown option '--frobnicate'\nTry 'cestovo --help'.\n"},
        {{"--help", "--frobnicate"},
         true,
         2,
         "",
         "cestovo: unknown option '--frobnicate'\nTry 'cestovo --help'.\n"},
        {{"list.txt"},
         true,
         2,
         "",
         "cestovo: unexpected argument 'list.txt'\nTry 'cestovo --help'.\n"},
        {{"--version=2"},
         true,
         2,
         "",
         "cestovo: unknown option '--version=2'\nTry 'cestovo --help'.\n"},
        {{""}, true, 2, "", "cestovo: unexpected argument ''\nTry 'cestovo --help'.\n"},
    };
    for (const Case& c : table) {
        std::string what = ::testing::PrintToString(c.args) + (c.interactive ? " tty" : " no tty");
        Outcome o = prepare(c.args, c.interactive);
        EXPECT_EQ(o.status, c.status) << what;
        // An empty outHas means stdout must be exactly empty rather than merely containing
        // something.
        if (c.outHas.empty()) {
            EXPECT_EQ(o.out, "") << what;
        } else {
            EXPECT_NE(o.out.find(c.outHas), std::string::npos) << what << ": " << o.out;
        }
        EXPECT_EQ(o.err, c.errIs) << what;
    }
    // The table only searches for the version text, so the exact version line is checked here as
    // well.
    EXPECT_EQ(prepare({"--version"}, true).out, "cestovo " CESTOVO_PROJECT_VERSION "\n");
}

// Records each named variable at construction and puts it back at destruction. The optional tells
// an unset variable, which is unset again, from an empty one, which is set back to empty.
class EnvironmentGuard {
  public:
    explicit EnvironmentGuard(std::vector<std::string> names) : names_(std::move(names)) {
        for (const std::string& n : names_) {
            const char* v = std::getenv(n.c_str());
            // The value is copied at once because the string getenv returns may be overwritten by
            // later setenv calls.
            saved_.push_back(v ? std::optional<std::string>(v) : std::nullopt);
        }
    }
    ~EnvironmentGuard() {
        for (size_t i = 0; i < names_.size(); ++i) {
            if (saved_[i]) {
                setenv(names_[i].c_str(), saved_[i]->c_str(), 1);
            } else {
                unsetenv(names_[i].c_str());
            }
        }
    }

  private:
    std::vector<std::string> names_;
    std::vector<std::optional<std::string>> saved_;
};

TEST(TerminalLauncher, HelpTellsTheKeysAndWhereTheFilesAre) {
    EnvironmentGuard guard({"XDG_DATA_HOME", "XDG_STATE_HOME", "HOME"});
    // Absolute XDG values, so the resolved paths that the help prints can be predicted exactly.
    setenv("XDG_DATA_HOME", "/srv/data", 1);
    setenv("XDG_STATE_HOME", "/srv/state", 1);
    std::string help = prepare({"--help"}, false).out;
    for (const char* expected :
         {"shopping list", "Ctrl-C, Ctrl-Q", "Up/Down, k/j", "PgUp/PgDn, Home/End", "Enter, Space",
          "a, +", "d, Delete", "m ", "Tab, Down", "Shift-Tab, Up", "F2 or Alt-.", "F3 or Alt-9",
          "Ctrl-S", "Esc", "F1 or ?", "${XDG_DATA_HOME:-$HOME/.local/share}/cestovo/defaults.json",
          "/srv/data/cestovo/defaults.json",
          "${XDG_STATE_HOME:-$HOME/.local/state}/cestovo/cestovo.log",
          "/srv/state/cestovo/cestovo.log"}) {
        EXPECT_NE(help.find(expected), std::string::npos) << "missing: " << expected;
    }

    // Unset, empty or relative values fall back to the home folder.
    setenv("HOME", "/home/someone", 1);
    unsetenv("XDG_DATA_HOME");
    // A relative XDG_STATE_HOME is ignored in the same way as an unset one, giving
    // $HOME/.local/state.
    setenv("XDG_STATE_HOME", "relative/state", 1);
    EXPECT_EQ(TerminalLauncher::storePath(), "/home/someone/.local/share/cestovo/defaults.json");
    EXPECT_EQ(TerminalLauncher::logPath(), "/home/someone/.local/state/cestovo/cestovo.log");
    // An empty value behaves like an unset one.
    setenv("XDG_DATA_HOME", "", 1);
    EXPECT_EQ(TerminalLauncher::storePath(), "/home/someone/.local/share/cestovo/defaults.json");
}

// With HOME unset or relative, the expected paths come from the current user's passwd entry
// instead.
TEST(TerminalLauncher, HelpNamesThePathsTheProgramUsesEvenWithoutHome) {
    EnvironmentGuard guard({"XDG_DATA_HOME", "XDG_STATE_HOME", "HOME"});
    passwd* entry = getpwuid(getuid());
    ASSERT_NE(entry, nullptr);
    std::string home = entry->pw_dir;
    // Adds a trailing slash only when it is missing, so "/root" becomes "/root/" and the suffixes
    // below join cleanly.
    if (!home.ends_with("/")) {
        home += "/";
    }
    struct Case {
        const char* what;
        std::optional<std::string> homeVariable;
        std::optional<std::string> dataHome;
        std::optional<std::string> stateHome;
        std::string store;
        std::string log;
    };
    // A relative HOME ("somewhere") is rejected just like an unset one. Absolute XDG values are
    // used even when HOME is unset.
    const Case cases[] = {
        {"HOME unset", std::nullopt, std::nullopt, std::nullopt,
         home + ".local/share/cestovo/defaults.json", home + ".local/state/cestovo/cestovo.log"},
        {"HOME relative", "somewhere", "", "relative", home + ".local/share/cestovo/defaults.json",
         home + ".local/state/cestovo/cestovo.log"},
        {"XDG set, HOME unset", std::nullopt, "/srv/d", "/srv/s", "/srv/d/cestovo/defaults.json",
         "/srv/s/cestovo/cestovo.log"},
    };
    auto put = [](const char* name, const std::optional<std::string>& value) {
        if (value) {
            setenv(name, value->c_str(), 1);
        } else {
            unsetenv(name);
        }
    };
    for (const Case& c : cases) {
        put("HOME", c.homeVariable);
        put("XDG_DATA_HOME", c.dataHome);
        put("XDG_STATE_HOME", c.stateHome);
        std::string help = prepare({"--help"}, false).out;
        // The help prints each resolved path after "here: " and ends it with a newline.
        EXPECT_NE(help.find("here: " + c.store + "\n"), std::string::npos) << c.what << help;
        EXPECT_NE(help.find("here: " + c.log + "\n"), std::string::npos) << c.what << help;
        // The help also names a defaults.json in the folder of the log path, followed by a period.
        EXPECT_NE(help.find("here: " + FileSystem::parentOf(c.log) + "/defaults.json."),
                  std::string::npos)
            << c.what << help;
        // Every path is spelled out in full, never with the "~/" shorthand.
        EXPECT_EQ(help.find("~/"), std::string::npos) << c.what;
        // The very paths that the store and the log open.
        EXPECT_EQ(NSUserDefaults::storePath(), c.store) << c.what;
        EXPECT_EQ(NSLogPath(), c.log) << c.what;
    }
}

// Runs `body` in a child with the given standard input and output (-1: a pipe), and collects
// what it printed and its exit status.
struct ChildResult {
    int status = -1;
    std::string out;
    std::string err;
};

// Forks. The child points stdin at stdinFd, stdout at stdoutFd or a pipe, and stderr always at a
// pipe, then runs body. The parent reads both pipes together within a deadline, then reaps the
// child.
ChildResult runChild(int stdinFd, int stdoutFd, const std::function<int()>& body) {
    int outPipe[2], errPipe[2];
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0) {
        // If a pipe cannot be created, the default result with status -1 is returned.
        return {};
    }
    pid_t child = fork();
    if (child == 0) {
        dup2(stdinFd, STDIN_FILENO);
        dup2(stdoutFd >= 0 ? stdoutFd : outPipe[1], STDOUT_FILENO);
        dup2(errPipe[1], STDERR_FILENO);
        close(outPipe[0]);
        close(errPipe[0]);
        int status = body();
        // _exit skips the normal exit flushing, so C stdio and the C++ streams are flushed by
        // hand, or buffered output would be lost.
        std::fflush(nullptr);
        std::cout.flush();
        std::cerr.flush();
        _exit(status);
    }
    // The parent closes its write ends. Otherwise the reads would never see end of file, because
    // the parent would still hold a writer.
    close(outPipe[1]);
    close(errPipe[1]);
    ChildResult result;
    bool complete = false;
    std::vector<std::string> texts =
        support::readAllWithin({outPipe[0], errPipe[0]}, support::kUsualDeadline, &complete);
    result.out = texts[0];
    result.err = texts[1];
    close(outPipe[0]);
    close(errPipe[0]);
    // A child that hangs is killed at the deadline and shows as status -1.
    const std::optional<int> status = support::waitForChild(
        child, complete ? support::kUsualDeadline : std::chrono::milliseconds(0),
        "the launcher's child");
    if (status) {
        // A child killed by a signal reports 128 plus the signal number, for example 137 for
        // SIGKILL (9).
        result.status = WIFEXITED(*status) ? WEXITSTATUS(*status) : 128 + WTERMSIG(*status);
    }
    return result;
}

// Exit status standing for "prepare asked for no exit". It is kept apart from the 0 and 2 that
// prepare itself returns.
constexpr int kGoesOn = 100;

// Calls prepare through the registered launcher table rather than directly. It returns 99 when
// that hook is missing, a value that no case expects.
int runRegisteredPrepare(std::vector<std::string> args) {
    const UIPlatformLauncher* launcher = UIGetPlatformLauncher();
    if (launcher == nullptr || !launcher->prepare) {
        return 99;
    }
    args.insert(args.begin(), "cestovo");
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    // An empty optional cannot be an exit status, so it becomes kGoesOn.
    return launcher->prepare(static_cast<int>(args.size()), argv.data()).value_or(kGoesOn);
}

// The test registers nothing itself, so a non-null table with both hooks shows that linking the
// library registered them.
TEST(TerminalLauncher, IsRegisteredWithUIKitByLinkingTheLibrary) {
    const UIPlatformLauncher* launcher = UIGetPlatformLauncher();
    ASSERT_NE(launcher, nullptr);
    EXPECT_TRUE(launcher->prepare);
    EXPECT_TRUE(launcher->makeScreen);
}

// Unlike the in-process prepare, which is given an interactive flag, the registered hook inspects
// the real standard streams and TERM. Each case therefore runs in a child with the chosen
// descriptors.
TEST(TerminalLauncher, RegisteredPrepareChecksTheRealTerminal) {
    EnvironmentGuard guard({"TERM"});
    // /dev/null is a file that is not a terminal, while the pty's slave side is one.
    int devnull = open("/dev/null", O_RDWR);
    ASSERT_GE(devnull, 0);
    ptysupport::Pty pty(80, 24);

    struct Case {
        const char* what;
        int in;
        int out;
        const char* term;
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    // Both input and output must be terminals. --help is answered before that check. TERM must be
    // set, must be known, and must describe a terminal that can move its cursor.
    const Case table[] = {
        {"no terminal at all",
         devnull,
         -1,
         "xterm",
         {},
         2,
         "cestovo: needs an interactive terminal\n"},
        {"input is not a terminal",
         devnull,
         pty.slave(),
         "xterm",
         {},
         2,
         "cestovo: needs an interactive terminal\n"},
        {"output is not a terminal",
         pty.slave(),
         -1,
         "xterm",
         {},
         2,
         "cestovo: needs an interactive terminal\n"},
        {"help needs no terminal", devnull, -1, "xterm", {"--help"}, 0, ""},
        {"a usable terminal", pty.slave(), pty.slave(), "xterm-256color", {}, kGoesOn, ""},
        {"a terminal that cannot move its cursor",
         pty.slave(),
         pty.slave(),
         "dumb",
         {},
         2,
         "cestovo: the terminal type \"dumb\" cannot move its cursor\n"},
        {"an unknown terminal type",
         pty.slave(),
         pty.slave(),
         "no-such-term",
         {},
         2,
         "cestovo: unknown terminal type \"no-such-term\"\n"},
        {"no TERM", pty.slave(), pty.slave(), "", {}, 2, "cestovo: TERM is not set\n"},
    };
    for (const Case& c : table) {
        // TERM is set in the parent before the fork, so the child inherits it. The empty string is
        // the "no TERM" case.
        setenv("TERM", c.term, 1);
        ChildResult r = runChild(c.in, c.out, [&] { return runRegisteredPrepare(c.args); });
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
        if (c.args == std::vector<std::string>{"--help"}) {
            EXPECT_NE(r.out.find("Usage: cestovo"), std::string::npos) << c.what;
        }
    }
    close(devnull);
}

// What `--print` fits its text to: the width of the terminal that standard output is, and none
// for a pipe.
TEST(TerminalLauncher, StandardOutputColumnsAreTheTerminalsWidthOrNoneForAPipe) {
    // An unusual width of 57, so a matching result cannot come from a common default.
    ptysupport::Pty pty(57, 9);
    int devnull = open("/dev/null", O_RDWR);
    ASSERT_GE(devnull, 0);
    // Passing -1 makes stdout a pipe, which must report 0 columns.
    for (const auto& [out, columns] : {std::pair{pty.slave(), "57"}, std::pair{-1, "0"}}) {
        ChildResult r = runChild(devnull, out, [] {
            // The answer goes to stderr because stdout is the stream being measured.
            std::fprintf(stderr, "%d", UIStandardOutputColumns());
            return 0;
        });
        EXPECT_EQ(r.err, columns);
    }
    close(devnull);
}

// The screen takes its size from the pty, which is 61x17 here. The child exits with 3 when
// makeScreen gives nothing.
TEST(TerminalLauncher, MakeScreenDrawsOnStandardOutput) {
    EnvironmentGuard guard({"TERM"});
    setenv("TERM", "xterm-256color", 1);
    ptysupport::Pty pty(61, 17);
    ChildResult r = runChild(pty.slave(), pty.slave(), [] {
        auto screen = UIGetPlatformLauncher()->makeScreen();
        if (!screen) {
            return 3;
        }
        std::fprintf(stderr, "%dx%d", screen->width(), screen->height());
        screen->stop();
        return 0;
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "61x17");
}

}  // namespace
