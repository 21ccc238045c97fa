/*
 * Takes the terminal's events (resize, touches, scroll, keys and pastes), sends each to the right
 * view, responder or controller, and draws the view tree, a bottom key line and an optional help
 * box. The file-level key window pointer and the set of live windows are shared by all windows:
 * the set lets release timers and destroyed responders reach windows safely. Keys and pastes can
 * be queued in heldInput_ while screens slide, while a toolbar fades in or while a new screen is
 * about to focus a field; a run-loop timer later routes them in typed order. Prompts, messages and
 * help each take over the key line, and help also swallows other input.
 */
#include "Platform/UIKit/UIWindow.h"

#include <algorithm>
#include <set>
#include <utility>

#include "Platform/Foundation/NSRunLoop.h"
#include "Platform/Foundation/NSTimer.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIKeyCommand.h"
#include "Platform/UIKit/UIKitInternal.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UISymbol.h"
#include "Platform/UIKit/UITableView.h"
#include "Platform/UIKit/UIText.h"
#include "Platform/UIKit/UITextField.h"
#include "Platform/UIKit/UIToolbar.h"

namespace {

// The one key window for the whole program: set by makeKeyAndVisible and cleared only by that
// window's destructor.
UIWindow* theKeyWindow = nullptr;

// Never destroyed: a window that outlives static destruction (held by the application object)
// still finds it.
std::set<UIWindow*>& windows() {
    // Used by responderWillBeDestroyed to reach every window, and by release timers, which hold a
    // raw window pointer, to check that the window still exists.
    static auto* all = new std::set<UIWindow*>;
    return *all;
}

// Adds the presentation-frame origins of the view and each ancestor below the root; the root's own
// origin is never added. Example: a field at (2,1) inside a view at (0,3) in the window gives
// (2,4).
CGPoint screenOrigin(const UIView* view) {
    CGPoint p{};
    for (const UIView* v = view; v != nullptr && v->superview() != nullptr; v = v->superview()) {
        CGRect f = v->presentationFrame();
        p.x += f.origin.x;
        p.y += f.origin.y;
    }
    return p;
}

bool isTextField(const UIResponder* responder) {
    return dynamic_cast<const UITextField*>(responder) != nullptr;
}

namespace N = UIKeyCommandName;

// A controller under another in its navigation controller may still be seen while the other
// slides in or out; its keys, like its bar buttons, are those of the screen on top.
bool isOnTop(const UIViewController& controller) {
    // A controller outside any navigation controller always counts as on top.
    UINavigationController* navigation = controller.navigationController();
    return navigation == nullptr || navigation->topViewController().get() == &controller;
}

// The command must declare at least one hint, since front() on an empty list is undefined.
const UIKeyHint& firstHint(const char* command) {
    return UIKeyTable::command(command).hints.front();
}

// What a text field would take as text: a paste, or a key that types one character.
bool isText(const UIEvent& event) {
    // A paste always counts as text, whatever it holds.
    if (event.type == UIEvent::Type::paste) {
        return true;
    }
    if (event.type != UIEvent::Type::key || event.key.empty()) {
        return false;
    }
    // The key must decode to exactly one code point spanning the whole string, so a
    // multi-character key name fails while a two-byte character such as "é" passes; control
    // characters below 0x20 and DEL are excluded.
    UIDecodedChar d = UIDecodeUTF8(event.key, 0);
    return d.length == event.key.size() && d.codePoint >= 0x20 && d.codePoint != 0x7F;
}

// Whether a toolbar under `view` is fading in with a button for this key.
bool toolbarComesFor(const UIView& view, const std::string& key) {
    // A hidden or nearly transparent view hides its whole subtree, so toolbars inside it are not
    // searched.
    if (view.isHidden() || view.alpha() < kUIInvisibleAlpha) {
        return false;
    }
    if (const auto* toolbar = dynamic_cast<const UIToolbar*>(&view)) {
        if (toolbar->takesKeyOnceShown(key)) {
            return true;
        }
    }
    const auto& subviews = view.subviews();
    return std::any_of(subviews.begin(), subviews.end(),
                       [&key](const auto& sub) { return toolbarComesFor(*sub, key); });
}

}  // namespace

UIWindow::UIWindow() : UIWindow(UIMainScreenWindowFrame()) {}

// Every window joins the registry for its whole lifetime.
UIWindow::UIWindow(CGRect frame) : UIView(frame) {
    windows().insert(this);
}

// The message timer is cancelled through clearMessage and the release timer directly, because both
// closures use this window; leaving the registry also stops any release closure that still fires.
UIWindow::~UIWindow() {
    clearMessage();
    if (auto timer = releaseTimer_.lock()) {
        timer->invalidate();
    }
    windows().erase(this);
    if (theKeyWindow == this) {
        theKeyWindow = nullptr;
    }
}

