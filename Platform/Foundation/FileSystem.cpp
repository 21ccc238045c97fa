/*
 * Puts the store's and the log's files under the XDG directories and gives the POSIX steps that
 * saving and spawning need: making folders, renames that never replace or that swap, reads and
 * gathered writes carried on until done, and a detached child process. The int results are errno
 * values, 0 on success. Descriptors given to closeLater are closed on one background thread that
 * starts with every signal blocked; finishClosing waits for them.
 */
#include "Platform/Foundation/FileSystem.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <system_error>
#include <type_traits>

namespace FileSystem {

namespace {

// HOME counts only when absolute; otherwise the password entry is asked, and a too-small buffer or
// a relative entry gives an empty path.
std::string homeDirectory() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') {
        return home;
    }
    passwd entry{};
    passwd* found = nullptr;
    char buffer[4096];
    if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && found->pw_dir[0] == '/') {
        return found->pw_dir;
    }
    return {};
}

}  // namespace

std::string xdgDirectory(const char* variable, std::string_view fallbackUnderHome) {
    const char* value = std::getenv(variable);
    // A relative value is ignored, as the XDG base directory rules require: with XDG_DATA_HOME
    // unset and HOME=/home/u, ".local/share" gives "/home/u/.local/share".
    if (value != nullptr && value[0] == '/') {
        return value;
    }
    std::string home = homeDirectory();
    if (home.empty()) {
        return {};
    }
    if (home.back() != '/') {
        home += '/';
    }
    home += fallbackUnderHome;
    return home;
}

namespace {

std::string inXdgDirectory(const char* variable, std::string_view fallbackUnderHome,
                           std::string_view file) {
    std::string folder = xdgDirectory(variable, fallbackUnderHome);
    if (folder.empty()) {
        return {};
    }
    if (folder.back() != '/') {
        folder += '/';
    }
    folder += file;
    return folder;
}

}  // namespace

std::string storePath() {
    return inXdgDirectory("XDG_DATA_HOME", ".local/share", "cestovo/defaults.json");
}

std::string logPath() {
    return inXdgDirectory("XDG_STATE_HOME", ".local/state", "cestovo/cestovo.log");
}

int makeDirectories(const std::string& path, unsigned mode) {
    if (path.empty()) {
        return ENOENT;
    }
    struct stat info {};
    if (stat(path.c_str(), &info) == 0) {
        return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
    }
    if (errno != ENOENT) {
        return errno;
    }
    std::string parent = parentOf(path);
    // Parents are made first; the recursion stops at the root, or at "." for a relative path.
    if (parent != path && parent != "/" && parent != ".") {
        if (int error = makeDirectories(parent, mode); error != 0) {
            return error;
        }
    }
    if (mkdir(path.c_str(), mode) != 0) {
        // Another process may make the folder between stat and mkdir; that still counts as
        // success.
        if (errno == EEXIST && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
            return 0;
        }
        return errno;
    }
    chmod(path.c_str(), mode);  // the umask may have narrowed it
    return 0;
}

int syncDirectory(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    int error = fsync(fd) == 0 ? 0 : errno;
    close(fd);
    return error;
}

