/*
 * Tests NSLog's file log. Each message becomes one line in a file under the XDG state folder, led
 * by a local time stamp with milliseconds, the application name and the process id. Control
 * characters are written as escapes, so neither a message nor a name can break a line. The fixture
 * sets an application name for each test, clears it afterwards and points XDG_STATE_HOME at a
 * temporary folder. terminalOutputOf() captures standard output and error to show that logging
 * writes nothing there, even when the log cannot be written.
 */
#include "Platform/Foundation/NSLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <ctime>
#include <string>

#include "Platform/Foundation/FileSystem.h"
#include "TestSupport.h"

namespace {

using testing::MatchesRegex;
using testsupport::readFile;

class LogTest : public testing::Test {
  protected:
    // As the application's Info file names it.
    LogTest() { NSLogSetApplicationName("Cestovo"); }
    // Clearing the name lets the next test start from the fallback to the program's own name.
    ~LogTest() override { NSLogSetApplicationName(""); }

    std::string logFile() const { return temp_ / "state/cestovo/cestovo.log"; }

    // Runs `body` with the process's standard output and error sent to a file, and returns what
    // reached them.
    template <class Body>
    std::string terminalOutputOf(Body body) {
        const std::string capture = temp_ / "terminal";
        int fd = open(capture.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Flushing before the swap sends text buffered earlier to the real terminal rather than
        // into the capture. Flushing again after body pushes everything body wrote into the
        // capture.
        fflush(stdout);
        fflush(stderr);
        // Copies of the original descriptors, used to restore them afterwards.
        int savedOut = dup(STDOUT_FILENO);
        int savedErr = dup(STDERR_FILENO);
        dup2(fd, STDOUT_FILENO);
        dup2(fd, STDERR_FILENO);
        // dup2 has made its own copies, so the original descriptor is no longer needed.
        close(fd);
        body();
        fflush(stdout);
        fflush(stderr);
        dup2(savedOut, STDOUT_FILENO);
        dup2(savedErr, STDERR_FILENO);
        close(savedOut);
        close(savedErr);
        // A capture that cannot be read counts as empty output.
        return readFile(capture).value_or("");
    }

    testsupport::TemporaryFolder temp_;
    // Members are built in declaration order, so temp_ already exists when its path is taken here.
    testsupport::ScopedEnvironment state_{"XDG_STATE_HOME", (temp_ / "state").c_str()};
};

TEST_F(LogTest, AppendsOneLineAMessageInTheLogFormat) {
    EXPECT_EQ(NSLogPath(), logFile());
    const time_t before = time(nullptr);
    const std::string onTerminal = terminalOutputOf([] {
        NSLog("Ad received: %s", "House ad 1");
        // %% writes a single percent sign.
        NSLog("%d%% bought\n", 40);  // a closing line break is not doubled
    });
    const time_t after = time(nullptr);
    EXPECT_EQ(onTerminal, "") << "the terminal belongs to the screen";

    const std::string text = readFile(logFile()).value_or("");
    const std::string pid = std::to_string(getpid());
    // Matches a date, a time and three digits of milliseconds.
    const std::string stamp = R"([0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3})";
    EXPECT_THAT(text, MatchesRegex(stamp + " Cestovo\\[" + pid + "\\] Ad received: House ad 1\n" +
                                   stamp + " Cestovo\\[" + pid + "\\] 40% bought\n"));

    // The stamp is the local time of the call.
    tm when{};
    // strptime reads only up to the seconds, and the milliseconds are ignored. A tm_isdst of -1
    // lets mktime work out daylight saving time itself.
    ASSERT_NE(strptime(text.c_str(), "%Y-%m-%d %H:%M:%S", &when), nullptr);
    when.tm_isdst = -1;
    const time_t logged = mktime(&when);
    // One second of slack covers the stamp being truncated to whole seconds.
    EXPECT_GE(logged, before - 1);
    EXPECT_LE(logged, after + 1);

    // The folder must be private to its owner, and the file readable and writable only by its
    // owner.
    EXPECT_EQ(testsupport::modeOf(temp_ / "state/cestovo"), 0700u);
    EXPECT_EQ(testsupport::modeOf(logFile()), 0600u);
}

TEST_F(LogTest, KeepsEveryMessageOnItsOwnLine) {
    const std::string longName(3000, 'x');
    NSLog("name %s end", longName.c_str());
    NSLog("two\nlines\tand a \x1b[31mcolour\r");
    NSLog("%s", "");
    const std::string text = readFile(logFile()).value_or("");
    const std::string prefix = R"([-0-9]{10} [:.0-9]{12} Cestovo\[[0-9]+\] )";
    // The line feed is written as \n and the escape character as \x1b, and the carriage return
    // becomes \x0d. The tab stays as it is, and an empty message ends its line right after the
    // prefix.
    EXPECT_THAT(text, MatchesRegex(prefix + "name x{3000} end\n" + prefix +
                                   R"(two\\nlines	and a \\x1b\[31mcolour\\x0d)" + "\n" +
                                   prefix + "\n"));
}

// The name comes from the application; before it is given, the program's own name serves. A name
// cannot break the line any more than a message can.
TEST_F(LogTest, NamesTheApplicationGivenOrElseTheProgram) {
    const std::string pid = std::to_string(getpid());
    // With an empty name, program_invocation_short_name is used.
    NSLogSetApplicationName("");
    NSLog("before");
    NSLogSetApplicationName("Shopper");
    NSLog("given");
    NSLogSetApplicationName("Two\nLines\x1b");
    NSLog("one line");
    const std::string stamp = R"([-0-9]{10} [:.0-9]{12} )";
    EXPECT_THAT(readFile(logFile()).value_or(""),
                MatchesRegex(stamp + program_invocation_short_name + "\\[" + pid + "\\] before\n" +
                             stamp + "Shopper\\[" + pid + "\\] given\n" + stamp +
                             R"(Two\\nLines\\x1b\[)" + pid + "\\] one line\n"));
}

TEST_F(LogTest, FollowsTheStateHomeOrFallsBackToHome) {
    testsupport::ScopedEnvironment home("HOME", (temp_ / "home").c_str());
    // An unset, empty or relative XDG_STATE_HOME falls back to HOME/.local/state.
    for (const char* unusable : {static_cast<const char*>(nullptr), "", "relative"}) {
        testsupport::ScopedEnvironment state("XDG_STATE_HOME", unusable);
        EXPECT_EQ(NSLogPath(), temp_ / "home/.local/state/cestovo/cestovo.log");
    }
    // The trailing slash must not change the path the line is written to.
    testsupport::ScopedEnvironment state("XDG_STATE_HOME", (temp_ / "elsewhere/").c_str());
    NSLog("moved");
    EXPECT_THAT(readFile(temp_ / "elsewhere/cestovo/cestovo.log").value_or(""),
                testing::EndsWith("] moved\n"));
}

// A log that cannot be written loses the line and nothing else: no crash, no text on the
// terminal, errno as it was.
TEST_F(LogTest, AnUnwritableLogIsNoFailure) {
    struct Obstacle {
        const char* name;
        std::string stateHome;
    };
    testsupport::writeFile(temp_ / "a-file", "not a folder");
    // Makes a folder where the log file should be.
    FileSystem::makeDirectories(temp_ / "folder-as-log/cestovo/cestovo.log", 0700);
    FileSystem::makeDirectories(temp_ / "file-as-folder", 0700);
    testsupport::writeFile(temp_ / "file-as-folder/cestovo", "not a folder");
    for (const Obstacle& obstacle : {Obstacle{"state home is a file", temp_ / "a-file"},
                                     Obstacle{"log is a folder", temp_ / "folder-as-log"},
                                     Obstacle{"folder is a file", temp_ / "file-as-folder"}}) {
        testsupport::ScopedEnvironment state("XDG_STATE_HOME", obstacle.stateHome.c_str());
        std::string onTerminal = terminalOutputOf([] {
            // errno is set beforehand to show that NSLog leaves it as it found it.
            errno = EAGAIN;
            NSLog("dropped");
            EXPECT_EQ(errno, EAGAIN);
        });
        EXPECT_EQ(onTerminal, "") << obstacle.name;
    }
    // The fixture's log path must stay absent, so the dropped line was not written there.
    EXPECT_FALSE(testsupport::exists(logFile())) << "no line went anywhere else";
}

}  // namespace
