#include "Platform/Foundation/NSURL.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Platform/Foundation/NSLog.h"
#include "Platform/Foundation/NSRunLoop.h"
#include "Platform/Foundation/NSUserDefaults.h"
#include "TestSupport.h"

namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testsupport::readFile;

struct URLCase {
    const char* text;
    bool valid;
    const char* scheme;
};

class URLWithStringTest : public testing::TestWithParam<URLCase> {};

TEST_P(URLWithStringTest, TakesOnlyAbsoluteURLs) {
    const URLCase& c = GetParam();
    std::optional<NSURL> url = NSURL::URLWithString(c.text);
    ASSERT_EQ(url.has_value(), c.valid) << c.text;
    if (url) {
        EXPECT_EQ(url->absoluteString(), c.text) << "kept exactly as written";
        EXPECT_EQ(url->scheme(), c.scheme);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, URLWithStringTest,
    testing::Values(URLCase{"http://www.example.com/cestovo", true, "http"},
                    URLCase{"HTTPS://example.com/a b?q=\"x\";y='z'#top", true, "HTTPS"},
                    URLCase{"mailto:maker@example.com", true, "mailto"},
                    URLCase{"x-a+b.c:opaque", true, "x-a+b.c"},
                    URLCase{"https://example.com/caf\xc3\xa9", true, "https"},
                    URLCase{"", false, ""}, URLCase{"www.example.com", false, ""},
                    URLCase{"/usr/share/doc", false, ""}, URLCase{"://example.com", false, ""},
                    URLCase{"1http://example.com", false, ""}, URLCase{"http:", false, ""},
                    URLCase{"ht tp://example.com", false, ""},
                    URLCase{"-http://example.com", false, ""},
                    URLCase{"http://example.com/\nsecond", false, ""},
                    URLCase{"http://example.com/\x7f", false, ""}));

// Where this process's descriptors above 2 that a child inherits lead.
std::set<std::string> inheritableDescriptors() {
    std::set<std::string> targets;
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr) {
        return targets;
    }
    while (dirent* entry = readdir(dir)) {
        const int fd = std::atoi(entry->d_name);
        if (fd <= 2 || fd == dirfd(dir) || (fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0) {
            continue;
        }
        char target[4096];
        const std::string link = "/proc/self/fd/" + std::to_string(fd);
        ssize_t n = readlink(link.c_str(), target, sizeof target);
        if (n > 0) {
            targets.emplace(target, static_cast<size_t>(n));
        }
    }
    closedir(dir);
    return targets;
}

// Taken before any test runs: what the program was given to pass on, as opposed to what the
// platform opened.
const std::set<std::string> inheritedAtStart = inheritableDescriptors();

// Opening a URL with a recording xdg-open first on PATH.
class OpenURLTest : public testing::Test {
  protected:
    void SetUp() override {
        NSRunLoop::mainRunLoop().useVirtualClock();
        mkdir((temp_ / "bin").c_str(), 0700);
        ASSERT_EQ(mkfifo(gate_.c_str(), 0600), 0);
    }
    void TearDown() override {
        // An opener left at the gate by a failed test would wait there for ever.
        for (pid_t pid : NSRunLoop::mainRunLoop().childProcesses()) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        NSRunLoop::mainRunLoop().useVirtualClock();
    }

    void installOpener(const std::string& body) {
        const std::string path = temp_ / "bin/xdg-open";
        testsupport::writeFile(path, "#!/bin/sh\n" + body);
        chmod(path.c_str(), 0700);
    }

    // The recording opener: its arguments one to a line after their count, then where its
    // standard input, output and error lead; it writes to both outputs, and then waits at the
    // gate until the test lets it go.
    void installRecorder() {
        installOpener(
            "fds=$(readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2)\n"
            "readlink /proc/$$/fd/* > \"$RECORD.fds\"\n"
            "{ echo \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done\n"
            "  echo \"$fds\"; } > \"$RECORD\"\n"
            "echo noise on stdout; echo noise on stderr >&2\n"
            "read line < \"$GATE\"\n");
    }

    void openGate() {
        // Waits until the opener is at the gate, but not for ever: an opener that never got there
        // fails the test here.
        int fd = support::openFifoForWriting(gate_);
        ASSERT_GE(fd, 0) << "the opener never came to the gate within "
                         << support::kUsualDeadline.count() << " s";
        ASSERT_EQ(write(fd, "\n", 1), 1);
        close(fd);
    }

    static void waitUntilEnded(pid_t pid) {
        ASSERT_TRUE(support::waitUntilEnded(pid))
            << "pid " << pid << " still ran after " << support::kUsualDeadline.count() << " s";
    }

    std::string log() const { return readFile(NSLogPath()).value_or(""); }

    testsupport::TemporaryFolder temp_;
    std::string gate_ = temp_ / "gate";
    std::string record_ = temp_ / "record";
    static std::string searchPath(const std::string& first) {
        const char* rest = std::getenv("PATH");
        return first + ":" + (rest != nullptr ? rest : "/usr/bin:/bin");
    }

    testsupport::ScopedEnvironment path_{"PATH", searchPath(temp_ / "bin").c_str()};
    testsupport::ScopedEnvironment recordVariable_{"RECORD", record_.c_str()};
    testsupport::ScopedEnvironment gateVariable_{"GATE", gate_.c_str()};
    testsupport::ScopedEnvironment state_{"XDG_STATE_HOME", (temp_ / "state").c_str()};
};

TEST_F(OpenURLTest, RunsXdgOpenWithTheURLAsOneArgumentAndDoesNotWait) {
    installRecorder();
    // The application holds its store's lock and the loop's signal pipe; a browser that outlives
    // the application must hold neither.
    testsupport::ScopedEnvironment data("XDG_DATA_HOME", (temp_ / "data").c_str());
    std::string reason;
    ASSERT_EQ(NSUserDefaults::lockStore(&reason), NSUserDefaults::LockResult::Locked) << reason;
    const std::string text =
        "https://example.com/a list?name=\"Milk & Bread\";rm -rf 'x' $HOME `id`";
    std::optional<NSURL> url = NSURL::URLWithString(text);
    ASSERT_TRUE(url);
    NSRunLoop& loop = NSRunLoop::mainRunLoop();

    ASSERT_TRUE(NSOpenURLInSystemBrowser(*url)) << "returns while xdg-open waits at the gate";
    const std::vector<pid_t> children = loop.childProcesses();
    ASSERT_EQ(children.size(), 1u);
    const pid_t child = children[0];
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, WNOHANG), 0) << "still running: nobody waited for it";

    ASSERT_NO_FATAL_FAILURE(openGate());
    ASSERT_NO_FATAL_FAILURE(waitUntilEnded(child));
    EXPECT_THAT(loop.childProcesses(), ElementsAre(child)) << "reaped by the loop, not before";
    loop.runOnce(0);
    EXPECT_TRUE(loop.childProcesses().empty());
    EXPECT_EQ(waitpid(child, &status, WNOHANG), -1) << "the loop reaped it";

    EXPECT_EQ(readFile(record_), "1\n" + text + "\n/dev/null\n/dev/null\n/dev/null\n");
    EXPECT_THAT(log(), testing::Not(HasSubstr("xdg-open")));
    // What the opener holds: its own files, /dev/null, and what this test program was itself
    // given to pass on; nothing that the platform opened.
    std::set<std::string> allowed = inheritedAtStart;
    allowed.insert({"/dev/null", record_ + ".fds", temp_ / "bin/xdg-open"});
    std::istringstream inherited(readFile(record_ + ".fds").value_or(""));
    int count = 0;
    for (std::string target; std::getline(inherited, target); ++count) {
        EXPECT_EQ(allowed.count(target), 1u) << target;
    }
    EXPECT_GE(count, 3);
    NSUserDefaults::unlockStore();
}

