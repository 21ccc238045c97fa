#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Tells, through the current run loop, which names in one folder were written, renamed in or
// removed by anyone (inotify): a folder that another program (a sync engine) changes is noticed
// as it changes, with no polling and no wake-up while nothing happens. Several events that came
// together reach `onChange` in one call, each name once, in the order they came; an empty name
// says that events were lost and anything in the folder may have changed.
class FolderWatch {
  public:
    using Handler = std::function<void(const std::vector<std::string>& names)>;
    // Watches `folder` from now on. A folder that cannot be watched (missing, too many watches)
    // is logged, and watching() is false.
    FolderWatch(const std::string& folder, Handler onChange);
    ~FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    bool watching() const { return fd_ >= 0; }
    // Reads what has come and hands it on: the run loop's call, and a test's.
    void readEvents();

  private:
    int fd_ = -1;
    Handler onChange_;
};
