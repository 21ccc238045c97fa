/*
 * Implements a button that is pressed by a touch and tapped by lifting inside it, or tapped by one
 * of its keys while visible. Either way sendActions runs every stored action and marks the button
 * for redraw. drawRect shows the title in brackets, styled by the enabled and pressed states. Key
 * hints offer the keys and title with a rank taken from a key command. Interface files set the
 * button through the registered property table and connect actions through the action sender.
 */
#include "Platform/UIKit/UIButton.h"

#include "Platform/UIKit/UIKitInternal.h"
#include "Platform/UIKit/UINibConnections.h"
#include "Platform/UIKit/UINibProperties.h"
#include "Platform/UIKit/UIText.h"

UIButton::UIButton() = default;

UIButton::UIButton(CGRect frame) : UIView(frame) {}

void UIButton::setTitle(std::string title) {
    title_ = std::move(title);
    setNeedsDisplay();
}

void UIButton::addTargetAction(std::function<void()> action) {
    // Empty callables are dropped, so sendActions can call every entry without checking it.
    if (action) {
        actions_.push_back(std::move(action));
    }
}

void UIButton::setKeyEquivalents(std::vector<std::string> keys) {
    keyEquivalents_ = std::move(keys);
}

void UIButton::sendActions() {
    // An action may add actions or release the button: run a copy of the list.
    auto actions = actions_;
    for (auto& action : actions) {
        action();
    }
    setNeedsDisplay();
}

// The touch is claimed only when enabled and inside; the button then draws reversed until touchUp.
bool UIButton::touchDown(CGPoint point) {
    if (!enabled_ || !pointInside(point)) {
        return false;
    }
    pressed_ = true;
    setNeedsDisplay();
    return true;
}

void UIButton::touchUp(CGPoint point) {
    bool wasPressed = pressed_;
    // The press is cleared and redrawn even for a release outside, so the button never stays shown
    // as pressed.
    pressed_ = false;
    setNeedsDisplay();
    // Released outside the button: no tap, as on the phone.
    if (wasPressed && enabled_ && pointInside(point)) {
        sendActions();
    }
}

bool UIButton::keyPressed(const std::string& key) {
    // A key acts only while the button is enabled, lists it and isVisibleInWindow holds; otherwise
    // false lets the key pass on.
    if (!enabled_ || !UIKeyListContains(keyEquivalents_, key) || !isVisibleInWindow()) {
        return false;
    }
    sendActions();
    return true;
}

void UIButton::drawRect(const UIDrawContext& context) {
    UIView::drawRect(context);
    CellStyle style;
    style.bold = enabled_;
    style.dim = !enabled_;
    style.underline = true;
    style.reverse = pressed_;
    style.role = UIStyleRole::button;
    int width = UICellCoordinate(bounds().size.width);
    std::string shown = "[" + title_ + "]";
    // With a width of 5 and the title "Save", "[Save]" needs 6 cells, so the brackets are dropped
    // and "Save" is drawn bare.
    if (UITextWidth(shown) > width) {
        shown = UITextTruncated(title_, width);
    }
    context.drawText(0, 0, shown, style, width);
}

void UIButton::setKeyCommand(const UIKeyCommand& command) {
    setKeyEquivalents(command.keys);
    hintRank_ = command.rank;
}

void UIButton::collectKeyHints(std::vector<UIKeyHint>& hints) const {
    // Disabled buttons and buttons without keys offer no hint; the rank stays essential unless
    // setKeyCommand set one.
    if (enabled_ && !keyEquivalents_.empty()) {
        hints.push_back({UIKeyListText(keyEquivalents_), title_, hintRank_});
    }
}

// What interface files may set on a button.
namespace {
const bool kNibProperties = UIRegisterNibProperties<UIButton>({
    {"title", [](UIButton& button, const UINibValue& v) { button.setTitle(v.text()); }},
    {"keys", [](UIButton& button, const UINibValue& v) { button.setKeyEquivalents(v.texts()); }},
    {"keyCommand",
     [](UIButton& button, const UINibValue& v) { button.setKeyCommand(v.keyCommand()); }},
    {"enabled", [](UIButton& button, const UINibValue& v) { button.setEnabled(v.boolean()); }},
});
const bool kNibSender =
    UIRegisterNibActionSender<UIButton>([](UIButton& button, std::function<void()> action) {
        button.addTargetAction(std::move(action));
    });
}  // namespace
