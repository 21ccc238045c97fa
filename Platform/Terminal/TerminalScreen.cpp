#include "Platform/Terminal/TerminalScreen.h"

#include <fcntl.h>
#include <langinfo.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Platform/Foundation/NSRunLoop.h"
#include "Platform/Foundation/NSTimer.h"
#include "Platform/Terminal/TerminalCrashGuard.h"
#include "Platform/Terminal/TerminalGlyph.h"
#include "Platform/Terminal/TerminalTheme.h"

// Curses comes last: its macros must not meet the canvas's method names.
#define NCURSES_NOMACROS 1
#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>
#include <term.h>

namespace {

// Mouse presses, releases and drags in the SGR form, and bracketed paste.
constexpr std::string_view kModesOn = "\x1b[?1000h\x1b[?1002h\x1b[?1006h\x1b[?2004h";
constexpr std::string_view kModesOff = "\x1b[?2004l\x1b[?1006l\x1b[?1002l\x1b[?1000l";

const CanvasCell kBlank{};

TerminalScreen* activeScreen = nullptr;
bool exitHookInstalled = false;

void writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        data.remove_prefix(static_cast<size_t>(n));
    }
}

// A terminfo string without its padding ("$<5>"), which only curses' own output routine obeys.
std::string capability(const char* name) {
    char* value = tigetstr(const_cast<char*>(name));
    if (value == nullptr || value == reinterpret_cast<char*>(-1)) {
        return {};
    }
    std::string out;
    for (const char* p = value; *p != '\0'; ++p) {
        if (p[0] == '$' && p[1] == '<') {
            const char* end = std::strchr(p, '>');
            if (end != nullptr) {
                p = end;
                continue;
            }
        }
        out += *p;
    }
    return out;
}

bool noColorRequested() {
    const char* value = std::getenv("NO_COLOR");
    return value != nullptr && value[0] != '\0';
}

attr_t attributesOf(const CellStyle& style) {
    attr_t attrs = A_NORMAL;
    if (style.bold) {
        attrs |= A_BOLD;
    }
    if (style.dim) {
        attrs |= A_DIM;
    }
    if (style.reverse) {
        attrs |= A_REVERSE;
    }
    if (style.underline) {
        attrs |= A_UNDERLINE;
    }
    return attrs;
}

extern "C" void restoreAtExit() {
    if (activeScreen != nullptr) {
        activeScreen->stop();
    }
}

}  // namespace

std::unique_ptr<TerminalScreen> TerminalScreen::open(const Options& options, std::string* error) {
    std::unique_ptr<TerminalScreen> screen(new TerminalScreen());
    if (!screen->setUp(options, error)) {
        return nullptr;
    }
    return screen;
}

