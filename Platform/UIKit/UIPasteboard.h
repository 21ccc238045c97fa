#pragma once

#include <functional>
#include <string>

// The system clipboard, reached the way a terminal program reaches it: through `wl-copy` in a
// Wayland session (WAYLAND_DISPLAY), `xclip` or `xsel` in an X session (DISPLAY), and otherwise
// through the terminal itself (OSC 52), which most terminals, and tmux with set-clipboard on,
// take, also over SSH. Helpers are started without a shell and given the text on their standard
// input; one that is missing or fails gives way to the next.
class UIPasteboard {
  public:
    static UIPasteboard& generalPasteboard();

    // Puts `text` on the clipboard. `done` hears how it went there ("with wl-copy", "with
    // xclip", "with xsel", "through the terminal"), or an empty text when no way took it (the
    // log says why). It is called on the main run loop once a helper has ended, or at once
    // when no helper was started.
    void setString(std::string text, std::function<void(const std::string& how)> done);
};
