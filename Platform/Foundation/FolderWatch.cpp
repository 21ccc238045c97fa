#include "Platform/Foundation/FolderWatch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "Platform/Foundation/FileSystem.h"
#include "Platform/Foundation/NSLog.h"
#include "Platform/Foundation/NSRunLoop.h"

FolderWatch::FolderWatch(const std::string& folder, Handler onChange)
    : onChange_(std::move(onChange)) {
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) {
        NSLog("Changes to %s made elsewhere cannot be watched: %s", folder.c_str(),
              FileSystem::errorText(errno).c_str());
        return;
    }
    // A file is complete once it is closed after writing or renamed in; a removal is told too, so
    // that a file briefly missing while another takes its place is known for what it is, and a
    // creation, for a folder made there (Syncthing's mark of its folders).
    constexpr uint32_t kEvents =
        IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_ONLYDIR;
    if (inotify_add_watch(fd_, folder.c_str(), kEvents) < 0) {
        NSLog("Changes to %s made elsewhere cannot be watched: %s", folder.c_str(),
              FileSystem::errorText(errno).c_str());
        close(fd_);
        fd_ = -1;
        return;
    }
    NSRunLoop::currentRunLoop().addFileDescriptor(fd_, [this](int) { readEvents(); });
}

FolderWatch::~FolderWatch() {
    if (fd_ >= 0) {
        NSRunLoop::currentRunLoop().removeFileDescriptor(fd_);
        close(fd_);
    }
}

void FolderWatch::readEvents() {
    if (fd_ < 0) {
        return;
    }
    std::vector<std::string> names;
    alignas(inotify_event) char buffer[8192];
    for (;;) {
        const ssize_t got = read(fd_, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        for (ssize_t at = 0; at < got;) {
            inotify_event event{};
            std::memcpy(&event, buffer + at, sizeof event);
            const char* name = buffer + at + sizeof(inotify_event);
            // The name is padded with NULs to its length.
            std::string text(name, strnlen(name, event.len));
            // Events lost to a full queue: the empty name says that anything may have changed.
            if ((event.len > 0 || (event.mask & IN_Q_OVERFLOW) != 0) &&
                std::find(names.begin(), names.end(), text) == names.end()) {
                names.push_back(std::move(text));
            }
            at += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
        }
    }
    if (!names.empty() && onChange_) {
        onChange_(names);
    }
}