bool TerminalScreen::setUp(const Options& options, std::string* error) {
    auto fail = [&](std::string why) {
        if (error != nullptr) {
            *error = std::move(why);
        }
        stop();
        return false;
    };
    // Only the character type: wide characters work, while numbers never see the locale.
    std::setlocale(LC_CTYPE, "");
    unicode_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;

    if (tcgetattr(options.outputFd, &original_) == 0) {
        haveOriginal_ = true;
    }
    int outCopy = fcntl(options.outputFd, F_DUPFD_CLOEXEC, 3);
    int inCopy = fcntl(options.inputFd, F_DUPFD_CLOEXEC, 3);
    out_ = outCopy >= 0 ? fdopen(outCopy, "w") : nullptr;
    in_ = inCopy >= 0 ? fdopen(inCopy, "r") : nullptr;
    if (out_ == nullptr || in_ == nullptr) {
        if (out_ == nullptr && outCopy >= 0) {
            close(outCopy);
        }
        if (in_ == nullptr && inCopy >= 0) {
            close(inCopy);
        }
        return fail(std::string("cannot use the terminal: ") + std::strerror(errno));
    }
    outputFd_ = outCopy;

    // Keys are read from a descriptor of our own, opened anew, so that making it non-blocking
    // leaves the shell's descriptors (often one open file with the output) as they were.
    if (const char* name = ttyname(options.inputFd)) {
        readFd_ = ::open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    }
    if (readFd_ >= 0) {
        ownsReadFd_ = true;
        nonBlocking_ = true;
    } else {
        readFd_ = inCopy;  // one read() per wake-up, which never blocks in raw mode
    }

    // The window's size comes from the terminal, not from LINES and COLUMNS left in the
    // environment.
    use_env(TRUE);
    use_tioctl(TRUE);
    const char* type = options.terminalType.empty() ? nullptr : options.terminalType.c_str();
    // Asked first on its own: a newterm() that fails leaves memory behind in the library.
    TERMINAL* current = cur_term;
    int status = 0;
    bool known = setupterm(type, outputFd_, &status) == OK;
    if (known) {
        del_curterm(cur_term);
    }
    set_curterm(current);
    if (known) {
        screen_ = newterm(type, out_, in_);
    }
    if (screen_ == nullptr) {
        const char* term = type != nullptr ? type : std::getenv("TERM");
        return fail(std::string("unknown terminal type \"") + (term ? term : "") + "\"");
    }
    set_term(screen_);
    raw();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    typeahead(-1);  // curses never looks at the input
    leaveok(stdscr, TRUE);
    scrollok(stdscr, FALSE);
    curs_set(0);

    bool noColor = options.noColor.value_or(noColorRequested());
    if (!noColor && has_colors() && start_color() == OK) {
        use_default_colors();
        colorMode_ = TerminalPalette::chooseMode(false, true, COLORS);
    } else {
        colorMode_ = TerminalColorMode::none;
    }
    int capacity = colorMode_ == TerminalColorMode::none ? 1 : COLOR_PAIRS;
    pairs_ = std::make_unique<TerminalColorPairs>(capacity, [this](int pair, int fg, int bg) {
        set_term(screen_);
        return init_extended_pair(pair, fg, bg) == OK;
    });

    getmaxyx(stdscr, lines_, columns_);

    // Prepared now, written by the crash guard from a signal handler.
    std::string reset(kModesOff);
    reset += capability("sgr0");
    reset += capability("cnorm");
    std::string leave = capability("rmcup");
    reset += leave.empty() ? "\r\n" : leave;
    if (haveOriginal_) {
        TerminalCrashGuard::arm(outputFd_, original_, reset);
        guarded_ = true;
    }
    activeScreen = this;
    if (!exitHookInstalled) {
        exitHookInstalled = std::atexit(restoreAtExit) == 0;
    }
    return true;
}

TerminalScreen::~TerminalScreen() {
    stop();
}

void TerminalScreen::start(NSRunLoop& loop, std::function<void(const UIEvent&)> deliver) {
    if (screen_ == nullptr) {
        return;
    }
    loop_ = &loop;
    deliver_ = std::move(deliver);
    loop.addFileDescriptor(readFd_, [this](int fd) { onReadable(fd); });
    watchSignal(SIGWINCH, &TerminalScreen::checkSize);
    watchSignal(SIGTSTP, &TerminalScreen::suspend);
    watchSignal(SIGCONT, &TerminalScreen::resume);
    writeModes(true);
    checkSize();
}

void TerminalScreen::watchSignal(int signo, void (TerminalScreen::*handler)()) {
    Watched watched{signo, {}};
    sigaction(signo, nullptr, &watched.before);
    watched_.push_back(watched);
    loop_->addSignalHandler(signo, [this, handler](int) { (this->*handler)(); });
}

void TerminalScreen::unwatchSignals() {
    for (const Watched& watched : watched_) {
        if (loop_ != nullptr) {
            loop_->addSignalHandler(watched.signo, [](int) {});
        }
        sigaction(watched.signo, &watched.before, nullptr);
    }
    watched_.clear();
}

void TerminalScreen::writeModes(bool on) {
    if (outputFd_ < 0 || modesOn_ == on) {
        return;
    }
    if (out_ != nullptr) {
        std::fflush(out_);
    }
    writeAll(outputFd_, on ? kModesOn : kModesOff);
    modesOn_ = on;
}

bool TerminalScreen::setClipboard(std::string_view text) {
    if (outputFd_ < 0) {
        return false;
    }
    static constexpr char kBase64[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string sequence = "\x1b]52;c;";
    sequence.reserve(sequence.size() + (text.size() + 2) / 3 * 4 + 2);
    for (std::size_t i = 0; i < text.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, text.size() - i);
        uint32_t group = 0;
        for (std::size_t k = 0; k < 3; ++k) {
            group = (group << 8) | (k < n ? static_cast<unsigned char>(text[i + k]) : 0u);
        }
        for (std::size_t k = 0; k < 4; ++k) {
            sequence += k <= n ? kBase64[(group >> (18 - 6 * k)) & 0x3f] : '=';
        }
    }
    sequence += '\a';
    if (out_ != nullptr) {
        std::fflush(out_);
    }
    writeAll(outputFd_, sequence);
    return true;
}

