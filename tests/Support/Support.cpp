/*
 * Implements the helpers that tests, benchmarks and fuzz targets share: scratch folders that
 * remove themselves, scoped environment variables, whole-file reads and writes, and waits on
 * children, pipes and FIFOs. Every wait turns its deadline into an end point on the steady clock
 * and loops, retrying on EINTR. Some waits poll their descriptors for the time left; the others
 * check without blocking every 20 ms. TemporaryFolder's destructor hands its path to removeTree.
 * Folder and file creation throw std::runtime_error, while the waits report through their return
 * values.
 */
#include "tests/Support/Support.h"

#include <fcntl.h>
#include <ftw.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace support {

namespace {

using Clock = std::chrono::steady_clock;

// Polling interval: short enough for a quick test, long enough to leave the processor to the
// process being waited for.
constexpr int kPollMilliseconds = 20;

// Time left, clamped at zero, since a negative timeout makes poll() wait for ever. It truncates,
// so 0.9 ms left gives 0 and poll returns at once.
int millisecondsLeft(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

}  // namespace

// mkdtemp fills in the six X's in place, hence the mutable pattern passed by data(). A relative or
// unset TMPDIR gives /tmp, so tag "bench" yields /tmp/cestovo-bench-XXXXXX before the call.
TemporaryFolder::TemporaryFolder(std::string_view tag, std::string base) {
    if (base.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        base = tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp";
    }
    std::string pattern = base + "/cestovo-" + std::string(tag) + "-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed for " + pattern + ": " + std::strerror(errno));
    }
    path_ = pattern;
}

TemporaryFolder::~TemporaryFolder() {
    removeTree(path_);
}

std::string TemporaryFolder::write(const std::string& name, const std::string& text) const {
    std::string file = *this / name;
    writeFile(file, text);
    return file;
}

// Two walks. The first goes top-down and adds the owner's read, write and search bits to each
// folder (0500 becomes 0700). The second goes depth-first, so every folder can be listed and its
// entries removed before the folder itself. FTW_PHYS removes a symbolic link itself, never its
// target. 16 is the most descriptors nftw keeps open.
void removeTree(const std::string& path) {
    // Folders a test made unreadable or unwritable are opened up first, so that all of it goes.
    nftw(
        path.c_str(),
        [](const char* entry, const struct stat* info, int type, FTW*) {
            if (type == FTW_D || type == FTW_DNR) {
                ::chmod(entry, (info->st_mode & 07777) | S_IRWXU);
            }
            return 0;
        },
        16, FTW_PHYS);
    nftw(
        path.c_str(),
        [](const char* entry, const struct stat*, int, FTW*) { return ::remove(entry); }, 16,
        FTW_DEPTH | FTW_PHYS);
}

// The old value is copied at once, since the pointer getenv returned may not survive setenv. When
// there was none, old_ stays empty and the destructor unsets the name.
ScopedEnvironment::ScopedEnvironment(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) {
        old_ = old;
    }
    set(value);
}

ScopedEnvironment::~ScopedEnvironment() {
    set(old_ ? old_->c_str() : nullptr);
}

void ScopedEnvironment::set(const char* value) {
    if (value != nullptr) {
        ::setenv(name_.c_str(), value, 1);
    } else {
        ::unsetenv(name_.c_str());
    }
}

// An empty file gives an empty string, not nullopt; binary mode keeps the bytes unchanged.
std::optional<std::string> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// write() may take fewer bytes than asked, so it loops and retries after EINTR. errno is saved
// before close() can change it. An existing file keeps its mode and is truncated.
void writeFile(const std::string& path, std::string_view text, mode_t mode) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) {
        throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
    }
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            const int error = errno;
            ::close(fd);
            throw std::runtime_error("cannot write " + path + ": " + std::strerror(error));
        }
        text.remove_prefix(static_cast<size_t>(n));
    }
    ::close(fd);
}

