#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "Platform/UIKit/UIBarButtonItem.h"
#include "Platform/UIKit/UIView.h"

// A one-line bar of bar button items. Its buttons answer taps and keys only while the toolbar
// can be seen: in a window, not hidden, and with it and its superviews at alpha 0.01 or more as
// shown at that moment.
class UIToolbar : public UIView {
  public:
    UIToolbar();
    explicit UIToolbar(CGRect frame);

    const std::vector<std::shared_ptr<UIBarButtonItem>>& items() const { return items_; }
    void setItems(std::vector<std::shared_ptr<UIBarButtonItem>> items);
    // Whether it can be seen now (see above).
    bool isVisibleOnScreen() const;
    // Whether it cannot be seen yet but is on its way (fading in: every alpha on the way to the
    // window is 0.01 or more once its animations end), with an enabled item that takes the key.
    bool takesKeyOnceShown(const std::string& key) const;
    // Where an item stands, in the toolbar's coordinates; nothing when it is not one of its items.
    std::optional<CGRect> rectForItem(const UIBarButtonItem* item) const;

    bool touchDown(CGPoint point) override;
    void touchUp(CGPoint point) override;
    bool keyPressed(const std::string& key) override;
    void drawRect(const UIDrawContext& context) override;
    void collectKeyHints(std::vector<UIKeyHint>& hints) const override;

  private:
    UIBarButtonItem* itemAtPoint(CGPoint point) const;
    std::vector<std::shared_ptr<UIBarButtonItem>> items_;
    UIBarButtonItem* pressedItem_ = nullptr;
};
