/*
 * Helpers for a store file that sits in a Syncthing folder: they detect the folder's ".stfolder"
 * marker, add a pattern for the store's side files to the folder's ".stignore", and recognise and
 * list the conflict copies Syncthing makes of the store. Every function works from the store's
 * path, and its folder is the parent of that path.
 */
#include "Classes/SharedFolder.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace SharedFolder {

namespace {

std::string nameOf(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

// Every one of the store's own files is named "<store>.<something>": "<store>.tmp",
// "<store>.spare", "<store>.unreadable-<time>", "<store>.<key>.unreadable-<time>".
std::string ownFilesPattern(const std::string& storePath) {
    // For a store "defaults.json" this gives "defaults.json.*", which matches "defaults.json.tmp"
    // but not the store itself.
    return nameOf(storePath) + ".*";
}

}  // namespace

bool isSynced(const std::string& folder) {
    // The error_code overload makes a folder that cannot be checked count as not synced instead of
    // throwing.
    std::error_code error;
    return std::filesystem::exists(std::filesystem::path(folder) / ".stfolder", error);
}

std::string keepOwnFilesHome(const std::string& storePath) {
    const std::filesystem::path ignores =
        std::filesystem::path(storePath).parent_path() / ".stignore";
    const std::string pattern = ownFilesPattern(storePath);
    std::string text;
    // A missing ".stignore" leaves text empty, so a new file holding only the comment and the
    // pattern is written.
    if (std::ifstream in(ignores); in) {
        std::ostringstream all;
        all << in.rdbuf();
        text = all.str();
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            // Only a line exactly equal to the pattern counts, and when one is found nothing is
            // written.
            if (line == pattern) {
                return {};
            }
        }
    }
    // Keeps the added lines from being glued onto a last line that has no newline.
    if (!text.empty() && text.back() != '\n') {
        text += '\n';
    }
    text += "// Cestovo: the spare, temporary files and copies set aside stay on this device\n";
    text += pattern + "\n";
    // Written whole under another name, then renamed: Syncthing reads the file as it changes.
    const std::filesystem::path temporary = ignores.string() + ".cestovo-new";
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << text;
        out.flush();
        if (!out) {
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            return "could not write " + temporary.string();
        }
    }
    std::error_code error;
    std::filesystem::rename(temporary, ignores, error);
    if (error) {
        std::filesystem::remove(temporary, error);
        return "could not write " + ignores.string() + ": " + error.message();
    }
    return {};
}

bool isConflictCopy(const std::string& storePath, std::string_view name) {
    const std::filesystem::path store = nameOf(storePath);
    const std::string stem = store.stem().string() + ".sync-conflict-";
    const std::string extension = store.extension().string();
    // For "defaults.json" a name must start with "defaults.sync-conflict-", end with ".json" and
    // be longer than both together; a store without an extension needs only the prefix.
    return name.size() > stem.size() + extension.size() && name.substr(0, stem.size()) == stem &&
           name.substr(name.size() - extension.size()) == extension;
}

std::vector<std::string> conflictCopies(const std::string& storePath) {
    std::vector<std::string> copies;
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::path(storePath).parent_path();
    // Iteration stops at the first error, so a missing or unreadable folder yields an empty list.
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (isConflictCopy(storePath, name)) {
            copies.push_back(entry->path().string());
        }
    }
    // Sorted by the full path strings.
    std::sort(copies.begin(), copies.end());
    return copies;
}

}  // namespace SharedFolder
