#include "Classes/FiguresView.h"

#include <algorithm>
#include <cmath>

UI_REGISTER_CLASS(FiguresView);

namespace {

// How many pairs always show, however narrow the header: the overall cost and the bought share.
constexpr size_t kRequiredPairs = 2;

int cells(CGFloat value) {
    return static_cast<int>(std::lround(value));
}

}  // namespace

void FiguresView::layoutSubviews() {
    const std::vector<std::shared_ptr<UIView>>& views = subviews();
    bool same = designed_.size() == views.size();
    for (size_t i = 0; same && i < views.size(); ++i) {
        same = designed_[i].view == views[i].get();
    }
    if (!same) {
        designed_.clear();
        for (const std::shared_ptr<UIView>& v : views) {
            designed_.push_back({v.get(), v->frame()});
        }
    }

    const int width = cells(bounds().size.width);
    const int lines = std::max(1, cells(bounds().size.height));
    const int margin = designed_.empty() ? 0 : cells(designed_.front().frame.origin.x);
    int line = 0;
    int x = 0;              // the first free column of the line
    bool lineUsed = false;  // a pair stands on the line already
    for (size_t i = 0; i + 1 < views.size(); i += 2) {
        UIView& caption = *views[i];
        UIView& value = *views[i + 1];
        const CGRect captionFrame = designed_[i].frame;
        const CGRect valueFrame = designed_[i + 1].frame;
        // The value's place is kept from the caption's start; its width grows with its text.
        const int valueOffset = cells(valueFrame.origin.x - captionFrame.origin.x);
        const int valueWidth =
            std::max(cells(valueFrame.size.width), cells(value.sizeThatFits(CGSizeZero).width));
        const int pairWidth = valueOffset + valueWidth;
        const bool required = i / 2 < kRequiredPairs;

        int at = line == 0 ? std::max(x, cells(captionFrame.origin.x)) : (lineUsed ? x : margin);
        // A pair that does not fit beside the ones before it goes to the next line, when there
        // is one: a later one too, rather than be left out beside an empty line.
        if (lineUsed && at + pairWidth > width && line + 1 < lines) {
            ++line;
            at = margin;
            lineUsed = false;
        }
        const bool fits = at + pairWidth <= width;
        const bool shows = required || fits;
        caption.setHidden(!shows);
        value.setHidden(!shows);
        if (!shows) {
            continue;
        }
        // A required figure wider than any line is cut at the edge with "…", never to a
        // shorter number that reads as another one.
        const int shownWidth = fits ? valueWidth : std::max(1, width - at - valueOffset);
        const int top = line + cells(captionFrame.origin.y);
        caption.setFrame(CGRectMake(at, top, captionFrame.size.width, captionFrame.size.height));
        value.setFrame(CGRectMake(at + valueOffset,
                                  top + cells(valueFrame.origin.y - captionFrame.origin.y),
                                  shownWidth, valueFrame.size.height));
        x = at + pairWidth + 1;
        lineUsed = true;
    }
}
