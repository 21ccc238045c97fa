#pragma once

#include <optional>

#include "Platform/UIKit/UIBarButtonItem.h"
#include "Platform/UIKit/UIView.h"

class UINavigationController;

// The one-line bar of a navigation controller: "[Left]" at the left edge (or "[‹ Title]", the
// back button, when the top controller has no left item and a controller lies below it), the top
// controller's title in the middle, "[Right]" at the right edge.
class UINavigationBar : public UIView {
  public:
    explicit UINavigationBar(UINavigationController& controller);

    // Where an item of the bar stands now, in the bar's coordinates; nothing when it is not shown.
    std::optional<CGRect> rectForItem(const UIBarButtonItem* item) const;
    // The items shown now: the left one (or the back button) and the right one.
    std::shared_ptr<UIBarButtonItem> shownLeftItem() const;
    std::shared_ptr<UIBarButtonItem> shownRightItem() const;

    bool touchDown(CGPoint point) override;
    void touchUp(CGPoint point) override;
    void drawRect(const UIDrawContext& context) override;

  private:
    std::shared_ptr<UIBarButtonItem> itemAtPoint(CGPoint point) const;
    UINavigationController& controller_;
    UIBarButtonItem* pressed_ = nullptr;
};
