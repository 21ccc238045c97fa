/*
 * Lays bar button items out left to right on the bar's top row, draws them, and passes touches and
 * keys to them only while the bar is visible in its window. Each item's place is recomputed from
 * the widths of the items before it, so rectForItem, itemAtPoint and drawRect agree on the layout.
 * touchDown marks the item under the touch as pressed, and touchUp taps it only if the release
 * lands on that same item. setItems clears the pressed mark, so a new list starts with nothing
 * pressed.
 */
#include "Platform/UIKit/UIToolbar.h"

#include <algorithm>

#include "Platform/UIKit/UIKitInternal.h"
#include "Platform/UIKit/UINibProperties.h"
#include "Platform/UIKit/UIText.h"

namespace {

// Items stand from the second cell on, each as " title " with one cell between them.
constexpr int kFirstItemX = 1;
constexpr int kGap = 1;

int itemWidth(const UIBarButtonItem& item) {
    // The two extra cells are the spaces that drawRect puts on each side of the title; a title 4
    // cells wide takes 6.
    return UITextWidth(item.title()) + 2;
}

}  // namespace

UIToolbar::UIToolbar() = default;

UIToolbar::UIToolbar(CGRect frame) : UIView(frame) {}

void UIToolbar::setItems(std::vector<std::shared_ptr<UIBarButtonItem>> items) {
    // Null entries are dropped here, which lets the other methods dereference items without
    // checking.
    std::erase(items, nullptr);
    items_ = std::move(items);
    // The pressed item may not be in the new list; clearing it means touchUp finds nothing to tap.
    pressedItem_ = nullptr;
    setNeedsDisplay();
}

bool UIToolbar::isVisibleOnScreen() const {
    return isVisibleInWindow();
}

bool UIToolbar::takesKeyOnceShown(const std::string& key) const {
    // A toolbar that can be seen now is handled by keyPressed; one outside a window has nowhere to
    // appear.
    if (window() == nullptr || isVisibleOnScreen()) {
        return false;
    }
    for (const UIView* v = this; v != nullptr; v = v->superview()) {
        // This reads the model alpha(), not presentationAlpha(), so a view that is fading in
        // already counts at the value it is heading for.
        if (v->isHidden() || v->alpha() < kUIInvisibleAlpha) {
            return false;
        }
    }
    // Only enabled items count, as in keyPressed.
    return std::any_of(items_.begin(), items_.end(), [&key](const auto& item) {
        return item->isEnabled() && UIKeyListContains(item->keyEquivalents(), key);
    });
}

std::optional<CGRect> UIToolbar::rectForItem(const UIBarButtonItem* item) const {
    // Items titled "Save" and "Quit" (4 cells each) are 6 cells wide: the first covers x 1 to 6
    // and the second x 8 to 13, with one cell between them.
    int x = kFirstItemX;
    for (const auto& it : items_) {
        int w = itemWidth(*it);
        if (it.get() == item) {
            return CGRectMake(x, 0, w, 1);
        }
        x += w + kGap;
    }
    return std::nullopt;
}

UIBarButtonItem* UIToolbar::itemAtPoint(CGPoint point) const {
    for (const auto& it : items_) {
        std::optional<CGRect> r = rectForItem(it.get());
        // The rect is one row high, but any row inside the bar's bounds hits, so the item's whole
        // column answers.
        if (r && point.x >= r->origin.x && point.x < r->origin.x + r->size.width && point.y >= 0 &&
            point.y < bounds().size.height) {
            return it.get();
        }
    }
    return nullptr;
}

bool UIToolbar::touchDown(CGPoint point) {
    if (!isVisibleOnScreen()) {
        return false;
    }
    // A touch between items leaves no item pressed (null), yet the touch is still claimed.
    pressedItem_ = itemAtPoint(point);
    setNeedsDisplay();
    return true;  // the bar takes touches between its items too
}

void UIToolbar::touchUp(CGPoint point) {
    // The mark is cleared and redrawn before the early return, so the highlight goes away on every
    // release.
    UIBarButtonItem* pressed = pressedItem_;
    pressedItem_ = nullptr;
    setNeedsDisplay();
    // Releasing off the pressed item, or after the bar can no longer be seen, cancels the tap.
    if (pressed == nullptr || !isVisibleOnScreen() || itemAtPoint(point) != pressed) {
        return;
    }
    for (const auto& it : items_) {
        if (it.get() == pressed) {
            // The copy keeps the item alive through tap(), even if tap() replaces the toolbar's
            // items; the loop returns right after.
            std::shared_ptr<UIBarButtonItem> keep = it;
            keep->tap();
            return;
        }
    }
}

bool UIToolbar::keyPressed(const std::string& key) {
    if (!isVisibleOnScreen()) {
        return false;
    }
    // The first enabled item in list order whose key list holds the key wins; later items with the
    // same key are not tapped.
    for (const auto& it : items_) {
        if (it->isEnabled() && UIKeyListContains(it->keyEquivalents(), key)) {
            std::shared_ptr<UIBarButtonItem> keep = it;
            keep->tap();
            return true;
        }
    }
    return false;
}

void UIToolbar::drawRect(const UIDrawContext& context) {
    UIView::drawRect(context);
    for (const auto& it : items_) {
        std::optional<CGRect> r = rectForItem(it.get());
        CellStyle style;
        // Unpressed items are drawn in reverse video; the pressed one drops it so that it stands
        // out.
        style.reverse = it.get() != pressedItem_;
        style.role = UIStyleRole::barButton;
        style.bold = it->isEnabled();
        style.dim = !it->isEnabled();
        // The text is cut to the width that rectForItem computed.
        context.drawText(static_cast<int>(r->origin.x), 0, " " + it->title() + " ", style,
                         static_cast<int>(r->size.width));
    }
}

void UIToolbar::collectKeyHints(std::vector<UIKeyHint>& hints) const {
    if (!isVisibleOnScreen()) {
        return;
    }
    for (const auto& it : items_) {
        // Disabled items and items with no key equivalents give no hint.
        if (it->isEnabled() && !it->keyEquivalents().empty()) {
            hints.push_back({UIKeyListText(it->keyEquivalents()), it->title()});
        }
    }
}

// What interface files may set on a toolbar: its items, by the ids of bar button items of the
// same file.
namespace {
// The bool only makes the registration run during static initialisation.
const bool kNibProperties = UIRegisterNibProperties<UIToolbar>({
    {"items",
     [](UIToolbar& toolbar, const UINibValue& v) {
         // The resolved items reach setItems as one list, so setting this property replaces all of
         // the items at once.
         v.objects<UIBarButtonItem>(
             "UIBarButtonItem", [&toolbar](std::vector<std::shared_ptr<UIBarButtonItem>> items) {
                 toolbar.setItems(std::move(items));
             });
     }},
});
}  // namespace
