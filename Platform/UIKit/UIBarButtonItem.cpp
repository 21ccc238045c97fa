/*
 * Defines the bar button item's tap and the navigation item's two setters, then registers what
 * interface files may set on an item. A tap runs the item's single action and marks the screen for
 * redraw. Loading a file sets the title, keys and enabled state through the property table, and
 * binds a connected action through the action sender.
 */
#include "Platform/UIKit/UIBarButtonItem.h"

#include "Platform/UIKit/UIKeyCommand.h"
#include "Platform/UIKit/UINavigationItem.h"
#include "Platform/UIKit/UINibConnections.h"
#include "Platform/UIKit/UINibProperties.h"
#include "Platform/UIKit/UIView.h"

UIBarButtonItem::UIBarButtonItem(std::string title, std::function<void()> action)
    : title_(std::move(title)), action_(std::move(action)) {}

void UIBarButtonItem::tap() {
    if (!enabled_ || !action_) {
        return;
    }
    // The action may replace this item's action or release the item: call a copy.
    std::function<void()> action = action_;
    action();
    UIView::setScreenNeedsDisplay();
}

// The bool argument is not read: the item is replaced at once and the screen marked for the next
// redraw.
void UINavigationItem::setLeftBarButtonItem(std::shared_ptr<UIBarButtonItem> item, bool) {
    left_ = std::move(item);
    UIView::setScreenNeedsDisplay();
}

void UINavigationItem::setRightBarButtonItem(std::shared_ptr<UIBarButtonItem> item, bool) {
    right_ = std::move(item);
    UIView::setScreenNeedsDisplay();
}

// What interface files may set on a bar button item.
namespace {
const bool kNibProperties = UIRegisterNibProperties<UIBarButtonItem>({
    {"title", [](UIBarButtonItem& item, const UINibValue& v) { item.setTitle(v.text()); }},
    {"keys", [](UIBarButtonItem& item, const UINibValue& v) { item.setKeyEquivalents(v.texts()); }},
    {"keyCommand", [](UIBarButtonItem& item,
                      const UINibValue& v) { item.setKeyEquivalents(v.keyCommand().keys); }},
    {"enabled", [](UIBarButtonItem& item, const UINibValue& v) { item.setEnabled(v.boolean()); }},
});
// A connected action replaces the one before, so the last connection made wins.
const bool kNibSender = UIRegisterNibActionSender<UIBarButtonItem>(
    [](UIBarButtonItem& item, std::function<void()> action) { item.setAction(std::move(action)); });
}  // namespace