// Clears the pointer in every live window so no key or paste chain starts from a destroyed
// responder.
void UIWindow::responderWillBeDestroyed(const UIResponder* responder) {
    for (UIWindow* w : windows()) {
        if (w->firstResponder_ == responder) {
            w->firstResponder_ = nullptr;
        }
    }
}

void UIWindow::makeKeyAndVisible() {
    // Any previous key window loses the role without being told.
    theKeyWindow = this;
    setHidden(false);
    setScreenNeedsDisplay();
}

bool UIWindow::isKeyWindow() const {
    return theKeyWindow == this;
}

UIWindow* UIWindow::keyWindow() {
    return theKeyWindow;
}

void UIWindow::setFirstResponder(UIResponder* responder) {
    if (responder == firstResponder_) {
        return;
    }
    UIResponder* old = firstResponder_;
    // Cleared before resigning so that if resignFirstResponder calls back with nullptr, the early
    // return stops the recursion instead of resigning twice.
    firstResponder_ = nullptr;
    if (old != nullptr) {
        old->resignFirstResponder();
    }
    firstResponder_ = responder;
    setScreenNeedsDisplay();
    // Having a focused responder ends the focus wait in mustWait, so held keys can go on the next
    // run-loop turn.
    if (responder != nullptr && !heldInput_.empty()) {
        scheduleRelease(0);
    }
}

void UIWindow::setIgnoresTouches(bool ignore) {
    if (ignoresTouches_ && !ignore) {
        // The moment the slide ends starts the kFocusWait period that mustWait measures from.
        settledAt_ = NSRunLoop::mainRunLoop().now();
    }
    ignoresTouches_ = ignore;
    // Released from the run loop, not from inside the transition that is ending.
    if (!ignore && !heldInput_.empty()) {
        scheduleRelease(0);
    }
}

void UIWindow::showMessage(std::string text, double seconds) {
    // A new message always cancels the old one's timer, even when the new text is empty.
    if (auto timer = messageTimer_.lock()) {
        timer->invalidate();
    }
    messageTimer_.reset();
    message_ = std::move(text);
    // Messages with a duration up to kUntilNextKey get no timer; they stay until cleared, as
    // routeKey does on the next key.
    if (!message_.empty() && seconds > kUntilNextKey) {
        messageTimer_ = NSTimer::scheduledTimerWithTimeInterval(seconds, [this] {
            messageTimer_.reset();
            clearMessage();
        });
    }
    setScreenNeedsDisplay();
}

void UIWindow::clearMessage() {
    // Nothing to do when there is no text and no timer.
    if (message_.empty() && messageTimer_.expired()) {
        return;
    }
    showMessage("");
}

void UIWindow::setShowingHelp(bool showing) {
    showingHelp_ = showing;
    setScreenNeedsDisplay();
}

void UIWindow::beginPrompt(Prompt prompt) {
    // An open prompt is ended first, so its ended callback runs before the new prompt is stored.
    if (prompting_) {
        endPrompt();
    }
    prompting_ = true;
    prompt_ = std::move(prompt);
    promptText_.clear();
    promptNote_.clear();
    // Cleared so the key line shows the new prompt rather than a message.
    clearMessage();
    setScreenNeedsDisplay();
}

void UIWindow::endPrompt() {
    if (!prompting_) {
        return;
    }
    prompting_ = false;
    // The prompt is taken out before its ended callback runs, so the callback may start another
    // prompt without it being wiped; re-entering endPrompt returns early since prompting_ is
    // already false.
    Prompt ending = std::exchange(prompt_, Prompt{});
    promptText_.clear();
    promptNote_.clear();
    setScreenNeedsDisplay();
    if (ending.ended) {
        ending.ended();
    }
}

void UIWindow::setPromptNote(std::string note) {
    promptNote_ = std::move(note);
    setScreenNeedsDisplay();
}

void UIWindow::editPrompt(std::string text) {
    promptText_ = std::move(text);
    setScreenNeedsDisplay();
    if (prompt_.changed) {
        // The callback may close the prompt or open another; it gets its own copy.
        const auto changed = prompt_.changed;
        changed(promptText_);
    }
}

