#pragma once

#include <sys/types.h>
#include <sys/uio.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// Small file-system and process helpers shared by the store, the log and the programs the platform
// starts. Nothing here throws; failures come back as an errno value or an empty text.
namespace FileSystem {

// "${VAR:-$HOME/<fallback>}" as the XDG base directories define it: an unset, empty or relative
// value is ignored. Without any usable home the result is empty.
std::string xdgDirectory(const char* variable, std::string_view fallbackUnderHome);

// Where the application keeps its files, worked out here alone so that the store, the log and
// `--help` name the same places: "${XDG_DATA_HOME:-$HOME/.local/share}/cestovo/defaults.json" and
// "${XDG_STATE_HOME:-$HOME/.local/state}/cestovo/cestovo.log", resolved now (with the password
// database's home when HOME is unset or relative). Empty when there is no home to be found.
std::string storePath();
std::string logPath();

// Creates `path` and any missing parents. Folders that are created get `mode`, exactly (the umask
// does not narrow it); folders that exist are left as they are. Returns 0 or an errno value.
int makeDirectories(const std::string& path, unsigned mode);

// Flushes a folder's entries (a rename inside it) to the disk. Returns 0 or an errno value.
int syncDirectory(const std::string& path);

// The folder part of a path ("." when there is none).
std::string parentOf(const std::string& path);

// strerror_r, whichever flavour the C library provides.
std::string errorText(int error);

// Renames without ever replacing what is at `to`: where the file system cannot promise that, the
// caller must hold the folder against other writers. Returns 0 or an errno value (EEXIST when
// `to` exists).
int renameNoReplace(const std::string& from, const std::string& to);

// Swaps what the two names stand for, in one step. Returns 0 or an errno value (EINVAL or ENOSYS
// where the file system or the kernel cannot).
int exchange(const std::string& first, const std::string& second);

// Reads the whole of an open file into `text`. Returns 0 or an errno value (EISDIR for a folder).
int readAll(int fd, std::string& text);

// Writes all of `data`, going on after interrupted and partial writes. Returns 0 or an errno value.
int writeAll(int fd, const char* data, std::size_t size);

// Writes all of the pieces, in order, with gathered writes (through `writev` when it is given).
// Returns 0 or an errno value.
using GatheredWrite = std::function<ssize_t(int fd, const iovec* vectors, int count)>;
int writeAllPieces(int fd, const std::vector<std::string_view>& pieces,
                   const GatheredWrite& writev = {});

// Starts `thread` running `run` with every signal blocked, so that signals stay with the threads
// that wait for them. False when the system would not start a thread.
bool startThreadWithoutSignals(std::thread& thread, std::function<void()> run);

// Closes `fd` on a thread of its own, soon. For the last descriptor of a file that has been
// replaced or removed: that close gives the file's blocks back, which takes the time of a write
// on a large file and need not hold up the caller. Errors of that close are not reported.
void closeLater(int fd);
// Returns once every descriptor handed to closeLater so far is closed.
void finishClosing();

// Starts `argv[0]` (looked up on PATH, no shell) with `argv`, detached from our terminal: its own
// session, default signal handling, nothing blocked, standard output and error to /dev/null,
// standard input from `input` (or /dev/null when it is -1). Does not wait for it: the caller hands
// `pid` to the run loop to be reaped. Returns 0 or an errno value.
int spawnDetached(std::vector<std::string> argv, int input, pid_t& pid);

}  // namespace FileSystem
