/*
 * Drives one application session in-process. launch() resets the virtual clock and the defaults
 * store, builds a UIApplicationSession on a UIHeadlessScreen, and routes the screen's own input
 * through State::deliver. Each action builds the UIEvents a user would cause, delivers them, then
 * calls State::settle. settle() lets the main run loop take one pass at the current time, and
 * tears the session down once the application has asked to end. Actions aimed at views find their
 * cells through visibleRect, which follows what is drawn now. Input sent while no application runs
 * throws std::logic_error from State::deliver, while type() instead stops once the application
 * ends.
 */
#include "Platform/UIKit/UIHeadlessDriver.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "Platform/Foundation/NSRunLoop.h"
#include "Platform/Foundation/NSUserDefaults.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIApplicationSession.h"
#include "Platform/UIKit/UIHeadlessScreen.h"
#include "Platform/UIKit/UIKitInternal.h"
#include "Platform/UIKit/UINavigationBar.h"
#include "Platform/UIKit/UITableView.h"
#include "Platform/UIKit/UIText.h"
#include "Platform/UIKit/UIToolbar.h"
#include "Platform/UIKit/UIWindow.h"

namespace {

NSRunLoop& loop() {
    return NSRunLoop::mainRunLoop();
}

// The cells of the screen where a view shows, as drawn now: its presentation frame, cut by its
// superviews. Empty when it cannot be seen.
CanvasRect visibleRect(const UIView& view) {
    // A view that is not visible in its window gets an empty rect, which every caller treats as
    // off screen.
    if (!view.isVisibleInWindow()) {
        return {};
    }
    // The view and each superview up to the root, so that the walk below can go from the root
    // down.
    std::vector<const UIView*> chain;
    for (const UIView* v = &view; v != nullptr; v = v->superview()) {
        chain.push_back(v);
    }
    double x = 0;
    double y = 0;
    // The starting clip, 1048576 cells each way, only bounds the root's rect, which then becomes
    // the clip.
    CanvasRect clip{0, 0, 1 << 20, 1 << 20};
    // From the root down, x and y sum each frame's origin in points, the frame is turned into
    // cells, and the clip shrinks to its overlap with them. For example, a clip of columns 0..80
    // and a frame at 70..90 leaves 70..80, width 10.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        CGRect f = (*it)->presentationFrame();
        if ((*it)->superview() == nullptr) {
            f.origin = CGPointZero;  // the window's own corner is the screen's
        }
        x += f.origin.x;
        y += f.origin.y;
        int x0 = UICellCoordinate(x);
        int y0 = UICellCoordinate(y);
        int x1 = UICellCoordinate(x + f.size.width);
        int y1 = UICellCoordinate(y + f.size.height);
        int cx0 = std::max(clip.x, x0);
        int cy0 = std::max(clip.y, y0);
        int cx1 = std::min(clip.x + clip.width, x1);
        int cy1 = std::min(clip.y + clip.height, y1);
        // No overlap at any level means the view is cut away entirely, however large it is itself.
        if (cx1 <= cx0 || cy1 <= cy0) {
            return {};
        }
        clip = CanvasRect{cx0, cy0, cx1 - cx0, cy1 - cy0};
    }
    return clip;
}

}  // namespace

struct UIHeadlessDriver::State {
    State(int width, int height) : screen(width, height) {}
    UIHeadlessScreen screen;
    std::unique_ptr<UIApplicationSession> session;

    // Every event passes here, screen input included, so one sent before launch or after the end
    // throws instead of reaching a dead session.
    void deliver(const UIEvent& event) {
        if (!session || session->isTerminated()) {
            throw std::logic_error("UIHeadlessDriver: the application is not running");
        }
        session->deliver(event);
    }
    // What the run loop does after an event: a pass at the current time; an application that
    // asked to end ends.
    void settle() {
        if (!session) {
            return;
        }
        // No pass once the application asked to end, so nothing more runs between the request and
        // the teardown.
        if (!session->terminationRequested()) {
            loop().runOnce(0);
        }
        if (session->terminationRequested()) {
            end();
        }
    }
    void end() {
        if (!session) {
            return;
        }
        // terminate() runs while the session object still exists, and only then is it destroyed.
        session->terminate();
        session.reset();
        // Timers of the ended run would otherwise hold its objects and fire into the next.
        loop().useVirtualClock(loop().now());
    }
};

UIHeadlessDriver::UIHeadlessDriver(int width, int height)
    : state_(std::make_unique<State>(width, height)) {}

UIHeadlessDriver::~UIHeadlessDriver() {
    terminate();
}