bool UIWindow::promptKey(const std::string& key) {
    // A synthetic key event so isText can classify the key the same way as window input.
    UIEvent typed;
    typed.key = key;
    if (isText(typed)) {
        editPrompt(promptText_ + key);
        return true;
    }
    // Backspace on empty text closes the prompt; otherwise it removes the last grapheme, e.g. "ab"
    // becomes "a".
    if (key == UIKey::backspace) {
        if (promptText_.empty()) {
            endPrompt();
        } else {
            editPrompt(
                promptText_.substr(0, UIPreviousGraphemeBoundary(promptText_, promptText_.size())));
        }
        return true;
    }
    // Any other key ends the prompt; only the search-end key is consumed, others go on to normal
    // routing afterwards.
    const bool closes = UIKeyTable::handles(N::searchEnd, key);
    endPrompt();
    return closes;
}

UIResponder* UIWindow::nextResponder() const {
    // The application follows the window; routeKey stops its chain before it and asks it last.
    return &UIApplication::sharedApplication();
}

// ---------------------------------------------------------------------------------------------
// Events

void UIWindow::sendEvent(const UIEvent& event) {
    switch (event.type) {
        case UIEvent::Type::resize: {
            // The terminal's last row is kept for the key line and negative sizes become zero; an
            // 80×24 terminal gives an 80×23 frame.
            setFrame(CGRectMake(0, 0, std::max(0, event.width), std::max(0, event.height - 1)));
            return;
        }
        case UIEvent::Type::touchDown: {
            // A new touch always forgets the previous target first.
            touchTarget_.reset();
            touchTargetRaw_ = nullptr;
            // While help shows, a tap only closes it.
            if (showingHelp_) {
                setShowingHelp(false);
                return;
            }
            if (ignoresTouches_) {
                return;
            }
            CGPoint point = CGPointMake(event.x, event.y);
            // The hit view and then each ancestor is offered the touch in its own coordinates; the
            // first to accept receives the move and up events that follow.
            for (UIView* v = hitTest(point); v != nullptr; v = v->superview()) {
                if (v->touchDown(v->convertPointFromView(point, nullptr))) {
                    touchTargetRaw_ = v;
                    touchTarget_ = v->sharedSelf<UIView>();
                    break;
                }
            }
            return;
        }
        case UIEvent::Type::touchMove:
        case UIEvent::Type::touchUp: {
            UIView* target = nullptr;
            // The weak pointer finds a target that still lives; the raw pointer alone is trusted
            // only when it is the window itself.
            if (auto held = touchTarget_.lock()) {
                target = held.get();
            } else if (touchTargetRaw_ == this) {
                target = this;
            }
            // The target is forgotten before touchUp runs, so a handler that starts new touch
            // handling is not disturbed.
            if (event.type == UIEvent::Type::touchUp) {
                touchTarget_.reset();
                touchTargetRaw_ = nullptr;
            }
            if (target == nullptr) {
                return;
            }
            // Keeps the target alive while its handler runs.
            std::shared_ptr<UIView> keep = target->sharedSelf<UIView>();
            CGPoint point = target->convertPointFromView(CGPointMake(event.x, event.y), nullptr);
            if (event.type == UIEvent::Type::touchMove) {
                target->touchMove(point);
            } else {
                target->touchUp(point);
            }
            return;
        }
        case UIEvent::Type::scroll: {
            if (ignoresTouches_ || showingHelp_) {
                return;
            }
            CGPoint point = CGPointMake(event.x, event.y);
            // Offered up the ancestor chain until a view consumes the scroll.
            for (UIView* v = hitTest(point); v != nullptr; v = v->superview()) {
                if (v->scrollWheel(event.delta)) {
                    break;
                }
            }
            return;
        }
        case UIEvent::Type::key:
        case UIEvent::Type::paste:
            // Quit keys skip every queue, so they work mid-slide and behind waiting keys.
            if (event.type == UIEvent::Type::key && UIKeyTable::handles(N::quit, event.key)) {
                routeKey(event.key);
                return;
            }
            // Behind keys that wait, a key waits too: they arrive in the order typed.
            if (!heldInput_.empty() || ignoresTouches_) {
                holdInput(event);
                return;
            }
            // The first key meant for a fading-in toolbar waits kToolbarWait before release is
            // tried.
            if (waitsForToolbar(event)) {
                holdInput(event);
                scheduleRelease(kToolbarWait);
                return;
            }
            routeInput(event);
            return;
    }
}

