// The tmux helper against trivial commands, and the terminal back end in a real terminal
// emulator through the small probe program (TERMINAL_PROBE is its path).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

#include "TmuxSession.h"
#include "tests/Support/MissingTool.h"

namespace {

// Tests from this fixture go through MISSING_TOOL when available() fails, that is when `tmux -V`
// cannot be spawned or exits non-zero.
class TmuxTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!TmuxSession::available()) {
            MISSING_TOOL("tmux is not installed");
        }
    }
};

// The probe runs inside a shell that compares the terminal's modes before and after it, and
// says how it ended.
std::vector<std::string> probeCommand() {
    // The probe's path arrives as $0. `stty -g` saves the terminal modes before and after it, so
    // the final line reads, for example, status=0 modes=same. $? is 128 plus the signal's number
    // when a signal ends the probe, and the trailing sleep keeps the shell and that line alive.
    return {"sh", "-c",
            "before=$(stty -g); \"$0\"; status=$?; "
            "if [ \"$before\" = \"$(stty -g)\" ]; then r=same; else r=changed; fi; "
            "echo \"status=$status modes=$r\"; exec sleep 60",
            TERMINAL_PROBE};
}

TmuxSession::Options probeOptions(int width = 60, int height = 15) {
    TmuxSession::Options options;
    options.width = width;
    options.height = height;
    // A UTF-8 locale inside the pane; the key test sends a two-byte character as text and expects
    // the same bytes back.
    options.environment = {{"LC_ALL", "C.UTF-8"}};
    return options;
}

TEST_F(TmuxTest, RunsACommandWithSizeAndEnvironmentAndReadsItsPane) {
    TmuxSession::Options options;
    options.width = 50;
    options.height = 12;
    // The apostrophe exercises the constructor's shell quoting of environment values.
    options.environment = {{"PROBE_WORD", "it's here"}};
    TmuxSession session({"sh", "-c",
                         "echo \"size $(stty size) term $TERM word $PROBE_WORD\"; read line; "
                         "echo \"got:$line\"; exit 7"},
                        options);
    std::string screen;
    // stty size prints rows then columns, so 50 wide by 12 high shows as 12 50.
    EXPECT_TRUE(session.waitFor("size 12 50 term tmux-256color word it's here", 10, &screen))
        << screen;
    session.sendText("hello 'world'");
    session.sendKeys({"Enter"});
    EXPECT_TRUE(session.waitFor("got:hello 'world'", 10, &screen)) << screen;
    // The pane stays after `exit 7`, and waitForExit reads the 7 from it.
    EXPECT_EQ(session.waitForExit(), 7);
}

// However the command ends, and however late the server learns of it, the status is the
// command's own: a pane can be dead before its status is known.
TEST_F(TmuxTest, TellsHowTheCommandEnded) {
    struct Ending {
        const char* command;
        int status;
    };
    // Signals come back as 128 plus their number: SIGKILL gives 137, SIGTERM 143.
    const Ending endings[] = {
        {"exit 7", 7},
        {"exit 0", 0},
        {"echo bye; exit 255", 255},
        {"kill -KILL $$", 128 + SIGKILL},
        {"kill -TERM $$", 128 + SIGTERM},
    };
    for (const Ending& ending : endings) {
        TmuxSession session({"sh", "-c", ending.command}, TmuxSession::Options{});
        EXPECT_EQ(session.waitForExit(), ending.status) << ending.command;
    }
    TmuxSession running({"sleep", "60"}, TmuxSession::Options{});
    // A command still running after 0.3 s gives nothing rather than a status.
    EXPECT_EQ(running.waitForExit(0.3), std::nullopt);
}

