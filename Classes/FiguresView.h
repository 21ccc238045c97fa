#pragma once

#include <vector>

#include "Platform/UIKit/UIKit.h"

// The list screen's header: figures, each a caption label followed by its value label (its
// subviews taken two by two, in order). Each pair stands where the interface file puts it and is
// moved right, or down to the next line, only as far as a longer figure needs, so that a figure
// is cut only when no line of the header is wide enough for it, and then ends in "…". The first
// two pairs always show; a later pair shows where it fits, on the next line when the one before
// is full, and is hidden when no line has room for it. Its layout follows the figures' texts
// once setNeedsLayout() is called after they change.
class FiguresView : public UIView {
  public:
    FiguresView() = default;
    explicit FiguresView(CGRect frame) : UIView(frame) {}

    void layoutSubviews() override;

  private:
    struct Designed {
        const UIView* view = nullptr;
        CGRect frame;
    };
    // The frames the interface file gave, taken before the first layout moves anything.
    std::vector<Designed> designed_;
};
