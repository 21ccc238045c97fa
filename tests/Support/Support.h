#pragma once

// What tests, benchmarks and fuzz targets share: a scratch folder, environment variables set for a
// scope, whole files read and written, and waits on other processes that never outlast their
// deadline. Nothing here knows GoogleTest, so that the benchmarks and fuzz targets can link it.

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace support {

// A fresh folder in `base` (by default $TMPDIR, or /tmp), removed with everything in it at the
// end. `tag` goes into its name, to tell whose folder a stray one was. Throws std::runtime_error
// when it cannot be made.
class TemporaryFolder {
  public:
    explicit TemporaryFolder(std::string_view tag = "test", std::string base = {});
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    // Writes `text` to `name` in the folder and returns the file's path.
    std::string write(const std::string& name, const std::string& text) const;

  private:
    std::string path_;
};

// Removes a folder with everything in it, links not followed; quiet when it is not there.
void removeTree(const std::string& path);

// Sets (or, with null, unsets) an environment variable for a scope and puts the old state back.
class ScopedEnvironment {
  public:
    ScopedEnvironment(const char* name, const char* value);
    ScopedEnvironment(const char* name, const std::string& value)
        : ScopedEnvironment(name, value.c_str()) {}
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

    void set(const char* value);

  private:
    std::string name_;
    std::optional<std::string> old_;
};

// The whole file, or nothing when it cannot be read.
std::optional<std::string> readFile(const std::string& path);

// Writes the whole file, created with `mode` (less the umask) when it is new; throws
// std::runtime_error naming the path when it cannot.
void writeFile(const std::string& path, std::string_view text, mode_t mode = 0666);

// The usual patience of the suite for something another process or the clock is to bring about.
inline constexpr std::chrono::seconds kUsualDeadline{15};

// Waits up to `deadline` for the child `pid` to end and reaps it. Its wait status, or nothing when
// it was still running at the deadline; it is then killed and reaped, so that no test leaves a
// process behind, and a line on stderr says which wait gave up.
std::optional<int> waitForChild(pid_t pid, std::chrono::milliseconds deadline = kUsualDeadline,
                                std::string_view what = "a child process");

// Waits up to `deadline` until `pid` has ended, without reaping it (whoever owns it reaps it).
// False when it was still running at the deadline; it is left as it is.
bool waitUntilEnded(pid_t pid, std::chrono::milliseconds deadline = kUsualDeadline);

// Reads exactly `size` bytes from `fd`, waiting at most `deadline` in all. False on a short read,
// an end of file, an error or the deadline.
bool readWithin(int fd, void* buffer, size_t size,
                std::chrono::milliseconds deadline = kUsualDeadline);

// Reads each descriptor until its end of file, all side by side (so that a full pipe never
// stalls the writer), for at most `deadline` in all. The texts read, one per descriptor;
// `complete` tells whether every one reached its end before the deadline.
std::vector<std::string> readAllWithin(const std::vector<int>& fds,
                                       std::chrono::milliseconds deadline = kUsualDeadline,
                                       bool* complete = nullptr);

// Opens a FIFO for writing once a reader has it open, waiting at most `deadline` for the reader
// (a plain open() would wait for ever). The descriptor, or -1.
int openFifoForWriting(const std::string& path,
                       std::chrono::milliseconds deadline = kUsualDeadline);

// A tool that the tests need is missing. Under CI (CI=true) that is a failure, since a skipped
// check there would pass unseen; elsewhere the check may skip itself.
bool missingToolIsAFailure();

// The text cut into pieces of `size` bytes (the last one shorter), as a reader or writer that
// takes its input in pieces may get it.
inline std::vector<std::string_view> cut(std::string_view text, std::size_t size) {
    std::vector<std::string_view> pieces;
    for (std::size_t at = 0; at < text.size(); at += size) {
        pieces.push_back(text.substr(at, size));
    }
    return pieces;
}

}  // namespace support