// Where the server has not waited for the command, its status is read from the kernel: children
// of this test that it has not waited for yet stand in for the command.
TEST(TmuxSessionTest, ReadsTheStatusOfAProcessNotWaitedFor) {
    struct Child {
        const char* what;
        std::function<void()> end;
        int status;  // as waitpid gives it
    };
    // Statuses are raw wait statuses: an exit code sits in the second byte (7 << 8 is 1792), a
    // killing signal in the low bits (SIGKILL is 9).
    const Child children[] = {
        {"exit 7", [] { _exit(7); }, 7 << 8},
        {"exit 0", [] { _exit(0); }, 0},
        {"killed", [] { raise(SIGKILL); }, SIGKILL},
        // The name comes before the fields and may hold blanks and parentheses.
        {"odd name",
         [] {
             // The name holds ')' and blanks; unreapedStatus counts fields from the last ')', so
             // these must not shift them.
             prctl(PR_SET_NAME, "a) b (c 1 2");
             _exit(3);
         },
         3 << 8},
    };
    for (const Child& child : children) {
        int ready[2];
        // The child blocks on this pipe until the parent has checked it while it still runs. Exit
        // 99 means the pipe read failed, and 98 means end() returned.
        ASSERT_EQ(pipe(ready), 0);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            char go = 0;
            close(ready[1]);
            if (read(ready[0], &go, 1) != 1) {
                _exit(99);
            }
            child.end();
            _exit(98);
        }
        close(ready[0]);
        EXPECT_EQ(TmuxSession::unreapedStatus(pid, getpid()), std::nullopt)
            << child.what << ": still running";
        ASSERT_EQ(write(ready[1], "g", 1), 1);
        close(ready[1]);
        // Ended but not waited for: a zombie until waitpid, which waitid(WNOWAIT) leaves so.
        siginfo_t info{};
        ASSERT_EQ(waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT), 0);
        EXPECT_EQ(TmuxSession::unreapedStatus(pid, getpid()), child.status) << child.what;
        // The same zombie, asked for with the wrong parent: the parent field in /proc must match.
        EXPECT_EQ(TmuxSession::unreapedStatus(pid, getppid()), std::nullopt)
            << child.what << ": someone else's child";
        int status = -1;
        // waitpid reaps the zombie and must see the same status that was read from /proc; after
        // that, nothing is found.
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_EQ(status, child.status) << child.what;
        EXPECT_EQ(TmuxSession::unreapedStatus(pid, getpid()), std::nullopt)
            << child.what << ": waited for";
    }
}

TEST_F(TmuxTest, ResizesThePane) {
    TmuxSession::Options options;
    options.width = 40;
    options.height = 10;
    // The WINCH trap prints the size on each resize; the loop keeps the shell running so that it
    // can.
    TmuxSession session({"sh", "-c",
                         "trap 'echo \"now $(stty size)\"' WINCH; "
                         "echo ready; while :; do sleep 0.05; done"},
                        options);
    ASSERT_TRUE(session.waitFor("ready"));
    session.resize(70, 20);
    std::string screen;
    // 70 wide by 20 high shows as rows then columns.
    EXPECT_TRUE(session.waitFor("now 20 70", 10, &screen)) << screen;
}

