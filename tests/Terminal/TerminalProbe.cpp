// A small program on the terminal back end, started the way the application starts: the
// registered launcher's options and checks, its screen, the main run loop. It shows its size,
// its process id and the last events it received, so that tests in a real terminal (tmux) can
// see what the back end made of keys, the mouse, pastes and resizes. Keys: q or Ctrl-C ends it;
// "!" crashes it with SIGSEGV, "A" with abort(), to show that the terminal is restored.
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>

#include "Platform/Foundation/NSRunLoop.h"
#include "Platform/UIKit/UIScreenBackend.h"

namespace {

std::string describe(const UIEvent& e) {
    auto at = [&] { return std::to_string(e.x) + "," + std::to_string(e.y); };
    switch (e.type) {
        case UIEvent::Type::key:
            return "key:" + e.key;
        case UIEvent::Type::paste: {
            std::string shown;
            for (char c : e.text) {
                shown += (static_cast<unsigned char>(c) < 0x20) ? '^' : c;
            }
            return "paste:" + shown;
        }
        case UIEvent::Type::touchDown:
            return "down:" + at();
        case UIEvent::Type::touchMove:
            return "move:" + at();
        case UIEvent::Type::touchUp:
            return "up:" + at();
        case UIEvent::Type::scroll:
            return "scroll:" + at() + ":" + std::to_string(e.delta);
        case UIEvent::Type::resize:
            return "resize:" + std::to_string(e.width) + "x" + std::to_string(e.height);
    }
    return "?";
}

void drawText(Canvas& canvas, int x, int y, const std::string& text, const CellStyle& style = {}) {
    // One cell per character; the probe shows only narrow ones.
    for (size_t i = 0; i < text.size();) {
        size_t length = 1;
        while (i + length < text.size() &&
               (static_cast<unsigned char>(text[i + length]) & 0xc0) == 0x80) {
            ++length;
        }
        if (!canvas.contains(x, y)) {
            return;
        }
        canvas.at(x, y).glyph = text.substr(i, length);
        canvas.at(x, y).style = style;
        ++x;
        i += length;
    }
}

}  // namespace

int main(int argc, char** argv) {
    const UIPlatformLauncher* launcher = UIGetPlatformLauncher();
    if (launcher == nullptr) {
        std::fprintf(stderr, "terminal_probe: no launcher registered\n");
        return 3;
    }
    if (auto status = launcher->prepare(argc, argv)) {
        return *status;
    }
    std::unique_ptr<UIScreenBackend> screen = launcher->makeScreen();
    NSRunLoop& loop = NSRunLoop::mainRunLoop();
    std::deque<std::string> last;
    bool dirty = true;

    screen->start(loop, [&](const UIEvent& e) {
        last.push_back(describe(e));
        while (last.size() > 6) {
            last.pop_front();
        }
        dirty = true;
        if (e.type == UIEvent::Type::key && (e.key == "q" || e.key == "Ctrl-C")) {
            loop.stop(0);
        } else if (e.type == UIEvent::Type::key && e.key == "!") {
            void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            *static_cast<volatile int*>(page) = 1;
        } else if (e.type == UIEvent::Type::key && e.key == "A") {
            std::abort();
        }
    });
    auto draw = [&] {
        if (!dirty) {
            return;
        }
        dirty = false;
        Canvas canvas(screen->width(), screen->height());
        drawText(canvas, 0, 0,
                 "probe " + std::to_string(screen->width()) + "x" +
                     std::to_string(screen->height()) + " pid " + std::to_string(getpid()));
        int y = 1;
        for (const std::string& line : last) {
            drawText(canvas, 0, y++, "last " + line);
        }
        CellStyle banner;
        banner.foreground = RGBA{1, 1, 1, 1};
        banner.background = RGBA{0.8f, 0.1f, 0.1f, 1};
        banner.bold = true;
        drawText(canvas, 0, screen->height() - 1, "[banner]", banner);
        screen->present(canvas);
    };
    draw();
    loop.addBeforeWaitingObserver(draw);
    int status = loop.run();
    screen->stop();
    std::printf("probe ended %d\n", status);
    return status;
}
