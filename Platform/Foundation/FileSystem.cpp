#include "Platform/Foundation/FileSystem.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace FileSystem {

namespace {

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
    if (parent != path && parent != "/" && parent != ".") {
        if (int error = makeDirectories(parent, mode); error != 0) {
            return error;
        }
    }
    if (mkdir(path.c_str(), mode) != 0) {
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

}  // namespace FileSystem
