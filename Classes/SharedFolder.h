#pragma once

#include <string>
#include <string_view>
#include <vector>

// The store's folder as a sync engine (Syncthing) carries it between devices. Only the list's own
// file, and the copies the engine makes of it when two devices changed it at once, belong to every
// device; the spare, temporary files and copies set aside are this device's own.
namespace SharedFolder {

// Whether Syncthing carries the folder (it marks its folders with ".stfolder").
bool isSynced(const std::string& folder);

// Makes the folder's ".stignore" name this device's own files beside the store, keeping whatever
// else it says. Returns what went wrong, in words, or nothing.
std::string keepOwnFilesHome(const std::string& storePath);

// Whether `name` is a copy that Syncthing made of the store when two devices changed it at once:
// "defaults.json" gives "defaults.sync-conflict-<date>-<time>-<device>.json".
bool isConflictCopy(const std::string& storePath, std::string_view name);

// Every such copy in the store's folder, oldest name first.
std::vector<std::string> conflictCopies(const std::string& storePath);

}  // namespace SharedFolder