void UIHeadlessDriver::launch() {
    // Ends any running application first, so each launch starts from a new session.
    terminate();
    loop().useVirtualClock();
    // A fresh start of the program reads the store afresh.
    NSUserDefaults::resetStandardUserDefaults();
    state_->session = std::make_unique<UIApplicationSession>(state_->screen, loop());
    // The screen's own input goes through State::deliver, so it gets the same running check as the
    // driver's actions.
    state_->screen.start(loop(), [this](const UIEvent& event) { state_->deliver(event); });
    // A launch that throws leaves no half-built session: it is ended before the exception goes on.
    try {
        state_->session->launch();
    } catch (...) {
        state_->end();
        throw;
    }
    // One pass at the current virtual time, so work queued by the launch has run before the test
    // reads the screen.
    state_->settle();
}

void UIHeadlessDriver::setShowsOnlyASCII(bool asciiOnly) {
    state_->screen.setShowsOnlyASCII(asciiOnly);
}

void UIHeadlessDriver::terminate() {
    state_->end();
}

bool UIHeadlessDriver::isRunning() const {
    return state_->session && !state_->session->isTerminated();
}

void UIHeadlessDriver::tap(const UIView& view) {
    CanvasRect r = visibleRect(view);
    if (r.width <= 0 || r.height <= 0) {
        throw std::invalid_argument("UIHeadlessDriver::tap: the view is not on screen");
    }
    // The middle cell of the rect, taking the left or upper one of two middles: x 10 with width 4
    // gives 11, and width 5 gives 12.
    tapAt(r.x + (r.width - 1) / 2, r.y + (r.height - 1) / 2);
}

void UIHeadlessDriver::tapAt(int x, int y) {
    UIEvent down;
    down.type = UIEvent::Type::touchDown;
    down.x = x;
    down.y = y;
    state_->deliver(down);
    UIEvent up = down;
    up.type = UIEvent::Type::touchUp;
    // If the touch-down made the application ask to end, no touch-up is sent, and settle() then
    // ends it.
    if (state_->session && !state_->session->terminationRequested()) {
        state_->deliver(up);
    }
    state_->settle();
}

void UIHeadlessDriver::tapBarButton(const UIBarButtonItem& item) {
    UIWindow* window = UIWindow::keyWindow();
    if (window == nullptr) {
        throw std::logic_error("UIHeadlessDriver::tapBarButton: no window");
    }
    std::optional<std::pair<int, int>> point;
    // Every visible navigation bar and toolbar is asked for the item's rect; when more than one
    // shows it, the last one walked wins.
    UIForEachVisibleView(window, [&](UIView* v) {
        std::optional<CGRect> r;
        if (auto* bar = dynamic_cast<UINavigationBar*>(v)) {
            r = bar->rectForItem(&item);
        } else if (auto* toolbar = dynamic_cast<UIToolbar*>(v)) {
            r = toolbar->rectForItem(&item);
        }
        if (!r) {
            return;
        }
        CanvasRect shown = visibleRect(*v);
        CGPoint origin = v->convertPointToView(CGPointZero, nullptr);
        // The item's middle column and its top row, in screen cells, offset by the bar's origin as
        // convertPointToView gives it with no target view.
        int x = UICellCoordinate(origin.x + r->origin.x + (r->size.width - 1) / 2);
        int y = UICellCoordinate(origin.y + r->origin.y);
        // Only a point inside the bar's visible cells counts, so an item that is clipped away is
        // never tapped.
        if (shown.contains(x, y)) {
            point = std::make_pair(x, y);
        }
    });
    if (!point) {
        throw std::invalid_argument("UIHeadlessDriver::tapBarButton: \"" + item.title() +
                                    "\" is not on screen");
    }
    tapAt(point->first, point->second);
}

void UIHeadlessDriver::tapRow(int row, int section) {
    UITableView* table = frontTable();
    if (table == nullptr) {
        throw std::logic_error("UIHeadlessDriver::tapRow: no table on screen");
    }
    NSIndexPath path(row, section);
    table->scrollToRowAtIndexPath(path);
    // A pass after the scroll, so whatever the scroll queued has run before the table is asked for
    // the row's cell.
    state_->settle();
    std::shared_ptr<UITableViewCell> cell = table->cellForRowAtIndexPath(path);
    if (!cell) {
        throw std::invalid_argument("UIHeadlessDriver::tapRow: row " + std::to_string(row) +
                                    " of section " + std::to_string(section) + " is not on screen");
    }
    // On the row's text, where a finger would go; a row without text is tapped in its middle.
    std::shared_ptr<UILabel> label = cell->textLabel();
    CanvasRect r;
    if (label && !label->text().empty()) {
        r = visibleRect(*label);
        if (r.width > 0) {
            // The label's top row, one cell in from its left edge when it is at least two cells
            // wide: x 5 with width 8 taps 6, and width 1 taps 5.
            tapAt(r.x + std::min(1, r.width - 1), r.y);
            return;
        }
    }
    // A row without text, or whose label shows nothing, is tapped at the middle of the cell's top
    // row.
    r = visibleRect(*cell);
    if (r.width <= 0 || r.height <= 0) {
        throw std::invalid_argument("UIHeadlessDriver::tapRow: the row is not on screen");
    }
    tapAt(r.x + (r.width - 1) / 2, r.y);
}