void UIWindow::routeInput(const UIEvent& event) {
    if (event.type == UIEvent::Type::key) {
        routeKey(event.key);
        return;
    }
    // A paste while help shows is dropped.
    if (showingHelp_) {
        return;
    }
    if (prompting_) {
        std::string line;
        // Newlines, carriage returns and tabs become spaces, other control bytes and DEL are
        // dropped, and bytes from 0x80 up stay so UTF-8 text survives; "a\tb\n" adds "a b ".
        for (char c : event.text) {
            const auto byte = static_cast<unsigned char>(c);
            if (c == '\n' || c == '\r' || c == '\t') {
                line += ' ';
            } else if (byte >= 0x20 && byte != 0x7F) {
                line += c;
            }
        }
        editPrompt(promptText_ + line);
        return;
    }
    // Offered along the responder chain from the focused responder, stopping at the window.
    for (UIResponder* r = firstResponder_; r != nullptr && r != this; r = r->nextResponder()) {
        std::shared_ptr<NSObject> keep = r->sharedSelf();
        if (r->pasteText(event.text)) {
            return;
        }
    }
    // When a responder has the focus and none along its chain took the paste, it is dropped
    // instead of going to a controller.
    if (firstResponder_ != nullptr) {
        return;
    }
    // No field has the focus: the screen on top may take the paste (a list pasted as products).
    std::vector<std::shared_ptr<UIViewController>> controllers;
    // Navigation controllers are skipped, and only controllers on top of their stacks are
    // collected; the one visited last is asked first.
    UIForEachVisibleView(this, [&](UIView* v) {
        UIViewController* controller = v->viewController();
        if (controller != nullptr && dynamic_cast<UINavigationController*>(controller) == nullptr &&
            isOnTop(*controller)) {
            if (auto shared = controller->sharedSelf<UIViewController>()) {
                controllers.push_back(std::move(shared));
            }
        }
    });
    for (auto it = controllers.rbegin(); it != controllers.rend(); ++it) {
        if ((*it)->pasteText(event.text)) {
            return;
        }
    }
}

bool UIWindow::mustWait(const UIEvent& event) const {
    // The checks run in this order: sliding, toolbar, then the focus wait, which only concerns
    // unfocused text input while help is closed.
    if (ignoresTouches_) {
        return true;  // the screens are sliding
    }
    if (waitsForToolbar(event)) {
        return true;
    }
    if (firstResponder_ != nullptr || showingHelp_ || !isText(event)) {
        return false;
    }
    // The screen that has just come gives one of its text fields the focus a moment after it
    // shows: text typed ahead is meant for that field.
    if (visibleTextFields().empty()) {
        return false;
    }
    // The small margin stops a timer that fires exactly at the deadline from waiting a second
    // time.
    return NSRunLoop::mainRunLoop().now() + 1e-9 < settledAt_ + kFocusWait;
}

bool UIWindow::waitsForToolbar(const UIEvent& event) const {
    // F2 right after the Enter that gave the price field the focus is meant for the toolbar that
    // the focus brings, which is not there yet while it starts to fade in.
    return event.type == UIEvent::Type::key && !showingHelp_ && toolbarComesFor(*this, event.key);
}

void UIWindow::holdInput(const UIEvent& event) {
    heldInput_.push_back(event);
}

// A negative delay counts as zero. A pending timer that fires soon enough is kept, otherwise
// replaced: with one due at now+0.3, a request for 0 replaces it while a request for 0.5 keeps it.
void UIWindow::scheduleRelease(double delay) {
    if (auto pending = releaseTimer_.lock()) {
        if (pending->isValid() &&
            pending->fireDate() <= NSRunLoop::mainRunLoop().now() + std::max(0.0, delay)) {
            return;  // one that fires soon enough is on its way
        }
        pending->invalidate();
    }
    UIWindow* window = this;
    releaseTimer_ = NSTimer::scheduledTimerWithTimeInterval(std::max(0.0, delay), [window] {
        if (windows().contains(window)) {
            window->releaseTimer_.reset();  // this one has fired: a later wait needs its own
            window->releaseHeldInput();
        }
    });
}

void UIWindow::releaseHeldInput() {
    // Routed input may drop the last owner of the window, so it is held while the loop runs.
    std::shared_ptr<UIView> keep = sharedSelf<UIView>();
    while (!heldInput_.empty()) {
        // Release stops at the first event that must still wait, so later events never overtake
        // it.
        if (mustWait(heldInput_.front())) {
            // No timer while screens slide; setIgnoresTouches(false) schedules the release when
            // the slide ends.
            if (!ignoresTouches_) {
                // Waits either kToolbarWait or whatever remains of the focus wait, e.g. settled at
                // 10.0 with now 10.1 gives 10.0 + kFocusWait - 10.1.
                scheduleRelease(waitsForToolbar(heldInput_.front())
                                    ? kToolbarWait
                                    : settledAt_ + kFocusWait - NSRunLoop::mainRunLoop().now());
            }
            return;
        }
        UIEvent event = std::move(heldInput_.front());
        heldInput_.pop_front();
        routeInput(event);
        // Each released event can change the screen, so a redraw is requested after each.
        setScreenNeedsDisplay();
    }
}