TEST_F(TmuxTest, ProbeSeesKeysMousePasteAndResize) {
    TmuxSession session(probeCommand(), probeOptions());
    std::string screen;
    ASSERT_TRUE(session.waitFor("probe 60x15", 10, &screen)) << screen;
    // tmux's flags for SGR mouse reports, button-event mouse tracking and the alternate screen.
    // 111 means the probe turned all three on, and 000 after it exits means it turned them off.
    EXPECT_EQ(session.format("#{mouse_sgr_flag}#{mouse_button_flag}#{alternate_on}"), "111");

    struct Step {
        std::vector<std::string> keys;
        const char* shows;
    };
    // tmux key names on the left, the probe's label on the right; DC is tmux's name for Delete and
    // BTab for Shift-Tab.
    const Step steps[] = {
        {{"Up"}, "last key:Up"},
        {{"PageDown"}, "last key:PageDown"},
        {{"Home"}, "last key:Home"},
        {{"DC"}, "last key:Delete"},
        {{"F1"}, "last key:F1"},
        {{"F3"}, "last key:F3"},
        {{"BTab"}, "last key:Shift-Tab"},
        {{"M-."}, "last key:Alt-."},
        {{"C-s"}, "last key:Ctrl-S"},
        {{"C-q"}, "last key:Ctrl-Q"},
        {{"BSpace"}, "last key:Backspace"},
        {{"Enter"}, "last key:Enter"},
        {{"Tab"}, "last key:Tab"},
        {{"Space"}, "last key:\n"},  // the pane trims the blank
        {{"F2"}, "last key:F2"},
        {{"M-9"}, "last key:Alt-9"},
        {{"End"}, "last key:End"},
        {{"PageUp"}, "last key:PageUp"},
        {{"Escape"}, "last key:Escape"},
    };
    for (const Step& step : steps) {
        session.sendKeys(step.keys);
        EXPECT_TRUE(session.waitFor(step.shows, 10, &screen)) << step.shows << "\n" << screen;
    }
    session.sendText("\xc3\xa9");
    EXPECT_TRUE(session.waitFor("last key:\xc3\xa9", 10, &screen)) << screen;

    // Three one-based SGR mouse reports: a press at 5;3, a motion (button 32) at 9;4 and a release
    // (final 'm') at 9;4. The probe shows zero-based cells, so 4,2 and 8,3.
    session.sendBytes("\x1b[<0;5;3M\x1b[<32;9;4M\x1b[<0;9;4m");
    EXPECT_TRUE(session.waitFor("last up:8,3", 10, &screen)) << screen;
    EXPECT_NE(screen.find("last down:4,2"), std::string::npos) << screen;
    EXPECT_NE(screen.find("last move:8,3"), std::string::npos) << screen;

    // paste brackets the text when the probe has asked for it; the probe shows the line break as
    // ^.
    session.paste("pasted text\nsecond line");
    EXPECT_TRUE(session.waitFor("last paste:pasted text^second line", 10, &screen)) << screen;

    session.resize(72, 18);
    EXPECT_TRUE(session.waitFor("last resize:72x18", 10, &screen)) << screen;
    // Both the resize event and the redrawn header must show the new size.
    EXPECT_TRUE(session.waitFor("probe 72x18", 10, &screen)) << screen;

    session.sendKeys({"q"});
    // q quits the probe normally: exit status 0 and the same modes stty saw before.
    EXPECT_TRUE(session.waitFor("status=0 modes=same", 10, &screen)) << screen;
    EXPECT_EQ(session.format("#{mouse_sgr_flag}#{mouse_button_flag}#{alternate_on}"), "000");
}

