/*
 * Checks that a text is an absolute URL and opens one by spawning xdg-open. URLWithString scans
 * the scheme, requires a ":" with at least one character after it, and then refuses control bytes.
 * NSOpenURLInSystemBrowser starts xdg-open detached and hands its pid to the main run loop, whose
 * callback later reports a failed exit.
 */
#include "Platform/Foundation/NSURL.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "Platform/Foundation/FileSystem.h"
#include "Platform/Foundation/NSLog.h"
#include "Platform/Foundation/NSRunLoop.h"

namespace {

bool isAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

std::optional<NSURL> NSURL::URLWithString(std::string_view text) {
    if (text.empty() || !isAlpha(text[0])) {
        return std::nullopt;
    }
    size_t colon = 1;
    while (colon < text.size() &&
           (isAlpha(text[colon]) || isDigit(text[colon]) || text[colon] == '+' ||
            text[colon] == '-' || text[colon] == '.')) {
        ++colon;
    }
    // The ":" must end the scheme and be followed by at least one character, so "mailto:" is
    // refused.
    if (colon >= text.size() || text[colon] != ':' || colon + 1 >= text.size()) {
        return std::nullopt;
    }
    for (char c : text) {
        // The cast makes bytes 0x80 and up count as large, so UTF-8 text passes.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            return std::nullopt;
        }
    }
    return NSURL(std::string(text), colon);
}

bool NSOpenURLInSystemBrowser(const NSURL& url, const std::function<void()>& onFailure) {
    const std::string& argument = url.absoluteString();
    pid_t pid = -1;
    int error = FileSystem::spawnDetached({"xdg-open", argument}, -1, pid);
    if (error != 0) {
        NSLog("Cannot open %s: xdg-open could not be started (%s)", argument.c_str(),
              FileSystem::errorText(error).c_str());
        if (onFailure) {
            onFailure();
        }
        return false;
    }
    // The URL and onFailure are captured by copy because the callback runs from the run loop after
    // this function has returned.
    NSRunLoop::mainRunLoop().addChildProcess(pid, [argument, onFailure](pid_t, int status) {
        bool failed = false;
        // A normal exit with status 0 and any other ending that is neither a nonzero exit nor a
        // signal count as success.
        if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
            NSLog("xdg-open could not open %s (exit status %d)", argument.c_str(),
                  WEXITSTATUS(status));
            failed = true;
        } else if (WIFSIGNALED(status)) {
            NSLog("xdg-open ended by signal %d while opening %s", WTERMSIG(status),
                  argument.c_str());
            failed = true;
        }
        if (failed && onFailure) {
            onFailure();
        }
    });
    return true;
}
