#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

// An absolute URL: a scheme (a letter, then letters, digits, "+", "-" or "."), a ":" and at least
// one character after it. Texts are taken as they are: nothing is escaped or unescaped, so a URL
// may hold spaces, quotes or ";". Control characters are refused, since no browser could be given
// them in one argument.
class NSURL {
  public:
    // Nothing unless `text` is an absolute URL with a scheme.
    static std::optional<NSURL> URLWithString(std::string_view text);

    const std::string& absoluteString() const { return text_; }
    // The scheme as written, without the ":".
    std::string scheme() const { return text_.substr(0, schemeLength_); }

    bool operator==(const NSURL& other) const { return text_ == other.text_; }

  private:
    NSURL(std::string text, size_t schemeLength)
        : text_(std::move(text)), schemeLength_(schemeLength) {}
    std::string text_;
    size_t schemeLength_;
};

// Opens `url` in the system browser: runs `xdg-open URL` (found on PATH) through posix_spawnp, with
// no shell, in a session of its own, its standard input, output and error on /dev/null, and does
// not wait for it. The main run loop reaps the child when SIGCHLD arrives (see
// NSRunLoop::addChildProcess) and logs an xdg-open that failed. Returns false, and logs why, when
// xdg-open cannot be started (it is not installed, for one). `onFailure`, when given, is called
// too, from the run loop for an xdg-open that ended without opening the URL.
bool NSOpenURLInSystemBrowser(const NSURL& url, const std::function<void()>& onFailure = {});
inline bool NSOpenURLInBrowser(const NSURL& url) {
    return NSOpenURLInSystemBrowser(url);
}