void UIHeadlessDriver::drag(int fromX, int fromY, int toX, int toY) {
    UIEvent e;
    e.type = UIEvent::Type::touchDown;
    e.x = fromX;
    e.y = fromY;
    state_->deliver(e);
    // Through every cell on the way, as a finger (or the mouse) passes them.
    int steps = std::max(std::abs(toX - fromX), std::abs(toY - fromY));
    for (int i = 1; i <= steps; ++i) {
        e.type = UIEvent::Type::touchMove;
        e.x = fromX + UICellCoordinate(double(toX - fromX) * i / steps);
        e.y = fromY + UICellCoordinate(double(toY - fromY) * i / steps);
        state_->deliver(e);
    }
    e.type = UIEvent::Type::touchUp;
    // The touch-up lands exactly on the target, whatever cells the moves came to.
    e.x = toX;
    e.y = toY;
    state_->deliver(e);
    state_->settle();
}

void UIHeadlessDriver::scroll(int x, int y, int lines) {
    UIEvent e;
    e.type = UIEvent::Type::scroll;
    e.x = x;
    e.y = y;
    e.delta = lines;
    state_->deliver(e);
    state_->settle();
}

void UIHeadlessDriver::key(const std::string& name) {
    UIEvent e;
    e.type = UIEvent::Type::key;
    e.key = name;
    state_->deliver(e);
    state_->settle();
}

void UIHeadlessDriver::type(std::string_view text) {
    size_t offset = 0;
    // Stops as soon as the application ends, so text after a quitting key is dropped rather than
    // throwing.
    while (offset < text.size() && isRunning()) {
        // One UTF-8 character per key, so a multi-byte character such as "é" is a single key.
        UIDecodedChar d = UIDecodeUTF8(text, offset);
        std::string character(text.substr(offset, d.length));
        offset += d.length;
        // Both \n and \r are Enter, so "\r\n" presses Enter twice.
        if (character == "\n" || character == "\r") {
            key("Enter");
        } else if (character == "\t") {
            key("Tab");
        } else {
            key(character);
        }
    }
}

void UIHeadlessDriver::paste(std::string text) {
    UIEvent e;
    e.type = UIEvent::Type::paste;
    e.text = std::move(text);
    state_->deliver(e);
    state_->settle();
}

void UIHeadlessDriver::resize(int width, int height) {
    // The event carries the size the screen holds after setSize, so the application and the screen
    // agree.
    state_->screen.setSize(width, height);
    UIEvent e;
    e.type = UIEvent::Type::resize;
    e.width = state_->screen.width();
    e.height = state_->screen.height();
    state_->deliver(e);
    state_->settle();
}

void UIHeadlessDriver::memoryWarning() {
    if (!isRunning()) {
        throw std::logic_error("UIHeadlessDriver: the application is not running");
    }
    UIApplication::sharedApplication().didReceiveMemoryWarning();
    state_->settle();
}

void UIHeadlessDriver::advance(double seconds) {
    if (!isRunning()) {
        throw std::logic_error("UIHeadlessDriver: the application is not running");
    }
    // Unlike the other actions, no settle() pass follows; only a termination request is checked.
    loop().advance(seconds);
    if (state_->session->terminationRequested()) {
        state_->end();
    }
}

std::string UIHeadlessDriver::screenText() {
    return canvas().text();
}

const Canvas& UIHeadlessDriver::canvas() {
    // While the application runs, a redraw comes first so the canvas is what the views show now.
    // Afterwards, the last canvas the screen was given is returned.
    if (state_->session && !state_->session->isTerminated()) {
        state_->session->redraw();
        return state_->session->canvas();
    }
    return state_->screen.presented();
}

UITableView* UIHeadlessDriver::frontTable() {
    UIWindow* window = UIWindow::keyWindow();
    if (window == nullptr) {
        return nullptr;
    }
    UITableView* front = nullptr;
    // The last visible table the walk visits is taken as the frontmost one.
    UIForEachVisibleView(window, [&](UIView* v) {
        if (auto* table = dynamic_cast<UITableView*>(v)) {
            if (visibleRect(*table).width > 0) {
                front = table;
            }
        }
    });
    return front;
}