TEST_F(TmuxTest, ProbeGivesTheTerminalBackOnEveryWayOut) {
    struct Way {
        const char* what;
        std::function<void(TmuxSession&, int pid)> end;
        std::vector<std::string> statuses;  // what the shell may report
    };
    // The probe must catch Ctrl-C, SIGTERM, SIGHUP and SIGINT and exit 0. For a crash, an abort
    // and SIGQUIT, the shell sees 128 plus SIGSEGV, SIGABRT or SIGQUIT (139, 134, 131).
    const Way ways[] = {
        {"Ctrl-C key", [](TmuxSession& s, int) { s.sendKeys({"C-c"}); }, {"status=0"}},
        {"SIGTERM", [](TmuxSession&, int pid) { kill(pid, SIGTERM); }, {"status=0"}},
        {"SIGHUP", [](TmuxSession&, int pid) { kill(pid, SIGHUP); }, {"status=0"}},
        {"SIGINT", [](TmuxSession&, int pid) { kill(pid, SIGINT); }, {"status=0"}},
        // A sanitizer build reports the fault and exits 1 instead of dying of it.
        {"a crash", [](TmuxSession& s, int) { s.sendKeys({"!"}); }, {"status=139", "status=1"}},
        {"an abort", [](TmuxSession& s, int) { s.sendKeys({"A"}); }, {"status=134"}},
        {"SIGQUIT", [](TmuxSession&, int pid) { kill(pid, SIGQUIT); }, {"status=131"}},
    };
    for (const Way& way : ways) {
        TmuxSession session(probeCommand(), probeOptions());
        std::string screen;
        ASSERT_TRUE(session.waitFor("probe 60x15", 10, &screen)) << way.what << "\n" << screen;
        // The probe's header holds " pid " followed by its process id; the 5 skips those five
        // characters.
        size_t at = screen.find(" pid ");
        ASSERT_NE(at, std::string::npos);
        int pid = std::atoi(screen.c_str() + at + 5);
        // Guards the kill below: a pid of 0, which atoi gives on no digits, would signal this
        // test's whole process group.
        ASSERT_GT(pid, 1);
        way.end(session, pid);
        // A longer wait than elsewhere before the shell's final line appears.
        ASSERT_TRUE(session.waitFor("modes=", 15, &screen)) << way.what << "\n" << screen;
        EXPECT_NE(screen.find("modes=same"), std::string::npos) << way.what << "\n" << screen;
        bool expected = false;
        for (const std::string& status : way.statuses) {
            // The trailing blank keeps status=1 from matching status=139.
            expected = expected || screen.find(status + " ") != std::string::npos;
        }
        EXPECT_TRUE(expected) << way.what << "\n" << screen;
        // However the probe ended, mouse reporting and the alternate screen must be off again.
        EXPECT_EQ(session.format("#{mouse_sgr_flag}#{mouse_button_flag}#{alternate_on}"), "000")
            << way.what;
    }
}

// Stopped from outside (SIGTSTP), the probe gives the terminal back first; continued, it takes
// it again and draws itself anew.
TEST_F(TmuxTest, ProbeSuspendsAndResumes) {
    TmuxSession session(probeCommand(), probeOptions());
    std::string screen;
    ASSERT_TRUE(session.waitFor("probe 60x15", 10, &screen)) << screen;
    int pid = std::atoi(screen.c_str() + screen.find(" pid ") + 5);
    ASSERT_GT(pid, 1);
    kill(pid, SIGTSTP);
    // The predicate ignores the pane's text and asks tmux for the modes each time, using waitUntil
    // only for its polling and deadline.
    EXPECT_TRUE(session.waitUntil(
        [&](const std::string&) {
            return session.format("#{mouse_sgr_flag}#{mouse_button_flag}#{alternate_on}") == "000";
        },
        10))
        << "the stopped probe still holds the terminal";
    // The probe is stopped, so it can learn the new size only after SIGCONT, and it must then draw
    // at 64x16.
    session.resize(64, 16);  // while it is stopped
    kill(pid, SIGCONT);
    EXPECT_TRUE(session.waitFor("probe 64x16", 10, &screen)) << screen;
    EXPECT_EQ(session.format("#{mouse_sgr_flag}#{mouse_button_flag}#{alternate_on}"), "111");
    session.sendKeys({"Up"});
    EXPECT_TRUE(session.waitFor("last key:Up", 10, &screen)) << screen;
    session.sendKeys({"q"});
    EXPECT_TRUE(session.waitFor("status=0 modes=same", 10, &screen)) << screen;
}

TEST_F(TmuxTest, ProbeRefusesWithoutATerminal) {
    // Stdin from /dev/null leaves the probe without a terminal; it must exit 2 with its message.
    TmuxSession session(
        {"sh", "-c", "\"$0\" </dev/null; echo \"status=$?\"; exec sleep 60", TERMINAL_PROBE},
        probeOptions());
    std::string screen;
    EXPECT_TRUE(session.waitFor("status=2", 10, &screen)) << screen;
    EXPECT_NE(screen.find("cestovo: needs an interactive terminal"), std::string::npos) << screen;
}

}  // namespace