void TerminalScreen::stop() {
    if (escapeTimer_) {
        escapeTimer_->invalidate();
        escapeTimer_.reset();
    }
    if (loop_ != nullptr) {
        if (readFd_ >= 0) {
            loop_->removeFileDescriptor(readFd_);
        }
        unwatchSignals();
        loop_ = nullptr;
    }
    deliver_ = nullptr;
    if (screen_ != nullptr) {
        writeModes(false);
        set_term(screen_);
        endwin();
        delscreen(screen_);
        screen_ = nullptr;
    }
    if (haveOriginal_ && outputFd_ >= 0) {
        tcsetattr(outputFd_, TCSANOW, &original_);
    }
    if (guarded_) {
        TerminalCrashGuard::disarm();
        guarded_ = false;
    }
    if (ownsReadFd_ && readFd_ >= 0) {
        close(readFd_);
    }
    readFd_ = -1;
    ownsReadFd_ = false;
    if (out_ != nullptr) {
        std::fclose(out_);
        out_ = nullptr;
    }
    if (in_ != nullptr) {
        std::fclose(in_);
        in_ = nullptr;
    }
    outputFd_ = -1;
    pairs_.reset();
    if (activeScreen == this) {
        activeScreen = nullptr;
    }
}

void TerminalScreen::onReadable(int fd) {
    std::vector<UIEvent> events;
    char buffer[4096];
    bool hungUp = false;
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            decoder_.feed(std::string_view(buffer, static_cast<size_t>(n)), events);
            if (nonBlocking_) {
                continue;
            }
            break;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            break;
        }
        hungUp = true;  // end of file or an error: the terminal is gone
        break;
    }
    if (decoder_.hasPendingEscape() && loop_ != nullptr) {
        if (escapeTimer_) {
            escapeTimer_->invalidate();
        }
        escapeTimer_ = std::make_shared<NSTimer>(
            TerminalInputDecoder::kEscapeDelay, [this](NSTimer&) { flushEscape(); }, std::any{},
            false);
        loop_->addTimer(escapeTimer_);
    } else if (escapeTimer_) {
        escapeTimer_->invalidate();
        escapeTimer_.reset();
    }
    if (hungUp && loop_ != nullptr) {
        // Nothing more will come; ending is what a hang-up asks for, and the run loop knows what
        // the application does on one.
        loop_->removeFileDescriptor(fd);
        kill(getpid(), SIGHUP);
    }
    deliverAll(events);
}

void TerminalScreen::flushEscape() {
    escapeTimer_.reset();
    std::vector<UIEvent> events;
    decoder_.flush(events);
    deliverAll(events);
}

void TerminalScreen::deliverAll(std::vector<UIEvent>& events) {
    for (const UIEvent& event : events) {
        auto deliver = deliver_;  // the receiver may stop the screen
        if (!deliver) {
            return;
        }
        deliver(event);
    }
}