// Trailing and repeated slashes are dropped: "/a/b//" gives "/a", "a//b" gives "a", "/a" and "/"
// give "/", and "a" or an empty path gives ".".
std::string parentOf(const std::string& path) {
    size_t end = path.size();
    while (end > 1 && path[end - 1] == '/') {
        --end;
    }
    size_t slash = path.rfind('/', end - 1);
    if (slash == std::string::npos) {
        return ".";
    }
    while (slash > 0 && path[slash - 1] == '/') {
        --slash;
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string errorText(int error) {
    char buffer[256];
    buffer[0] = '\0';
    // GNU strerror_r returns the text; the XSI one fills the buffer.
    auto result = strerror_r(error, buffer, sizeof buffer);
    if constexpr (std::is_same_v<decltype(result), char*>) {
        return result != nullptr ? result : buffer;
    } else {
        return buffer;
    }
}

int renameNoReplace(const std::string& from, const std::string& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    // EINVAL or ENOSYS means the flag is not supported here; any other error is the answer.
    if (errno != EINVAL && errno != ENOSYS) {
        return errno;
    }
    // A file system without RENAME_NOREPLACE: the caller holds the folder, so checking first is
    // enough.
    struct stat info {};
    if (lstat(to.c_str(), &info) == 0) {
        return EEXIST;
    }
    return rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// Swaps the two entries in one step; both must exist, and there is no fallback.
int exchange(const std::string& first, const std::string& second) {
    return renameat2(AT_FDCWD, first.c_str(), AT_FDCWD, second.c_str(), RENAME_EXCHANGE) == 0
               ? 0
               : errno;
}

int readAll(int fd, std::string& text) {
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        return errno;
    }
    if (S_ISDIR(info.st_mode)) {
        return EISDIR;
    }
    // One byte over the size lets the read that reports end of file happen without growing: a
    // 100-byte file fills 100 of 101 bytes, then read returns 0. A size of 0, as for a pipe,
    // starts at 4096.
    size_t capacity = info.st_size > 0 ? static_cast<size_t>(info.st_size) + 1 : 4096;
    std::unique_ptr<char[]> buffer(new char[capacity]);
    size_t length = 0;
    for (;;) {
        // Doubling when full, so a file that grew since fstat is still read whole.
        if (length == capacity) {
            std::unique_ptr<char[]> bigger(new char[capacity * 2]);
            std::memcpy(bigger.get(), buffer.get(), length);
            buffer = std::move(bigger);
            capacity *= 2;
        }
        ssize_t n = read(fd, buffer.get() + length, capacity - length);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (n == 0) {
            break;
        }
        length += static_cast<size_t>(n);
    }
    // text is only assigned on success; on an error it keeps what it held.
    text.assign(buffer.get(), length);
    return 0;
}

int writeAll(int fd, const char* data, size_t size) {
    return writeAllPieces(fd, {std::string_view(data, size)});
}

int writeAllPieces(int fd, const std::vector<std::string_view>& pieces,
                   const GatheredWrite& writev) {
    // Empty pieces are left out, so every vector holds at least one byte and a return of 0 means
    // writev made no progress.
    std::vector<iovec> vectors;
    vectors.reserve(pieces.size());
    for (std::string_view piece : pieces) {
        if (!piece.empty()) {
            vectors.push_back({const_cast<char*>(piece.data()), piece.size()});
        }
    }
    size_t next = 0;
    while (next < vectors.size()) {
        const int count = static_cast<int>(std::min<size_t>(vectors.size() - next, IOV_MAX));
        const ssize_t n = writev ? writev(fd, vectors.data() + next, count)
                                 : ::writev(fd, vectors.data() + next, count);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (n == 0) {
            // No bytes and no error would loop for ever, so the write ends as EIO.
            return EIO;
        }
        // Past the pieces written whole, into the one written in part.
        auto written = static_cast<size_t>(n);
        // Pieces of 3 and 5 bytes with n = 4: the first is passed, written becomes 1, and the
        // second is advanced to its last 4 bytes.
        while (next < vectors.size() && written >= vectors[next].iov_len) {
            written -= vectors[next].iov_len;
            ++next;
        }
        if (written > 0) {
            vectors[next].iov_base = static_cast<char*>(vectors[next].iov_base) + written;
            vectors[next].iov_len -= written;
        }
    }
    return 0;
}

}  // namespace FileSystem

extern char** environ;

namespace FileSystem {

// The thread inherits the mask in force when it is created, so it starts with every signal blocked
// and process signals go to other threads; the caller's mask comes back either way.
bool startThreadWithoutSignals(std::thread& thread, std::function<void()> run) {
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    bool started = true;
    try {
        thread = std::thread(std::move(run));
    } catch (const std::system_error&) {
        started = false;
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return started;
}

namespace {

// One thread that closes what it is given, started when first needed. A process made by fork has
// no such thread, and a close asked for once the thread has been stopped (at exit) is done at once.
class Closer {
  public:
    // At exit, run closes everything still queued before returning; only the process that started
    // the thread joins it, and a forked child detaches since the thread is not in it.
    ~Closer() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) {
            if (owner_ == getpid()) {
                thread_.join();
            } else {
                thread_.detach();
            }
        }
    }

    void close(int fd) {
        if (owner_ != 0 && owner_ != getpid()) {
            ::close(fd);
            return;
        }
        std::unique_lock<std::mutex> lock(mutex_);
        // Once stopping, or when no thread can be started, the close happens here, outside the
        // lock.
        if (stopping_ || !started(lock)) {
            lock.unlock();
            ::close(fd);
            return;
        }
        pending_.push_back(fd);
        ++open_;
        lock.unlock();
        wake_.notify_one();
    }

    void finish() {
        // Returns at once when no thread was started (owner_ 0) or in a forked child.
        if (owner_ != getpid()) {
            return;
        }
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [&] { return open_ == 0; });
    }

  private:
    // The parameter shows the lock is held; the first call starts the thread and records its
    // process.
    bool started(std::unique_lock<std::mutex>&) {
        if (thread_.joinable()) {
            return true;
        }
        if (!startThreadWithoutSignals(thread_, [this] { run(); })) {
            return false;
        }
        owner_ = getpid();
        return true;
    }

    void run() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return stopping_ || !pending_.empty(); });
            // An empty queue here means stopping, so queued descriptors are closed before the
            // thread ends.
            if (pending_.empty()) {
                return;
            }
            const int fd = pending_.front();
            pending_.pop_front();
            // The close runs without the lock, so a slow close does not hold up callers queueing
            // more.
            lock.unlock();
            ::close(fd);
            lock.lock();
            // The count drops only after the close has returned, so finish never returns while one
            // is in progress.
            if (--open_ == 0) {
                done_.notify_all();
            }
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::deque<int> pending_;
    std::size_t open_ = 0;  // handed over and not yet closed
    bool stopping_ = false;
    std::thread thread_;
    std::atomic<pid_t> owner_ = 0;
};

