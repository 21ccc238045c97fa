#pragma once

// The platform's tests use the shared test support (tests/Support) under the names they always
// had; exists() and modeOf() are theirs alone.

// Kept for the tests that include this header for them.
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "Platform/Foundation/DefaultsJSON.h"
#include "Platform/Foundation/NSUserDefaults.h"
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

// Sets `text` under "productsDB" in pieces of `size` bytes, saying that synchronize comes next,
// so that a long text is written while it comes. Returns the text as the store kept it.
inline std::string setAhead(NSUserDefaults& store, const std::string& text, std::size_t size) {
    std::string seen;
    store.setObjectForKeyInPieces(
        "productsDB",
        [&](const DefaultsJSON::PieceSink& sink) {
            for (std::string_view piece : support::cut(text, size)) {
                sink(piece);
            }
        },
        [&](std::string_view piece) { seen += piece; }, /*synchronizeNext=*/true);
    return seen;
}

}  // namespace testsupport