// Checks without blocking, so the deadline can be tested between checks: a 100 ms deadline gives
// about five checks before the kill. A blocking wait follows the kill, so no zombie is left.
std::optional<int> waitForChild(pid_t pid, std::chrono::milliseconds deadline,
                                std::string_view what) {
    const auto end = Clock::now() + deadline;
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            return status;
        }
        if (done < 0 && errno != EINTR) {
            return std::nullopt;  // not a child of this process, or already reaped
        }
        if (Clock::now() >= end) {
            std::fprintf(stderr, "%.*s (pid %d) still ran after %lld ms: killed\n",
                         static_cast<int>(what.size()), what.data(), static_cast<int>(pid),
                         static_cast<long long>(deadline.count()));
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return std::nullopt;
        }
        ::poll(nullptr, 0, kPollMilliseconds);
    }
}

// WNOWAIT leaves the child waitable for its owner. With WNOHANG, waitid returns 0 and leaves
// si_pid zero while nothing has ended, hence the zeroed info and the pid check.
bool waitUntilEnded(pid_t pid, std::chrono::milliseconds deadline) {
    const auto end = Clock::now() + deadline;
    for (;;) {
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT | WNOHANG) == 0 &&
            info.si_pid == pid) {
            return true;
        }
        if (Clock::now() >= end) {
            return false;
        }
        ::poll(nullptr, 0, kPollMilliseconds);
    }
}

bool readWithin(int fd, void* buffer, size_t size, std::chrono::milliseconds deadline) {
    const auto end = Clock::now() + deadline;
    auto* at = static_cast<char*>(buffer);
    while (size > 0) {
        pollfd ready{fd, POLLIN, 0};
        const int polled = ::poll(&ready, 1, millisecondsLeft(end));
        if (polled < 0 && errno == EINTR) {
            continue;
        }
        if (polled <= 0) {
            return false;
        }
        const ssize_t n = ::read(fd, at, size);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        at += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Each round polls only the descriptors not yet finished, and which maps a poll slot back to its
// index. One read of at most 4096 bytes per ready descriptor per round lets none starve the
// others. End of file or a read error marks a descriptor finished, without closing it.
std::vector<std::string> readAllWithin(const std::vector<int>& fds,
                                       std::chrono::milliseconds deadline, bool* complete) {
    const auto end = Clock::now() + deadline;
    std::vector<std::string> texts(fds.size());
    std::vector<bool> open(fds.size(), true);
    size_t stillOpen = fds.size();
    while (stillOpen > 0) {
        std::vector<pollfd> ready;
        std::vector<size_t> which;
        for (size_t i = 0; i < fds.size(); ++i) {
            if (open[i]) {
                ready.push_back(pollfd{fds[i], POLLIN, 0});
                which.push_back(i);
            }
        }
        const int polled = ::poll(ready.data(), ready.size(), millisecondsLeft(end));
        if (polled < 0 && errno == EINTR) {
            continue;
        }
        if (polled <= 0) {
            break;  // the deadline
        }
        for (size_t k = 0; k < ready.size(); ++k) {
            if (ready[k].revents == 0) {
                continue;
            }
            char buffer[4096];
            const ssize_t n = ::read(ready[k].fd, buffer, sizeof buffer);
            if (n > 0) {
                texts[which[k]].append(buffer, static_cast<size_t>(n));
            } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                open[which[k]] = false;
                --stillOpen;
            }
        }
    }
    // False when the deadline ended the loop first; the texts then hold whatever had arrived.
    if (complete != nullptr) {
        *complete = stillOpen == 0;
    }
    return texts;
}

// Once open, O_NONBLOCK is cleared so that later writes block on a full pipe instead of failing
// with EAGAIN. Errors other than ENXIO and EINTR, such as a missing path, end the wait at once.
int openFifoForWriting(const std::string& path, std::chrono::milliseconds deadline) {
    const auto end = Clock::now() + deadline;
    for (;;) {
        // Without a reader, a non-blocking open for writing fails with ENXIO instead of waiting.
        const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            return fd;
        }
        if (errno != ENXIO && errno != EINTR) {
            return -1;
        }
        if (Clock::now() >= end) {
            return -1;
        }
        ::poll(nullptr, 0, kPollMilliseconds);
    }
}

// Only the exact text "true" counts; CI=1 does not.
bool missingToolIsAFailure() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::strcmp(ci, "true") == 0;
}

}  // namespace support