void UIWindow::routeKey(const std::string& key) {
    clearMessage();  // read by now; the key goes on to do what it does
    UIApplication& app = UIApplication::sharedApplication();
    if (UIKeyTable::handles(N::quit, key)) {
        app.keyPressed(key);
        return;
    }
    // Whether a text field has the focus decides whether "?" and table list keys are text or
    // commands.
    bool editing = isTextField(firstResponder_);
    // Help is modal: only its close key does anything, quit having been handled above.
    if (showingHelp_) {
        if (UIKeyTable::handles(N::helpClose, key)) {
            setShowingHelp(false);
        }
        return;  // the help is in front of everything: other keys do nothing
    }
    // F1 is kept out of the prompt so help can open over it; promptKey returning false means the
    // prompt closed and the key goes on.
    if (prompting_ && key != UIKey::f1) {
        std::shared_ptr<UIView> keep = sharedSelf<UIView>();
        if (promptKey(key)) {
            return;
        }
    }
    // While a field has the focus, "?" is text.
    if (UIKeyTable::handles(N::help, key) && (!editing || key == UIKey::f1)) {
        setShowingHelp(true);
        return;
    }
    // Along the responder chain from the first responder, up to the window. While a text field
    // has the focus, a table on the way does not take its list keys.
    for (UIResponder* r = firstResponder_; r != nullptr && r != this && r != &app;
         r = r->nextResponder()) {
        // While a field is being edited, tables on the chain are skipped so arrow and list keys
        // stay with the form.
        if (editing && dynamic_cast<UITableView*>(r) != nullptr) {
            continue;
        }
        std::shared_ptr<NSObject> keep = r->sharedSelf();
        if (r->keyPressed(key)) {
            return;
        }
    }
    // The window's focus keys come after the chain, so a responder can claim Tab or arrows first.
    if (keyPressed(key)) {
        return;
    }
    std::vector<UITableView*> tables;
    std::vector<UIViewController*> controllers;
    std::vector<UINavigationController*> navigations;
    std::vector<std::shared_ptr<UIView>> others;  // toolbars and buttons
    // One pass collects tables, controllers, navigation controllers and the toolbars and buttons
    // that are asked later, each in visit order.
    UIForEachVisibleView(this, [&](UIView* v) {
        if (auto* table = dynamic_cast<UITableView*>(v)) {
            tables.push_back(table);
        }
        if (auto* nav = dynamic_cast<UINavigationController*>(v->viewController())) {
            navigations.push_back(nav);
        } else if (UIViewController* controller = v->viewController()) {
            controllers.push_back(controller);
        }
        if (dynamic_cast<UIToolbar*>(v) != nullptr || dynamic_cast<UIButton*>(v) != nullptr) {
            if (auto shared = v->sharedSelf<UIView>()) {
                others.push_back(std::move(shared));
            }
        }
    });
    // Only the table visited last is asked, and never while editing.
    if (!editing && !tables.empty()) {
        std::shared_ptr<UIView> keep = tables.back()->sharedSelf<UIView>();
        if (tables.back()->keyPressed(key)) {
            return;
        }
    }
    // Commands that controllers declared (UIKeyCommandAction), as their bar buttons' keys work:
    // for the screen on top.
    for (auto it = controllers.rbegin(); it != controllers.rend(); ++it) {
        if (isOnTop(**it) && UIKeyTable::perform(**it, key)) {
            return;
        }
    }
    // Navigation controllers' bar buttons come after controller commands, the last visited first.
    for (auto it = navigations.rbegin(); it != navigations.rend(); ++it) {
        std::shared_ptr<NSObject> keep = (*it)->sharedSelf();
        if ((*it)->performBarKey(key)) {
            return;
        }
    }
    for (auto it = others.rbegin(); it != others.rend(); ++it) {
        if ((*it)->keyPressed(key)) {
            return;
        }
    }
    // The application is always asked last when nothing else took the key.
    app.keyPressed(key);
}

bool UIWindow::keyPressed(const std::string& key) {
    bool editing = isTextField(firstResponder_);
    // Tab and Shift-Tab wrap around and report the key as unused when no text field is visible.
    if (key == UIKey::tab) {
        return moveFocus(1, true);
    }
    if (key == UIKey::shiftTab) {
        return moveFocus(-1, true);
    }
    // Up and Down move only while editing, stop at the first or last field and always consume the
    // key.
    if (editing && key == UIKey::down) {
        moveFocus(1, false);
        return true;
    }
    if (editing && key == UIKey::up) {
        moveFocus(-1, false);
        return true;
    }
    return false;  // the window's owner, the application, has its turn after the bars
}

