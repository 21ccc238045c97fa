/*
 * Copies text to the system clipboard by trying external helper programs in turn, then falling
 * back to the terminal's own clipboard. setString builds a shared Copy record that holds the text,
 * the helpers chosen from the session's environment, a cursor and the completion callback. tryNext
 * then starts the next helper, with the text as its input from an in-memory file. The run loop's
 * child-process callback keeps the record alive until that helper exits: success ends with done,
 * and failure moves on to the next helper. Each copy therefore reaches done once.
 */
#include "Platform/UIKit/UIPasteboard.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <vector>

#include "Platform/Foundation/FileSystem.h"
#include "Platform/Foundation/NSLog.h"
#include "Platform/Foundation/NSRunLoop.h"
#include "Platform/UIKit/UIApplicationSession.h"

namespace {

struct Helper {
    std::vector<std::string> argv;
};

bool isSet(const char* variable) {
    // A variable that is unset and one that is empty both count as not set.
    const char* value = std::getenv(variable);
    return value != nullptr && value[0] != '\0';
}

std::vector<Helper> helpersForThisSession() {
    std::vector<Helper> helpers;
    // The helpers follow this order: a session with both variables set tries wl-copy, then xclip,
    // then xsel.
    if (isSet("WAYLAND_DISPLAY")) {
        helpers.push_back({{"wl-copy"}});
    }
    if (isSet("DISPLAY")) {
        helpers.push_back({{"xclip", "-selection", "clipboard"}});
        helpers.push_back({{"xsel", "--clipboard", "--input"}});
    }
    return helpers;
}

// The text in an unnamed file in memory, read from its start: the helper reads it at its own
// pace, and a large list can never block the run loop on a full pipe.
int textFile(const std::string& text) {
    // MFD_CLOEXEC closes this descriptor in any program that is exec'd, unless it is passed on
    // explicitly; the name only labels the file.
    int fd = memfd_create("cestovo-clipboard", MFD_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        ssize_t n = write(fd, data, left);
        // Interrupted writes are retried, a short write moves data on by the bytes written, and a
        // write that fails or writes nothing gives up.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            close(fd);
            return -1;
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    // Rewound so that the helper reads from the first byte, not from the end where writing left
    // off.
    if (lseek(fd, 0, SEEK_SET) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Starts the helper with the text on its standard input. Returns its process id, or -1 with the
// reason in `error`.
pid_t spawnHelper(const Helper& helper, const std::string& text, int& error) {
    int input = textFile(text);
    if (input < 0) {
        error = errno;
        return -1;
    }
    pid_t pid = -1;
    error = FileSystem::spawnDetached(helper.argv, input, pid);
    // The descriptor is closed here whether or not the spawn worked.
    close(input);
    return error == 0 ? pid : -1;
}

struct Copy {
    std::string text;
    std::vector<Helper> helpers;
    std::size_t next = 0;
    std::function<void(const std::string&)> done;
};

void tryNext(const std::shared_ptr<Copy>& copy) {
    while (copy->next < copy->helpers.size()) {
        // next is advanced before spawning, so the call made after this helper exits resumes with
        // the helper after it.
        const Helper& helper = copy->helpers[copy->next++];
        const std::string& name = helper.argv[0];
        int error = 0;
        pid_t pid = spawnHelper(helper, copy->text, error);
        if (pid < 0) {
            NSLog("The clipboard helper %s could not be started (%s)", name.c_str(),
                  FileSystem::errorText(error).c_str());
            // A helper that cannot be started is skipped at once, within the same call.
            continue;
        }
        // The lambda holds copy by shared pointer, which keeps the record alive while the helper
        // runs after setString has returned.
        NSRunLoop::mainRunLoop().addChildProcess(pid, [copy, name](pid_t, int status) {
            if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
                copy->done("with " + name);
                return;
            }
            if (WIFEXITED(status)) {
                NSLog("The clipboard helper %s failed (exit status %d)", name.c_str(),
                      WEXITSTATUS(status));
            } else {
                NSLog("The clipboard helper %s ended by signal %d", name.c_str(),
                      WIFSIGNALED(status) ? WTERMSIG(status) : 0);
            }
            // Goes on with the remaining helpers and, after them, with the terminal fallback.
            tryNext(copy);
        });
        return;
    }
    // Reached when every helper failed or the session offered none.
    UIApplicationSession* session = UIApplicationSession::current();
    if (session != nullptr && session->screen().setClipboard(copy->text)) {
        copy->done("through the terminal");
        return;
    }
    NSLog(
        "The list could not be copied: no clipboard helper worked and the screen has no "
        "clipboard");
    copy->done(std::string());
}

}  // namespace

UIPasteboard& UIPasteboard::generalPasteboard() {
    static UIPasteboard pasteboard;
    return pasteboard;
}

void UIPasteboard::setString(std::string text, std::function<void(const std::string& how)> done) {
    auto copy = std::make_shared<Copy>();
    copy->text = std::move(text);
    copy->helpers = helpersForThisSession();
    // A null done becomes a no-op, so every path can call it without a check.
    copy->done = done ? std::move(done) : [](const std::string&) {};
    tryNext(copy);
}