void TerminalScreen::checkSize() {
    if (screen_ == nullptr) {
        return;
    }
    struct winsize size {};
    int rows = lines_, cols = columns_;
    if (ioctl(outputFd_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
        rows = size.ws_row;
        cols = size.ws_col;
    }
    set_term(screen_);
    bool changed = rows != lines_ || cols != columns_;
    if (changed) {
        resizeterm(rows, cols);
        getmaxyx(stdscr, lines_, columns_);
    }
    // The terminal may have reflowed or cleared what it showed: everything is drawn again.
    shownValid_ = false;
    clearok(curscr, TRUE);
    if (changed) {
        UIEvent event;
        event.type = UIEvent::Type::resize;
        event.width = columns_;
        event.height = lines_;
        std::vector<UIEvent> events{event};
        deliverAll(events);
    }
}

void TerminalScreen::suspend() {
    if (screen_ == nullptr) {
        return;
    }
    writeModes(false);
    set_term(screen_);
    endwin();
    // Stop as SIGTSTP would have; SIGCONT, through the run loop, brings the screen back.
    kill(getpid(), SIGSTOP);
}

void TerminalScreen::resume() {
    if (screen_ == nullptr) {
        return;
    }
    set_term(screen_);
    reset_prog_mode();
    writeModes(true);
    checkSize();
    clearok(curscr, TRUE);
    wrefresh(stdscr);
}

const CanvasCell& TerminalScreen::cellAt(const Canvas& canvas, int x, int y) const {
    return canvas.contains(x, y) ? canvas.at(x, y) : kBlank;
}

void TerminalScreen::present(const Canvas& canvas) {
    if (screen_ == nullptr) {
        return;
    }
    set_term(screen_);
    const size_t cells = static_cast<size_t>(columns_) * lines_;
    if (shown_.size() != cells) {
        shown_.assign(cells, kBlank);
        shownPair_.assign(cells, 0);
        shownValid_ = false;
    }
    if (!shownValid_) {
        pairs_->releaseAll();
    }
    changed_.assign(static_cast<size_t>(columns_), 0);
    for (int y = 0; y < lines_; ++y) {
        const size_t row = static_cast<size_t>(y) * columns_;
        bool any = false;
        for (int x = 0; x < columns_; ++x) {
            changed_[x] = !shownValid_ || shown_[row + x] != cellAt(canvas, x, y);
            any = any || changed_[x];
        }
        if (!any) {
            continue;
        }
        // A wide character and the cell to its right are drawn together.
        for (int x = columns_ - 1; x > 0; --x) {
            if (changed_[x] &&
                (cellAt(canvas, x - 1, y).width == 2 || shown_[row + x - 1].width == 2)) {
                changed_[x - 1] = 1;
            }
        }
        for (int x = 0; x + 1 < columns_; ++x) {
            if (changed_[x] && (cellAt(canvas, x, y).width == 2 || shown_[row + x].width == 2)) {
                changed_[x + 1] = 1;
            }
        }
        for (int x = 0; x < columns_; ++x) {
            if (changed_[x]) {
                drawCell(canvas, x, y);
            }
        }
    }
    shownValid_ = true;
    wnoutrefresh(stdscr);
    doupdate();
}

void TerminalScreen::drawCell(const Canvas& canvas, int x, int y) {
    const size_t index = static_cast<size_t>(y) * columns_ + x;
    const CanvasCell& cell = cellAt(canvas, x, y);
    auto wideAt = [&](int cx) {
        return cx >= 0 && cx + 1 < columns_ && cellAt(canvas, cx, y).width == 2 &&
               cellAt(canvas, cx + 1, y).width == 0;
    };

    const CellStyle* style = &cell.style;
    TerminalGlyph glyph;
    bool covered = false;
    if (cell.width == 0) {
        if (wideAt(x - 1)) {
            covered = true;  // the wide character on its left was drawn over it
            style = &cellAt(canvas, x - 1, y).style;
        } else {
            glyph.text = L" ";
        }
    } else {
        glyph = TerminalGlyph::forCell(cell.glyph, wideAt(x) ? 2 : 1, unicode_);
    }

    const CellStyle shownStyle = TerminalTheme::resolve(colorMode_, *style);
    style = &shownStyle;
    TerminalPalette::Pair colors = TerminalPalette::pairFor(colorMode_, *style);
    if (shownValid_) {
        pairs_->release(shownPair_[index]);
    }
    int pair = pairs_->acquire(colors.foreground, colors.background);
    shownPair_[index] = pair;
    shown_[index] = cell;
    if (covered) {
        return;
    }
    // Curses paints a run of blanks in a colour with an erase when the terminal's description
    // says that erasing takes the current background (bce); terminals that do not keep that
    // promise leave such a run in their own background, and a filled area (a highlighted row,
    // the ad banner) shows its colour only under its text. A coloured blank in a run is marked
    // invisible, which changes nothing on screen (a blank has no glyph to hide) but which
    // curses never erases: every cell of the area is written. A lone blank between words is
    // never erased, and is left as it is to spare the attribute changes around it.
    auto sameBlank = [&](int cx) {
        const CanvasCell& other = cellAt(canvas, cx, y);
        return canvas.contains(cx, y) && other.glyph == " " && other.style == cell.style;
    };
    const attr_t attrs = attributesOf(*style);
    const bool inRun = sameBlank(x - 1) || sameBlank(x + 1);
    const attr_t blankAttrs = colors.background >= 0 && inRun ? attrs | A_INVIS : attrs;
    cchar_t cc{};
    setcchar(&cc, glyph.text.c_str(), glyph.text == L" " ? blankAttrs : attrs, 0, &pair);
    mvwadd_wch(stdscr, y, x, &cc);
    if (glyph.padded && x + 1 < columns_) {
        cchar_t blank{};
        setcchar(&blank, L" ", blankAttrs, 0, &pair);
        mvwadd_wch(stdscr, y, x + 1, &blank);
    }
}
