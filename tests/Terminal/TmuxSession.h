#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/Support/Support.h"

// A command running in a real terminal emulator: a detached tmux session on a server of its own
// (its own socket in a temporary folder, no configuration file), with a given size and
// environment. Tests send keys, bytes and pastes to it, read the pane's text, resize it, and see
// how the command ended. Everything is torn down with the object.
class TmuxSession {
  public:
    struct Options {
        int width = 80;
        int height = 24;
        std::string term = "tmux-256color";  // TERM inside the pane
        std::vector<std::pair<std::string, std::string>> environment;
    };

    static bool available();  // tmux can be run here

    // Runs `command` (a program and its arguments, no shell) in a new session.
    TmuxSession(const std::vector<std::string>& command, const Options& options);
    ~TmuxSession();
    TmuxSession(const TmuxSession&) = delete;
    TmuxSession& operator=(const TmuxSession&) = delete;

    // Keys by tmux's names: "Enter", "Escape", "Up", "C-c", "M-.", "F1", "BTab", or text.
    void sendKeys(const std::vector<std::string>& keys);
    // Text as typed, character by character.
    void sendText(std::string_view text);
    // Bytes exactly as given, as if the terminal had sent them (a mouse report, say).
    void sendBytes(std::string_view bytes);
    // A paste, bracketed when the program asked the terminal for bracketed paste.
    void paste(std::string_view text);

    void resize(int width, int height);

    // The pane's text now, one line per row, without trailing blanks.
    std::string capture() const;
    // Polls the pane until `predicate` holds on its text or `seconds` pass; the last text read.
    bool waitUntil(const std::function<bool(const std::string&)>& predicate, double seconds,
                   std::string* last = nullptr) const;
    bool waitFor(std::string_view text, double seconds = 10.0, std::string* last = nullptr) const;

    // A tmux format evaluated for the pane, e.g. "#{pane_pid}" or "#{mouse_sgr_flag}".
    std::string format(std::string_view expression) const;

    // The command's exit status once it has ended (the pane stays to be read), 128 plus the
    // signal's number if a signal ended it, or nothing if it is still running after `seconds`.
    std::optional<int> waitForExit(double seconds = 10.0) const;

    // How a process that has ended, but that its parent `parent` has not yet waited for, ended
    // (a wait status, as waitpid gives it), read from /proc; nothing if it is still running, has
    // been waited for, or is not `parent`'s.
    static std::optional<int> unreapedStatus(int pid, int parent);

    // The output of a tmux command on this session's server; `ok` tells whether it succeeded.
    std::string tmux(const std::vector<std::string>& args, bool* ok = nullptr) const;

  private:
    support::TemporaryFolder folder_{"tmux"};
    std::string socket_;
    std::string target_ = "probe";
};