std::vector<UIView*> UIWindow::visibleTextFields() const {
    std::vector<UIView*> fields;
    // Only fields whose screen origin lies inside the window's cell area count, and disabled
    // fields are left out.
    CanvasRect area{0, 0, UICellCoordinate(frame().size.width),
                    UICellCoordinate(frame().size.height)};
    UIForEachVisibleView(const_cast<UIWindow*>(this), [&](UIView* v) {
        if (!isTextField(v) || !v->isUserInteractionEnabled()) {
            return;
        }
        CGPoint p = screenOrigin(v);
        if (area.contains(UICellCoordinate(p.x), UICellCoordinate(p.y))) {
            fields.push_back(v);
        }
    });
    // Sorted into reading order, by row then column; stable_sort keeps visit order for fields at
    // the same origin.
    std::stable_sort(fields.begin(), fields.end(), [](UIView* a, UIView* b) {
        CGPoint pa = screenOrigin(a);
        CGPoint pb = screenOrigin(b);
        return pa.y != pb.y ? pa.y < pb.y : pa.x < pb.x;
    });
    return fields;
}

bool UIWindow::moveFocus(int step, bool wrap) {
    std::vector<UIView*> fields = visibleTextFields();
    if (fields.empty()) {
        return false;
    }
    // A focused field that cannot be seen (hidden meanwhile) still marks the place to go from.
    auto* focused = dynamic_cast<UIView*>(firstResponder_);
    bool focusedShown = std::find(fields.begin(), fields.end(), focused) != fields.end();
    // The hidden focused field's position is used: with fields on rows 2, 5 and 8 and the focus on
    // row 6, place is the row 8 field, so forward picks row 8 and backward row 5.
    if (focused != nullptr && isTextField(focused) && !focusedShown && focused->window() == this) {
        CGPoint at = screenOrigin(focused);
        auto place = std::find_if(fields.begin(), fields.end(), [&](UIView* f) {
            CGPoint p = screenOrigin(f);
            return p.y != at.y ? p.y > at.y : p.x > at.x;
        });
        long before = place - fields.begin();
        long count = static_cast<long>(fields.size());
        long index = step > 0 ? before : before - 1;
        if (wrap) {
            // Wrapping also maps negatives into range: index -1 with 3 fields gives (-1 % 3 + 3) %
            // 3 = 2, the last field.
            index = (index % count + count) % count;
        } else if (index < 0 || index >= count) {
            return true;
        }
        std::shared_ptr<UIView> keep = fields[static_cast<size_t>(index)]->sharedSelf<UIView>();
        fields[static_cast<size_t>(index)]->becomeFirstResponder();
        return true;
    }
    auto current = std::find(fields.begin(), fields.end(), focused);
    long index;
    long count = static_cast<long>(fields.size());
    if (current == fields.end()) {
        // With no focused field in the list, forward starts at the first field and backward at the
        // last.
        index = step > 0 ? 0 : count - 1;
    } else {
        index = (current - fields.begin()) + step;
        if (wrap) {
            index = (index % count + count) % count;
        } else if (index < 0 || index >= count) {
            return true;  // at the first or last field: stays
        }
    }
    // What a tap on the field would do.
    std::shared_ptr<UIView> keep = fields[static_cast<size_t>(index)]->sharedSelf<UIView>();
    fields[static_cast<size_t>(index)]->becomeFirstResponder();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Drawing

std::vector<UIKeyHint> UIWindow::keyHints() const {
    return keyHints(false);
}

std::vector<UIKeyHint> UIWindow::keyHints(bool forHelp) const {
    std::vector<UIKeyHint> hints;
    bool anyTextField = false;
    UIForEachVisibleView(const_cast<UIWindow*>(this), [&](UIView* v) {
        // Every visible controller adds its own hints, but key-table command hints only come from
        // controllers on top.
        if (UIViewController* controller = v->viewController()) {
            controller->collectKeyHints(hints);
            if (isOnTop(*controller)) {
                UIKeyTable::collectHints(*controller, hints);
            }
        }
        v->collectKeyHints(hints);
        anyTextField = anyTextField || isTextField(v);
    });
    if (anyTextField) {
        hints.push_back(firstHint(N::formNext));
    }
    // The help lists every key that quits here, once; the bottom line has room for one.
    const UIKeyCommand& quit = UIKeyTable::command(N::quit);
    // The help lists every quit key; the list-quit keys are added in front only when no text field
    // is visible.
    if (forHelp) {
        std::vector<std::string> keys = quit.keys;
        if (!anyTextField) {
            const auto& letter = UIKeyTable::command(N::listQuit).keys;
            keys.insert(keys.begin(), letter.begin(), letter.end());
        }
        hints.push_back({UIKeyListText(keys), quit.hints.front().what});
    } else {
        hints.push_back(anyTextField ? quit.hints.front() : firstHint(N::listQuit));
    }
    UIKeyHint help = firstHint(N::help);
    // While a field has the focus the help hint names F1 only, since "?" types text.
    if (isTextField(firstResponder_)) {
        help.keys = UIKeyListText({UIKey::f1});
    }
    hints.push_back(std::move(help));
    std::vector<UIKeyHint> unique;
    // Duplicates are removed after arrow symbols are applied, keeping the first occurrence and the
    // order; drawKeyLine takes the last hint to be the help hint.
    for (auto& hint : hints) {
        hint.keys = UISymbolArrows(hint.keys);
        if (std::find(unique.begin(), unique.end(), hint) == unique.end()) {
            unique.push_back(std::move(hint));
        }
    }
    return unique;
}

void UIWindow::render(Canvas& canvas) {
    int width = UICellCoordinate(frame().size.width);
    // The canvas is one row taller than the frame; that last row is the key line.
    int height = UICellCoordinate(frame().size.height) + 1;
    if (canvas.width() != width || canvas.height() != height) {
        canvas.resize(width, height);
    }
    canvas.clear();
    // Layout runs before drawing so frames are current; a hidden window still draws its key line.
    layoutIfNeeded();
    if (!isHidden()) {
        drawInto(canvas, CGPointZero, CanvasRect{0, 0, width, height - 1}, 1.0);
    }
    drawKeyLine(canvas, height - 1);
    if (showingHelp_) {
        drawHelp(canvas);
    }
}

void UIWindow::drawPrompt(Canvas& canvas, int y) const {
    // The lead, the text with the cursor after it, then the note. A text too long for the line
    // shows its end, where typing goes on.
    const int width = canvas.width();
    // The note takes at most half the width and is truncated beyond it.
    std::string note = promptNote_.empty() ? std::string() : "  " + promptNote_;
    if (UITextWidth(note) > width / 2) {
        note = UITextTruncated(note, width / 2);
    }
    // One cell is kept for the cursor. Width 40, lead 8 and note 10 leave room 21, so a 30-column
    // text loses its first 9 columns, a grapheme at a time.
    const int room = width - UITextWidth(prompt_.lead) - 1 - UITextWidth(note);
    std::string_view shown = promptText_;
    while (!shown.empty() && UITextWidth(shown) > room) {
        shown.remove_prefix(UINextGraphemeBoundary(shown, 0));
    }
    CellStyle plain;
    CellStyle cursor;
    cursor.reverse = true;
    int x = canvas.drawText(0, y, prompt_.lead, plain);
    x += canvas.drawText(x, y, shown, plain);
    x += canvas.drawText(x, y, " ", cursor, 1);
    CellStyle noted;
    noted.bold = true;
    canvas.drawText(x, y, note, noted);
}

void UIWindow::drawKeyLine(Canvas& canvas, int y) const {
    // Nothing is drawn on a canvas with no rows or columns.
    if (y < 0 || canvas.width() <= 0) {
        return;
    }
    CellStyle line;
    line.dim = true;
    CellStyle keys;
    keys.bold = true;
    keys.role = UIStyleRole::keyName;
    // The key line shows, in order of priority: the help's close key, the prompt, messages, then
    // the hints.
    if (showingHelp_) {
        const UIKeyHint& close = firstHint(N::helpClose);
        int x = canvas.drawText(0, y, close.keys, keys);
        canvas.drawText(x, y, " " + close.what, line);
        return;
    }
    if (prompting_) {
        drawPrompt(canvas, y);
        return;
    }
    const std::string& standing = UIApplication::sharedApplication().standingMessage();
    if (!message_.empty() || !standing.empty()) {
        // A standing message from the application and the window's own message are joined when
        // both exist.
        const std::string text = standing.empty()   ? message_
                                 : message_.empty() ? standing
                                                    : standing + " — " + message_;
        canvas.drawText(0, y, UITextTruncated(UISymbolDashes(text), canvas.width()), CellStyle{});
        return;
    }
    std::vector<UIKeyHint> hints = keyHints();
    // The help key always shows, at the end. The others keep their order, but when they do not
    // all fit before it, the essential ones take the room first, then the useful, then the
    // obvious, each rank in order as long as a hint still fits.
    UIKeyHint help = hints.back();
    hints.pop_back();
    // Each hint takes keys, a space, its text and a two-column gap.
    auto hintWidth = [](const UIKeyHint& h) {
        return UITextWidth(h.keys) + 1 + UITextWidth(h.what) + 2;
    };
    // The help hint is drawn without the trailing gap, so its width counts two less.
    int room = canvas.width() - (hintWidth(help) - 2);
    int total = 0;
    for (const UIKeyHint& hint : hints) {
        total += hintWidth(hint);
    }
    // When all fit, all show in order; otherwise room for the ellipsis is kept and each rank fills
    // in greedily. With room 30 and essential hints of 12 and 20, the first shows, the second is
    // skipped, and a useful one of 10 still fits.
    const bool cut = total > room;
    const std::string more = std::string(UISymbolText(UISymbol::ellipsis)) + " ";
    std::vector<bool> shown(hints.size(), !cut);
    if (cut) {
        room -= UITextWidth(more);
        for (UIKeyHintRank rank :
             {UIKeyHintRank::essential, UIKeyHintRank::useful, UIKeyHintRank::obvious}) {
            for (std::size_t i = 0; i < hints.size(); ++i) {
                if (hints[i].rank == rank && hintWidth(hints[i]) <= room) {
                    shown[i] = true;
                    room -= hintWidth(hints[i]);
                }
            }
        }
    }
    int x = 0;
    for (std::size_t i = 0; i < hints.size(); ++i) {
        if (shown[i]) {
            x += canvas.drawText(x, y, hints[i].keys, keys);
            x += canvas.drawText(x, y, " " + hints[i].what + "  ", line);
        }
    }
    if (cut) {
        x += canvas.drawText(x, y, more, line);
    }
    x += canvas.drawText(x, y, help.keys, keys);
    canvas.drawText(x, y, " " + help.what, line);
}

void UIWindow::drawHelp(Canvas& canvas) const {
    std::vector<UIKeyHint> hints = keyHints(true);
    int keysWidth = 0;
    int whatWidth = 0;
    for (const UIKeyHint& h : hints) {
        keysWidth = std::max(keysWidth, UITextWidth(h.keys));
        whatWidth = std::max(whatWidth, UITextWidth(h.what));
    }
    // The width adds columns for the borders, padding and the gap between keys and text; the
    // height adds the borders, title row and a blank row, and it never covers the key line.
    int boxWidth = std::min(canvas.width(), keysWidth + whatWidth + 7);
    int boxHeight = std::min(canvas.height() - 1, static_cast<int>(hints.size()) + 4);
    // A box too small for its frame is not drawn at all.
    if (boxWidth < 6 || boxHeight < 3) {
        return;
    }
    int left = (canvas.width() - boxWidth) / 2;
    int top = std::max(0, (canvas.height() - 1 - boxHeight) / 2);
    CanvasRect clip{left, top, boxWidth, boxHeight};
    CellStyle frameStyle;
    CellStyle keys;
    keys.bold = true;
    keys.role = UIStyleRole::keyName;
    // Every cell of the box is written, so the views beneath do not show through the blank inside.
    for (int y = top; y < top + boxHeight; ++y) {
        for (int x = left; x < left + boxWidth; ++x) {
            std::string_view glyph = " ";
            bool topEdge = y == top;
            bool bottomEdge = y == top + boxHeight - 1;
            bool leftEdge = x == left;
            bool rightEdge = x == left + boxWidth - 1;
            if (topEdge && leftEdge) {
                glyph = UISymbolText(UISymbol::frameTopLeft);
            } else if (topEdge && rightEdge) {
                glyph = UISymbolText(UISymbol::frameTopRight);
            } else if (bottomEdge && leftEdge) {
                glyph = UISymbolText(UISymbol::frameBottomLeft);
            } else if (bottomEdge && rightEdge) {
                glyph = UISymbolText(UISymbol::frameBottomRight);
            } else if (topEdge || bottomEdge) {
                glyph = UISymbolText(UISymbol::frameHorizontal);
            } else if (leftEdge || rightEdge) {
                glyph = UISymbolText(UISymbol::frameVertical);
            }
            CellStyle style = frameStyle;
            canvas.put(x, y, glyph, 1, style, clip);
            canvas.at(x, y).style = style;
        }
    }
    CanvasRect inner{left + 1, top + 1, boxWidth - 2, boxHeight - 2};
    canvas.drawText(left + 2, top, " Keys ", keys, boxWidth - 4, clip);
    int y = top + 2;
    for (const UIKeyHint& h : hints) {
        // Hints that would reach the bottom border are cut off.
        if (y >= top + boxHeight - 1) {
            break;
        }
        canvas.drawText(left + 2, y, h.keys, keys, keysWidth, inner);
        canvas.drawText(left + 4 + keysWidth, y, h.what, frameStyle, whatWidth, inner);
        ++y;
    }
}
