#pragma once

#include <string>
#include <string_view>

// Small file-system helpers shared by the store and the log. Nothing here throws; failures come
// back as an errno value or an empty text.
namespace FileSystem {

// "${VAR:-$HOME/<fallback>}" as the XDG base directories define it: an unset, empty or relative
// value is ignored. Without any usable home the result is empty.
std::string xdgDirectory(const char* variable, std::string_view fallbackUnderHome);

// Creates `path` and any missing parents. Folders that are created get `mode`, exactly (the umask
// does not narrow it); folders that exist are left as they are. Returns 0 or an errno value.
int makeDirectories(const std::string& path, unsigned mode);

// Flushes a folder's entries (a rename inside it) to the disk. Returns 0 or an errno value.
int syncDirectory(const std::string& path);

// The folder part of a path ("." when there is none).
std::string parentOf(const std::string& path);

// strerror_r, whichever flavour the C library provides.
std::string errorText(int error);

}  // namespace FileSystem
