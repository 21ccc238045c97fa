#include "Platform/Terminal/TerminalCrashGuard.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGQUIT};
constexpr int kMaxSignal = 65;

// Everything the handler touches lives here, set up before the handlers are installed.
volatile sig_atomic_t armed = 0;
int resetFd = -1;
struct termios savedModes;
char resetBytes[TerminalCrashGuard::kMaxReset];
size_t resetLength = 0;
struct sigaction previous[kMaxSignal];
bool installed[kMaxSignal];

// Deep enough for the handler when the crash was a stack overflow.
alignas(16) char alternateStack[64 * 1024];
bool alternateStackSet = false;

void writeAll(int fd, const char* data, size_t length) {
    while (length > 0) {
        ssize_t n = write(fd, data, length);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        data += n;
        length -= static_cast<size_t>(n);
    }
}

extern "C" void onFatalSignal(int signo, siginfo_t*, void*) {
    int savedErrno = errno;
    TerminalCrashGuard::restoreNow();
    if (signo > 0 && signo < kMaxSignal && installed[signo]) {
        struct sigaction before = previous[signo];
        if (before.sa_handler == SIG_IGN) {
            before.sa_handler = SIG_DFL;  // a crash cannot be ignored away
        }
        sigaction(signo, &before, nullptr);
        installed[signo] = false;
    } else {
        signal(signo, SIG_DFL);
    }
    errno = savedErrno;
    // Blocked while this handler runs: it is delivered, to the handler put back, on return. A
    // fault that the signal reports happens again on return as well.
    raise(signo);
}

}  // namespace

void TerminalCrashGuard::arm(int fd, const termios& modes, std::string_view reset) {
    armed = 0;
    resetFd = fd;
    savedModes = modes;
    resetLength = std::min(reset.size(), kMaxReset);
    std::memcpy(resetBytes, reset.data(), resetLength);

    if (!alternateStackSet) {
        stack_t current{};
        if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) != 0) {
            stack_t ours{};
            ours.ss_sp = alternateStack;
            ours.ss_size = sizeof alternateStack;
            sigaltstack(&ours, nullptr);
        }
        alternateStackSet = true;
    }
    for (int signo : kSignals) {
        if (installed[signo]) {
            continue;
        }
        struct sigaction before {};
        if (sigaction(signo, nullptr, &before) != 0 || before.sa_handler == SIG_IGN) {
            continue;  // the program's parent wants it ignored: it is not fatal here
        }
        struct sigaction action {};
        action.sa_sigaction = onFatalSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        previous[signo] = before;
        if (sigaction(signo, &action, nullptr) == 0) {
            installed[signo] = true;
        }
    }
    armed = 1;
}

void TerminalCrashGuard::disarm() {
    armed = 0;
    for (int signo : kSignals) {
        if (installed[signo]) {
            sigaction(signo, &previous[signo], nullptr);
            installed[signo] = false;
        }
    }
}

bool TerminalCrashGuard::isArmed() {
    return armed != 0;
}

void TerminalCrashGuard::restoreNow() {
    if (!armed) {
        return;
    }
    armed = 0;
    writeAll(resetFd, resetBytes, resetLength);
    tcsetattr(resetFd, TCSANOW, &savedModes);
}
