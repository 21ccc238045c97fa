#pragma once

#include <signal.h>
#include <termios.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Terminal/TerminalColorPairs.h"
#include "Platform/Terminal/TerminalInputDecoder.h"
#include "Platform/Terminal/TerminalPalette.h"
#include "Platform/UIKit/UIScreenBackend.h"

class NSTimer;

// The terminal as the application's screen, through ncursesw. Curses only draws: the screen
// reads the terminal's bytes itself, through the run loop, and decodes them, and it turns on
// SGR mouse reports and bracketed paste while it runs. present() rewrites only the cells that
// changed since the last one. The terminal is given back by stop(), at exit, and on a crash.
struct screen;

class TerminalScreen final : public UIScreenBackend {
  public:
    struct Options {
        int inputFd = 0;              // where keys come from
        int outputFd = 1;             // where the screen is drawn
        std::string terminalType;     // empty: $TERM
        std::optional<bool> noColor;  // empty: whether NO_COLOR is set to something
    };

    // Takes over the terminal. Nothing, and the reason in `error`, when it cannot be used.
    static std::unique_ptr<TerminalScreen> open(const Options& options, std::string* error);

    ~TerminalScreen() override;
    TerminalScreen(const TerminalScreen&) = delete;
    TerminalScreen& operator=(const TerminalScreen&) = delete;

    void start(NSRunLoop& loop, std::function<void(const UIEvent&)> deliver) override;
    int width() const override { return columns_; }
    int height() const override { return lines_; }
    void present(const Canvas& canvas) override;
    bool showsOnlyASCII() const override { return !unicode_; }
    void stop() override;
    // OSC 52: the terminal (or tmux with set-clipboard on) puts the text on its clipboard.
    bool setClipboard(std::string_view text) override;

    TerminalColorMode colorMode() const { return colorMode_; }
    bool isUnicode() const { return unicode_; }

    // The terminal may have changed its size (SIGWINCH does this through the run loop).
    void checkSize();

  private:
    TerminalScreen() = default;
    bool setUp(const Options& options, std::string* error);
    void onReadable(int fd);
    void flushEscape();
    void deliverAll(std::vector<UIEvent>& events);
    void suspend();
    void resume();
    void drawCell(const Canvas& canvas, int x, int y);
    const CanvasCell& cellAt(const Canvas& canvas, int x, int y) const;
    void writeModes(bool on);
    void watchSignal(int signo, void (TerminalScreen::*handler)());
    void unwatchSignals();

    struct screen* screen_ = nullptr;
    FILE* out_ = nullptr;
    FILE* in_ = nullptr;
    int outputFd_ = -1;  // the screen's own descriptor of the terminal, for writing and modes
    int readFd_ = -1;
    bool ownsReadFd_ = false;
    bool nonBlocking_ = false;
    struct termios original_ {};
    bool haveOriginal_ = false;

    int columns_ = 0;
    int lines_ = 0;
    bool unicode_ = false;
    TerminalColorMode colorMode_ = TerminalColorMode::none;
    std::unique_ptr<TerminalColorPairs> pairs_;
    std::vector<CanvasCell> shown_;  // what the terminal shows, cell by cell
    std::vector<int> shownPair_;
    bool shownValid_ = false;
    std::vector<unsigned char> changed_;

    TerminalInputDecoder decoder_;
    NSRunLoop* loop_ = nullptr;
    std::function<void(const UIEvent&)> deliver_;
    std::shared_ptr<NSTimer> escapeTimer_;
    struct Watched {
        int signo;
        struct sigaction before;
    };
    std::vector<Watched> watched_;
    bool modesOn_ = false;
    bool guarded_ = false;  // this screen armed the crash guard
};