TEST_F(OpenURLTest, AMissingXdgOpenIsLoggedNotACrash) {
    testsupport::ScopedEnvironment onlyEmpty("PATH", (temp_ / "bin").c_str());
    EXPECT_FALSE(NSOpenURLInSystemBrowser(*NSURL::URLWithString("https://example.com/")));
    EXPECT_TRUE(NSRunLoop::mainRunLoop().childProcesses().empty());
    EXPECT_THAT(log(), HasSubstr("Cannot open https://example.com/: xdg-open could not be "
                                 "started (No such file or directory)"));
}

TEST_F(OpenURLTest, AnXdgOpenThatFailsIsLoggedWhenReaped) {
    installOpener("exit 4\n");
    EXPECT_TRUE(NSOpenURLInBrowser(*NSURL::URLWithString("https://example.com/x")));
    const std::vector<pid_t> children = NSRunLoop::mainRunLoop().childProcesses();
    ASSERT_EQ(children.size(), 1u);
    ASSERT_NO_FATAL_FAILURE(waitUntilEnded(children[0]));
    NSRunLoop::mainRunLoop().runOnce(0);
    EXPECT_TRUE(NSRunLoop::mainRunLoop().childProcesses().empty());
    EXPECT_THAT(log(), HasSubstr("xdg-open could not open https://example.com/x (exit status 4)"));
}

}  // namespace
