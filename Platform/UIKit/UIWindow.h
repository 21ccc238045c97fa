#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/UIKit/Canvas.h"
#include "Platform/UIKit/UIEvent.h"
#include "Platform/UIKit/UIView.h"

// The one window: it fills the screen but for the bottom line, which shows the keys that work on
// the current screen (F1 or "?" shows them all). It routes touches to the view under them and keys
// to the first responder, then along the responder chain, then to the key equivalents of what is
// on screen.
class NSTimer;

class UIWindow : public UIView {
  public:
    // How long a message stays on the bottom line when nothing else takes it away.
    static constexpr double kMessageSeconds = 4.0;
    // For showMessage: no time limit, the message stays until a key or a newer message.
    static constexpr double kUntilNextKey = 0.0;

    UIWindow();
    explicit UIWindow(CGRect frame);
    ~UIWindow() override;

    void makeKeyAndVisible();
    bool isKeyWindow() const;
    static UIWindow* keyWindow();

    UIResponder* firstResponder() const { return firstResponder_; }
    // Used by UIResponder: the new first responder (or none); the old one is told first.
    void setFirstResponder(UIResponder* responder);

    // One event of the screen: touches, keys, pastes and resizes (a resize sets the window's
    // frame to the new size less the bottom line and lays the views out again).
    void sendEvent(const UIEvent& event);
    // Touches are ignored while this is true (navigation transitions); keys and pastes are held
    // meanwhile and delivered, in order, once it ends.
    void setIgnoresTouches(bool ignore);

    // Type-ahead: keys and pastes that arrive while a transition runs wait here, and reach the
    // screen in the order they came once it has ended. Text among them waits further, at most
    // kFocusWait past the end, while the screen that came shows text fields but none has the
    // focus yet. Ctrl-C and Ctrl-Q never wait.
    // A key for a toolbar that is fading in (F2 for the price toolbar, sent together with the
    // Enter that focuses the price field) waits until the toolbar can be seen, looked at again
    // every kToolbarWait; a toolbar stops being on its way when its fade ends or is undone.
    size_t numberOfHeldEvents() const { return heldInput_.size(); }
    static constexpr double kFocusWait = 0.5;
    static constexpr double kToolbarWait = 1.0 / 60;

    // Composites the window and the bottom line into a canvas as large as the screen.
    void render(Canvas& canvas);
    std::vector<UIKeyHint> keyHints() const;
    bool isShowingHelp() const { return showingHelp_; }

    // The message line: a short text on the bottom line in place of the keys ("Undone: Milk
    // ticked off", "Could not open https://…"), cut with "…" to the width. It goes after
    // `seconds` on the run loop's clock, at the next key (which still does what it does), or
    // when a newer message replaces it. Nothing of it is left scheduled once it is gone. An
    // empty text takes the message away. The application's standing message, when there is one,
    // stands before it (see UIApplication::setStandingMessage).
    void showMessage(std::string text, double seconds = kMessageSeconds);
    void clearMessage();
    const std::string& message() const { return message_; }

    // The prompt: a line typed on the bottom line in place of the keys, as "/" opens a search.
    // While it is open it takes every key first: typed text and Backspace edit it (each edit
    // calls `changed` with the whole text; Backspace on an empty line closes it), Enter and Esc
    // close it, F1 shows the help over it, and any other key closes it and then does what it
    // does. A paste is typed into it as one line. `ended` runs when it closes.
    struct Prompt {
        std::string lead;  // "/"
        std::function<void(const std::string&)> changed;
        std::function<void()> ended;
    };
    void beginPrompt(Prompt prompt);
    void endPrompt();
    bool isPrompting() const { return prompting_; }
    const std::string& promptText() const { return promptText_; }
    // A few words after the typed text ("No product matches"); empty for none.
    void setPromptNote(std::string note);
    const std::string& promptNote() const { return promptNote_; }

    UIResponder* nextResponder() const override;

    // Every window forgets a first responder that is being destroyed.
    static void responderWillBeDestroyed(const UIResponder* responder);

    // Window-level keys that travel along the responder chain: Tab and Shift-Tab (and Down and Up
    // while a text field is first responder) tap the next or previous text field on screen.
    bool keyPressed(const std::string& key) override;
    bool isIgnoringTouches() const { return ignoresTouches_; }
    void setShowingHelp(bool showing);
    // The text fields that can be seen now, in screen order (top to bottom, left to right).
    std::vector<UIView*> visibleTextFields() const;

  private:
    void routeKey(const std::string& key);
    // forHelp: every key that quits, in one hint, for the help box.
    std::vector<UIKeyHint> keyHints(bool forHelp) const;
    void routeInput(const UIEvent& event);
    bool mustWait(const UIEvent& event) const;
    bool waitsForToolbar(const UIEvent& event) const;
    void holdInput(const UIEvent& event);
    void scheduleRelease(double delay);
    void releaseHeldInput();
    void drawKeyLine(Canvas& canvas, int y) const;
    void drawPrompt(Canvas& canvas, int y) const;
    // A key for the open prompt; false when it closed the prompt and goes on.
    bool promptKey(const std::string& key);
    void editPrompt(std::string text);
    void drawHelp(Canvas& canvas) const;
    bool moveFocus(int step, bool wrap);

    UIResponder* firstResponder_ = nullptr;
    bool ignoresTouches_ = false;
    bool showingHelp_ = false;
    std::string message_;
    bool prompting_ = false;
    Prompt prompt_;
    std::string promptText_;
    std::string promptNote_;
    std::weak_ptr<NSTimer> messageTimer_;
    std::deque<UIEvent> heldInput_;
    double settledAt_ = -1e9;  // when the last transition ended
    std::weak_ptr<NSTimer> releaseTimer_;
    std::weak_ptr<UIView> touchTarget_;
    UIView* touchTargetRaw_ = nullptr;
};
