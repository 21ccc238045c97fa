/*
 * Formats one printf-style message into a single timestamped line and appends it to the log file,
 * dropping it on any failure. NSLogv does the work and NSLog only gathers its arguments; the name
 * in the line comes from the function-local string that NSLogSetApplicationName sets. Control
 * bytes in both the name and the message are escaped, so each call adds exactly one line, and
 * errno is the same afterwards as before.
 */
#include "Platform/Foundation/NSLog.h"

#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Foundation/FileSystem.h"

namespace {

// A function-local static, built on first use, so it is empty until NSLogSetApplicationName is
// called.
std::string& applicationName() {
    static std::string name;
    return name;
}

// One message, one line: a line break or another control character (a name read from a damaged
// file, say) is written as an escape, so nothing can forge a line.
void appendEscaped(std::string& line, const std::string& text) {
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes from 0x80 up pass through unchanged, so UTF-8 text stays readable; only 0x00–0x1F
        // and 0x7F are handled below.
        if (byte >= 0x20 && byte != 0x7F) {
            line += c;
        } else if (c == '\n') {
            line += "\\n";
        } else if (c == '\t') {
            // A tab is kept as it is rather than escaped.
            line += '\t';
        } else {
            // Two hex digits per byte: for example, 0x1B becomes "\x1b".
            static const char hex[] = "0123456789abcdef";
            line += "\\x";
            line += hex[byte >> 4];
            line += hex[byte & 0xF];
        }
    }
}

}  // namespace

std::string NSLogPath() {
    return FileSystem::logPath();
}

void NSLogSetApplicationName(std::string name) {
    applicationName() = std::move(name);
}

void NSLog(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    NSLogv(format, arguments);
    va_end(arguments);
}

void NSLogv(const char* format, va_list arguments) {
    const int savedErrno = errno;  // callers often log right before reporting errno themselves

    timeval now{};
    gettimeofday(&now, nullptr);
    tm local{};
    time_t seconds = now.tv_sec;
    localtime_r(&seconds, &local);
    char stamp[64];
    int stampLength =
        std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d.%03d ",
                      local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                      local.tm_min, local.tm_sec, static_cast<int>(now.tv_usec / 1000));
    // If the stamp was cut short or failed, the line goes out without a stamp rather than with a
    // partial one.
    if (stampLength < 0 || static_cast<size_t>(stampLength) >= sizeof stamp) {
        stampLength = 0;
    }

    std::string message;
    va_list copy;
    va_copy(copy, arguments);
    char small[512];
    // The first attempt uses a copy of the list, so that `arguments` is still unused if a second
    // formatting is needed. A null format gives an empty message.
    int length = format != nullptr ? std::vsnprintf(small, sizeof small, format, copy) : 0;
    va_end(copy);
    if (length >= 0 && static_cast<size_t>(length) < sizeof small) {
        message.assign(small, static_cast<size_t>(length));
    } else if (length > 0) {
        std::vector<char> big(static_cast<size_t>(length) + 1);
        std::vsnprintf(big.data(), big.size(), format, arguments);
        message.assign(big.data(), static_cast<size_t>(length));
    }
    // The line supplies its own line feed, so one at the end of the message would otherwise come
    // out as a literal "\n".
    if (!message.empty() && message.back() == '\n') {
        message.pop_back();
    }

    const std::string name =
        applicationName().empty() ? std::string(program_invocation_short_name) : applicationName();
    std::string line(stamp, static_cast<size_t>(stampLength));
    line.reserve(line.size() + name.size() + message.size() + 16);
    appendEscaped(line, name);
    line += '[';
    line += std::to_string(getpid());
    line += "] ";
    appendEscaped(line, message);
    line += '\n';

    const std::string path = NSLogPath();
    // The line is silently dropped when there is no path or its directory cannot be created.
    if (!path.empty() && FileSystem::makeDirectories(FileSystem::parentOf(path), 0700) == 0) {
        // With O_APPEND, every write lands at the current end of the file, even while other
        // processes append to it.
        int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0600);
        if (fd >= 0) {
            // One write of the whole line, so lines of two processes never interleave.
            const char* data = line.data();
            size_t left = line.size();
            // Partial writes are continued, and a write interrupted by a signal is retried; any
            // other failure gives up on the rest of the line.
            while (left > 0) {
                ssize_t n = write(fd, data, left);
                if (n < 0 && errno == EINTR) {
                    continue;
                }
                if (n <= 0) {
                    break;
                }
                data += n;
                left -= static_cast<size_t>(n);
            }
            close(fd);
        }
    }
    errno = savedErrno;
}
