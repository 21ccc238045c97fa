#include "Platform/Foundation/NSURL.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "Platform/Foundation/FileSystem.h"
#include "Platform/Foundation/NSLog.h"
#include "Platform/Foundation/NSRunLoop.h"

extern char** environ;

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
    if (colon >= text.size() || text[colon] != ':' || colon + 1 >= text.size()) {
        return std::nullopt;
    }
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            return std::nullopt;
        }
    }
    return NSURL(std::string(text), colon);
}

bool NSOpenURLInSystemBrowser(const NSURL& url, const std::function<void()>& onFailure) {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null",
                                         fd == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);
    }
    // The child starts with default signal handling and nothing blocked, whatever the run loop
    // did with them, and away from our terminal.
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int signo : {SIGINT, SIGTERM, SIGHUP, SIGCHLD, SIGWINCH, SIGPIPE, SIGTSTP, SIGQUIT}) {
        sigaddset(&defaults, signo);
    }
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
#ifdef POSIX_SPAWN_SETSID
    flags |= POSIX_SPAWN_SETSID;
#endif
    posix_spawnattr_setflags(&attributes, flags);

    std::string program = "xdg-open";
    std::string argument = url.absoluteString();
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = -1;
    int error = posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        NSLog("Cannot open %s: xdg-open could not be started (%s)", argument.c_str(),
              FileSystem::errorText(error).c_str());
        if (onFailure) {
            onFailure();
        }
        return false;
    }
    NSRunLoop::mainRunLoop().addChildProcess(pid, [argument, onFailure](pid_t, int status) {
        bool failed = false;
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
