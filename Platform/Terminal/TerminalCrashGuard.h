#pragma once

#include <termios.h>

#include <string_view>

// Gives the terminal back when the program dies of a signal that the run loop cannot deliver:
// SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS and SIGQUIT. The handler only writes
// bytes prepared in advance and sets the saved terminal modes (both async-signal-safe), then puts
// back the handler that was there before (the default, unless a sanitizer had one) and raises
// the signal again, so the program still dies of it.
class TerminalCrashGuard {
  public:
    // At most this many bytes of reset sequences are kept.
    static constexpr size_t kMaxReset = 512;

    // From now on a fatal signal writes `reset` to `fd` and sets `modes` on it.
    static void arm(int fd, const termios& modes, std::string_view reset);
    // The terminal is back in order: fatal signals take their usual course again.
    static void disarm();
    static bool isArmed();

    // What the handler does before the signal goes on; also for an orderly end without curses.
    static void restoreNow();
};
