#include "TmuxSession.h"

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace {

std::string shellQuote(std::string_view s) {
    std::string quoted = "'";
    for (char c : s) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

// Runs a program without a shell and returns its standard output; `status` gets its exit status.
std::string run(const std::vector<std::string>& args, int* status) {
    int out[2];
    if (pipe(out) != 0) {
        throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", 0, 0);
    std::vector<char*> argv;
    for (const std::string& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    // A tmux client that hangs is killed at the suite's usual deadline, and counts as failed.
    std::string text;
    std::optional<int> wstatus;
    if (rc == 0) {
        bool complete = false;
        text = support::readAllWithin({out[0]}, support::kUsualDeadline, &complete)[0];
        wstatus = support::waitForChild(
            pid, complete ? support::kUsualDeadline : std::chrono::milliseconds(0),
            "a tmux client");
    }
    close(out[0]);
    if (status != nullptr) {
        *status = !wstatus ? 127 : (WIFEXITED(*wstatus) ? WEXITSTATUS(*wstatus) : 128);
    }
    return text;
}

std::string hex(std::string_view bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
        out += ' ';
    }
    return out;
}

// The pause between two looks at the pane. Each look starts a tmux client; on two cores shared
// with other tests, looking more often than every 50 to 100 ms slows the program being watched.
class Backoff {
  public:
    void operator()() {
        poll(nullptr, 0, milliseconds_);
        milliseconds_ = std::min(milliseconds_ + 10, 100);
    }

  private:
    int milliseconds_ = 50;
};

}  // namespace

bool TmuxSession::available() {
    int status = 0;
    run({"tmux", "-V"}, &status);
    return status == 0;
}

TmuxSession::TmuxSession(const std::vector<std::string>& command, const Options& options) {
    socket_ = folder_ / "socket";

    std::string line = "exec env TERM=" + shellQuote(options.term);
    for (const auto& [name, value] : options.environment) {
        line += " " + shellQuote(name + "=" + value);
    }
    for (const std::string& arg : command) {
        line += " " + shellQuote(arg);
    }
    bool ok = false;
    // One client call: the server keeps the pane after the command ends, so that its last text
    // and exit status can still be read.
    std::vector<std::string> args = {"start-server", ";", "set-option",  "-g", "remain-on-exit",
                                     "on",           ";", "new-session", "-d", "-s",
                                     target_};
    args.insert(args.end(),
                {"-x", std::to_string(options.width), "-y", std::to_string(options.height), line});
    tmux(args, &ok);
    if (!ok) {
        throw std::runtime_error("tmux could not start the session");
    }
}

TmuxSession::~TmuxSession() {
    tmux({"kill-server"});
}

std::string TmuxSession::tmux(const std::vector<std::string>& args, bool* ok) const {
    std::vector<std::string> all = {"tmux", "-S", socket_, "-f", "/dev/null"};
    all.insert(all.end(), args.begin(), args.end());
    int status = 0;
    std::string out = run(all, &status);
    if (ok != nullptr) {
        *ok = status == 0;
    }
    return out;
}

void TmuxSession::sendKeys(const std::vector<std::string>& keys) {
    std::vector<std::string> args = {"send-keys", "-t", target_};
    args.insert(args.end(), keys.begin(), keys.end());
    tmux(args);
}

void TmuxSession::sendText(std::string_view text) {
    tmux({"send-keys", "-t", target_, "-l", std::string(text)});
}

void TmuxSession::sendBytes(std::string_view bytes) {
    std::vector<std::string> args = {"send-keys", "-t", target_, "-H"};
    for (unsigned char c : bytes) {
        args.push_back(hex(std::string_view(reinterpret_cast<const char*>(&c), 1)).substr(0, 2));
    }
    tmux(args);
}

void TmuxSession::paste(std::string_view text) {
    tmux({"set-buffer", "-b", "probe-paste", "--", std::string(text)});
    tmux({"paste-buffer", "-p", "-r", "-d", "-b", "probe-paste", "-t", target_});
}

void TmuxSession::resize(int width, int height) {
    tmux({"resize-window", "-t", target_, "-x", std::to_string(width), "-y",
          std::to_string(height)});
}

std::string TmuxSession::capture() const {
    return tmux({"capture-pane", "-p", "-t", target_});
}

std::string TmuxSession::format(std::string_view expression) const {
    std::string out = tmux({"display-message", "-p", "-t", target_, std::string(expression)});
    while (!out.empty() && out.back() == '\n') {
        out.pop_back();
    }
    return out;
}

bool TmuxSession::waitUntil(const std::function<bool(const std::string&)>& predicate,
                            double seconds, std::string* last) const {
    // The command runs in another process on real time: there is no clock to move, only its
    // screen to look at until it shows what is expected.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    Backoff pause;
    for (;;) {
        std::string text = capture();
        bool done = predicate(text);
        if (last != nullptr) {
            *last = text;
        }
        if (done) {
            return true;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        pause();
    }
}

bool TmuxSession::waitFor(std::string_view text, double seconds, std::string* last) const {
    return waitUntil(
        [&](const std::string& screen) { return screen.find(text) != std::string::npos; }, seconds,
        last);
}

std::optional<int> TmuxSession::unreapedStatus(int pid, int parent) {
    const std::optional<std::string> stat =
        support::readFile("/proc/" + std::to_string(pid) + "/stat");
    if (!stat) {
        return std::nullopt;
    }
    // The command's name, in parentheses, may hold anything: the fields that follow it are
    // counted from its last ')'. They start with the third, the state; the 52nd is the status.
    const size_t close = stat->rfind(')');
    if (close == std::string::npos) {
        return std::nullopt;
    }
    std::istringstream fields(stat->substr(close + 1));
    std::vector<std::string> field;
    for (std::string f; fields >> f;) {
        field.push_back(f);
    }
    constexpr size_t kState = 0;
    constexpr size_t kParent = 1;
    constexpr size_t kExitCode = 52 - 3;
    if (field.size() <= kExitCode || field[kState] != "Z" ||
        std::atoi(field[kParent].c_str()) != parent) {
        return std::nullopt;
    }
    return std::atoi(field[kExitCode].c_str());
}

std::optional<int> TmuxSession::waitForExit(double seconds) const {
    // "pane_dead" says only that the pane's terminal has closed. The status follows once the
    // server has waited for the process: a moment later, or, with tmux 3.3 under load, now and
    // then never, when the server misses the process's end and leaves it a zombie for good (the
    // pane then shows neither a status nor a signal). The kernel keeps a zombie's status, so it
    // is read from there when tmux has none.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    Backoff pause;
    for (;;) {
        std::istringstream state(
            format("#{pane_dead} #{pane_pid} #{pid} s#{pane_dead_status} k#{pane_dead_signal}"));
        std::string dead;
        int pid = 0;
        int server = 0;
        std::string status;
        std::string signal;
        if (state >> dead >> pid >> server >> status >> signal && dead == "1") {
            if (status.size() > 1) {
                return std::atoi(status.c_str() + 1);
            }
            if (signal.size() > 1) {
                return 128 + std::atoi(signal.c_str() + 1);
            }
            if (std::optional<int> wait = unreapedStatus(pid, server)) {
                return WIFEXITED(*wait) ? WEXITSTATUS(*wait) : 128 + WTERMSIG(*wait);
            }
        }
        if (std::chrono::steady_clock::now() > deadline) {
            return std::nullopt;
        }
        pause();
    }
}