Closer& closer() {
    static Closer instance;
    return instance;
}

}  // namespace

void closeLater(int fd) {
    if (fd >= 0) {
        closer().close(fd);
    }
}

void finishClosing() {
    closer().finish();
}

// Starts argv[0], found through PATH, without waiting for it; stdin is input or /dev/null, stdout
// and stderr are /dev/null. Gives posix_spawnp's error, 0 with pid set on success, and EINVAL for
// an empty argv.
int spawnDetached(std::vector<std::string> argv, int input, pid_t& pid) {
    if (argv.empty()) {
        return EINVAL;
    }
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    if (input >= 0) {
        posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    }
    for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_WRONLY, 0);
    }
    // The child starts with default signal handling and nothing blocked, whatever the run loop
    // did with them, and away from our terminal.
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int signo : {SIGINT, SIGTERM, SIGHUP, SIGCHLD, SIGWINCH, SIGPIPE, SIGTSTP, SIGQUIT}) {
        sigaddset(&defaults, signo);
    }
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
#ifdef POSIX_SPAWN_SETSID
    // Where the platform offers it, a new session leaves the child without a controlling terminal.
    flags |= POSIX_SPAWN_SETSID;
#endif
    posix_spawnattr_setflags(&attributes, flags);

    std::vector<char*> pointers;
    pointers.reserve(argv.size() + 1);
    // argv is taken by value so its strings can lend the non-const char* that posix_spawnp wants;
    // they live until the call has returned.
    for (std::string& argument : argv) {
        pointers.push_back(argument.data());
    }
    pointers.push_back(nullptr);
    int error =
        posix_spawnp(&pid, argv[0].c_str(), &actions, &attributes, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return error;
}

}  // namespace FileSystem
