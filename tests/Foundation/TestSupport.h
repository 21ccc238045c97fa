#pragma once

// The platform's tests use the shared test support (tests/Support) under the names they always
// had; exists() and modeOf() are theirs alone.

// Kept for the tests that include this header for them.
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>

#include "tests/Support/Support.h"

namespace testsupport {

using support::readFile;
using support::ScopedEnvironment;
using support::TemporaryFolder;
using support::writeFile;

inline bool exists(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

inline unsigned modeOf(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        return 0;
    }
    return info.st_mode & 07777;
}

}  // namespace testsupport
