/*
 * Builds and draws one table row as a view on a character grid. Construction makes a content view
 * holding the labels, then two overlays that stay above everything else. Each setter that changes
 * what stands on the row stores its flag and reruns layoutSubviews, which asks columns() where the
 * content, accessory, reorder control and Delete button fall for the current width and state.
 * drawRect asks columns() again and paints the controls, the checkmark leader and the Delete
 * button into the spaces that layout left free, and partAtPoint uses the same columns to tell the
 * table what a touch hit. Interface files reach the cell through the property and outlet tables
 * registered at the end.
 */
#include "Platform/UIKit/UITableViewCell.h"

#include <algorithm>
#include <cmath>

#include "Platform/UIKit/UIKitInternal.h"
#include "Platform/UIKit/UINibConnections.h"
#include "Platform/UIKit/UINibProperties.h"
#include "Platform/UIKit/UISymbol.h"
#include "Platform/UIKit/UITableCellOverlay.h"
#include "Platform/UIKit/UIText.h"

namespace {

// Length of the fade that clears the selection overlay when a cell is deselected with animation.
constexpr double kDeselectSeconds = 0.3;

const RGBA kRed{0.85f, 0.15f, 0.15f, 1.0f};
const RGBA kWhite{1.0f, 1.0f, 1.0f, 1.0f};

// Style none yields nullopt, so the overlay gets no tint to show.
std::optional<RGBA> tintFor(UITableViewCellSelectionStyle style) {
    switch (style) {
        case UITableViewCellSelectionStyleBlue:
            return RGBA{0.10f, 0.35f, 0.85f, 1.0f};
        case UITableViewCellSelectionStyleGray:
            return RGBA{0.45f, 0.45f, 0.45f, 1.0f};
        case UITableViewCellSelectionStyleNone:
            break;
    }
    return std::nullopt;
}

}  // namespace

UITableViewCell::UITableViewCell(UITableViewCellStyle style, std::string reuseIdentifier)
    : style_(style), reuseIdentifier_(std::move(reuseIdentifier)) {
    makeSubviews();
}

UITableViewCell::UITableViewCell(CGRect frame, std::string reuseIdentifier)
    : UIView(frame),
      style_(UITableViewCellStyleDefault),
      reuseIdentifier_(std::move(reuseIdentifier)) {
    makeSubviews();
}

// Runs from each constructor before any setter; the other methods use textLabel_ and both overlays
// without a null check. detailTextLabel_ exists only for the non-default styles, which is why
// later code tests it or the style first.
void UITableViewCell::makeSubviews() {
    contentView_ = std::make_shared<UIView>();
    addSubview(contentView_);
    textLabel_ = std::make_shared<UILabel>();
    contentView_->addSubview(textLabel_);
    // Subtitle puts a dim detail label on the second line; Value1 and Value2 right-align it and
    // give it the text label's own frame (see layoutSubviews).
    if (style_ != UITableViewCellStyleDefault) {
        detailTextLabel_ = std::make_shared<UILabel>();
        if (style_ == UITableViewCellStyleSubtitle) {
            detailTextLabel_->setDim(true);
        } else {
            detailTextLabel_->setTextAlignment(UITextAlignmentRight);
        }
        contentView_->addSubview(detailTextLabel_);
    }
    selectionOverlay_ = std::make_shared<UITableCellOverlay>(UITableCellOverlay::Kind::selection);
    // Starts invisible; setSelected raises the alpha to show a selection.
    selectionOverlay_->setAlpha(0.0);
    addSubview(selectionOverlay_);
    highlightOverlay_ =
        std::make_shared<UITableCellOverlay>(UITableCellOverlay::Kind::keyboardHighlight);
    // Added after the selection overlay so the keyboard highlight lies above it;
    // keepOverlaysInFront keeps that order.
    addSubview(highlightOverlay_);
    // Called while constructing: a subclass's layout cannot run yet, so name our own.
    UITableViewCell::layoutSubviews();
}

void UITableViewCell::setAccessoryType(UITableViewCellAccessoryType type) {
    accessoryType_ = type;
    // A row marked done reads as done across its whole width, not only by the mark at its edge.
    const bool done = type == UITableViewCellAccessoryCheckmark;
    textLabel_->setSubdued(done);
    if (detailTextLabel_) {
        detailTextLabel_->setSubdued(done);
    }
    // A type other than none claims a glyph column in columns() unless an owned accessory view
    // stands there, so the row is laid out again.
    layoutSubviews();
}

bool UITableViewCell::ownsAccessoryView() const {
    // A view handed to another cell since (the item form gives the same field to whichever cell
    // shows its row) now belongs there: this cell neither lays it out nor takes it away.
    return accessoryView_ && accessoryView_->superview() == this;
}

// The old view is taken away only if it is still this cell's subview. Null clears the accessory
// view, and columns() then falls back to the accessory type's glyph.
bool UITableViewCell::setAccessoryView(std::shared_ptr<UIView> view) {
    // A cell cannot hold itself or a view it is inside as its accessory: it would own itself.
    if (view && isDescendantOfView(view.get())) {
        return false;
    }
    // Re-adding a view this cell still holds would remove and re-add it for nothing; if another
    // cell has taken it since, the code falls through so it comes back here.
    if (view == accessoryView_ && ownsAccessoryView()) {
        return true;
    }
    if (ownsAccessoryView()) {
        accessoryView_->removeFromSuperview();
    }
    accessoryView_ = std::move(view);
    if (accessoryView_) {
        addSubview(accessoryView_);
    }
    layoutSubviews();
    return true;
}

// Deselecting with animation fades the overlay over kDeselectSeconds only while its on-screen
// alpha is above zero; otherwise the alpha is set at once and no animation starts.
void UITableViewCell::setSelected(bool selected, bool animated) {
    selected_ = selected;
    if (selected) {
        // Selection style none shows nothing, and so has nothing to fade when deselected.
        selectionOverlay_->setAlpha(selectionStyle_ == UITableViewCellSelectionStyleNone ? 0.0
                                                                                         : 1.0);
    } else if (animated && selectionOverlay_->presentationAlpha() > 0.0) {
        // Alpha changes between begin and commit are animated rather than applied at once.
        UIView::beginAnimationsContext("UITableViewCellDeselect", nullptr);
        UIView::setAnimationDuration(kDeselectSeconds);
        selectionOverlay_->setAlpha(0.0);
        UIView::commitAnimations();
    } else {
        selectionOverlay_->setAlpha(0.0);
    }
}

// The animated flag is ignored. A repeated value returns without layout; a change moves the
// content right by deleteControlWidth, or back, at the next layout.
void UITableViewCell::setEditing(bool editing, bool /*animated*/) {
    if (editing_ == editing) {
        return;
    }
    editing_ = editing;
    layoutSubviews();
}

void UITableViewCell::setShowsDeleteControl(bool shows) {
    if (showsDeleteControl_ != shows) {
        showsDeleteControl_ = shows;
        layoutSubviews();
    }
}

void UITableViewCell::setShowsReorderControl(bool shows) {
    if (showsReorderControl_ != shows) {
        showsReorderControl_ = shows;
        layoutSubviews();
    }
}

void UITableViewCell::setShowsDeleteButton(bool shows) {
    if (showsDeleteButton_ != shows) {
        showsDeleteButton_ = shows;
        layoutSubviews();
    }
}

void UITableViewCell::setKeyboardHighlighted(bool highlighted) {
    keyboardHighlighted_ = highlighted;
    highlightOverlay_->setOn(highlighted);
}

// Works from the right edge inward. Example: width 40, editing with a reorder control and a
// checkmark, no owned view: contentX 2, reorderX 38, accessoryX 36, contentRight 36. With the
// Delete button shown, deleteButtonX is 32 and accessoryX 30, and the reorder control gets no
// column.
UITableViewCell::Columns UITableViewCell::columns() const {
    // A negative width counts as 0.
    const int width = std::max(0, UICellCoordinate(bounds().size.width));
    Columns c;
    c.contentX = editing_ ? deleteControlWidth : 0;
    int right = width;
    if (showsDeleteButton_) {
        c.deleteButtonX = std::max(0, width - deleteButtonWidth);
        right = c.deleteButtonX;
    } else if (editing_ && showsReorderControl_) {
        c.reorderX = width - 2;
        right = c.reorderX;
    }
    // Any type other than none reserves a glyph column two to the left of whatever stands at the
    // right, unless an owned accessory view takes that place.
    if (accessoryType_ != UITableViewCellAccessoryNone && !ownsAccessoryView()) {
        c.accessoryX = right - 2;
        right = c.accessoryX;
    }
    // Clamped so that a row too narrow for its controls gets an empty content span, never a
    // negative one.
    c.contentRight = std::max(c.contentX, right);
    return c;
}

// Tests in order: Delete button, delete control, reorder control, then content. x is floored, so a
// point at 1.9 falls in column 1.
UITableViewCellPart UITableViewCell::partAtPoint(CGPoint point) const {
    const Columns c = columns();
    const int x = static_cast<int>(std::floor(point.x));
    if (c.deleteButtonX >= 0 && x >= c.deleteButtonX) {
        return UITableViewCellPart::deleteButton;
    }
    if (editing_ && showsDeleteControl_ && x < deleteControlWidth) {
        return UITableViewCellPart::deleteControl;
    }
    // The reorder control's column and the blanks beside it: a small target is hard to hit.
    if (c.reorderX >= 0 && x >= c.reorderX - 1) {
        return UITableViewCellPart::reorderControl;
    }
    return UITableViewCellPart::content;
}

// Leaves the order alone when the last two subviews are already the selection overlay and then the
// highlight overlay; otherwise it brings both forward, highlight last, so a view added later, such
// as an accessory view, cannot cover them.
void UITableViewCell::keepOverlaysInFront() {
    const auto& views = subviews();
    size_t n = views.size();
    if (n >= 2 && views[n - 2] == selectionOverlay_ && views[n - 1] == highlightOverlay_) {
        return;
    }
    bringSubviewToFront(selectionOverlay_);
    bringSubviewToFront(highlightOverlay_);
}

// The content view spans contentX to contentRight at the full height, and each label is one line
// tall inside it, starting at column 1 of the content view.
void UITableViewCell::layoutSubviews() {
    const CGRect own = bounds();
    const int height = std::max(1, UICellCoordinate(own.size.height));
    const Columns c = columns();
    int contentRight = c.contentRight;
    if (ownsAccessoryView()) {
        // The label keeps the width of its text (and a blank after it); the view takes the rest,
        // on the row's first line.
        int available = c.contentRight - c.contentX;
        // A text four columns wide gives 6 columns, but never more than half the span, so a
        // 10-column span caps it at 5.
        int labelWidth = textLabel_->text().empty() ? 0 : 1 + UITextWidth(textLabel_->text()) + 1;
        labelWidth = std::min(labelWidth, available / 2);
        contentRight = c.contentX + labelWidth;
        // The view ends one column before contentRight and never before it starts, so its width is
        // never negative.
        int accessoryRight = std::max(contentRight, c.contentRight - 1);
        accessoryView_->setFrame(CGRectMake(contentRight, 0, accessoryRight - contentRight, 1));
    }
    const int contentWidth = std::max(0, contentRight - c.contentX);
    contentView_->setFrame(CGRectMake(c.contentX, 0, contentWidth, own.size.height));
    // Text starts one column in, and a blank column separates it from what stands at its right.
    const int textWidth = std::max(0, contentWidth - (ownsAccessoryView() ? 1 : 2));
    switch (style_) {
        case UITableViewCellStyleSubtitle:
            textLabel_->setFrame(CGRectMake(1, 0, textWidth, 1));
            detailTextLabel_->setFrame(CGRectMake(1, height > 1 ? 1 : 0, textWidth, 1));
            detailTextLabel_->setHidden(height < 2);
            break;
        case UITableViewCellStyleValue1:
        case UITableViewCellStyleValue2:
            textLabel_->setFrame(CGRectMake(1, 0, textWidth, 1));
            detailTextLabel_->setFrame(CGRectMake(1, 0, textWidth, 1));
            break;
        case UITableViewCellStyleDefault:
            textLabel_->setFrame(CGRectMake(1, 0, textWidth, 1));
            break;
    }
    selectionOverlay_->setFrame(own);
    highlightOverlay_->setFrame(own);
    // Applied here and again in drawRect because setSelectionStyle only stores the style.
    selectionOverlay_->setTint(tintFor(selectionStyle_));
    // Last, so the overlays sit above any subview added since the previous layout.
    keepOverlaysInFront();
}

void UITableViewCell::drawRect(const UIDrawContext& context) {
    UIView::drawRect(context);
    // The selection style may have changed since the last layout.
    selectionOverlay_->setTint(tintFor(selectionStyle_));
    const CGRect own = bounds();
    const int height = std::max(1, UICellCoordinate(own.size.height));
    const int middle = (height - 1) / 2;
    const Columns c = columns();
    // The Delete button keeps its red and white on a highlighted or selected row.
    highlightOverlay_->setKeepsColoursFrom(c.deleteButtonX);
    selectionOverlay_->setKeepsColoursFrom(c.deleteButtonX);
    if (editing_ && showsDeleteControl_) {
        CellStyle red;
        red.foreground = kRed;
        red.bold = true;
        context.drawText(0, middle, UISymbolText(UISymbol::deleteControl), red, 1);
    }
    if (c.reorderX >= 0) {
        CellStyle dim;
        dim.dim = true;
        context.drawText(c.reorderX, middle, UISymbolText(UISymbol::reorderControl), dim, 1);
    }
    // Only a checkmark gets leader dots; the other types draw just their glyph.
    if (c.accessoryX >= 0 && accessoryType_ == UITableViewCellAccessoryCheckmark) {
        drawLeader(context, middle, c);
    }
    if (c.accessoryX >= 0) {
        // Every accessory type other than checkmark, detailDisclosureButton included, draws the
        // disclosure glyph.
        std::string_view glyph = UISymbolText(accessoryType_ == UITableViewCellAccessoryCheckmark
                                                  ? UISymbol::checkmark
                                                  : UISymbol::disclosure);
        CellStyle mark;
        mark.bold = accessoryType_ == UITableViewCellAccessoryCheckmark;
        context.drawText(c.accessoryX, middle, glyph, mark, 1);
    }
    if (c.deleteButtonX >= 0) {
        // The button runs to the right edge: at width 40 it covers columns 32 to 39 on every line.
        // Its label sits on the middle line, clipped to that width.
        const int width = UICellCoordinate(own.size.width) - c.deleteButtonX;
        context.fill(CGRectMake(c.deleteButtonX, 0, width, height), kRed);
        CellStyle button;
        button.foreground = kWhite;
        button.background = kRed;
        button.bold = true;
        context.drawText(c.deleteButtonX, middle, " Delete ", button, width);
    }
}

// Finds the rightmost end of visible label text on the given line, then fills the gap up to the
// mark with dim leader dots.
void UITableViewCell::drawLeader(const UIDrawContext& context, int line, const Columns& c) const {
    // The label on the checkmark's line; its text ends where its frame or its text does.
    int textEnd = c.contentX + 1;
    for (const std::shared_ptr<UILabel>& label : {textLabel_, detailTextLabel_}) {
        if (label && !label->isHidden() && UICellCoordinate(label->frame().origin.y) == line) {
            const int frameWidth = UICellCoordinate(label->frame().size.width);
            // A label's x is relative to the content view, so contentX is added. Text wider than
            // its frame ends at the frame.
            textEnd = std::max(textEnd, c.contentX + UICellCoordinate(label->frame().origin.x) +
                                            std::min(frameWidth, UITextWidth(label->text())));
        }
    }
    // A blank on each side; a gap of a cell or two needs no dots to join the mark to its text.
    const int first = textEnd + 1;
    // Example: text ending before column 10 and the mark at 30 give 18 dots in columns 11 to 28,
    // with column 29 left blank. Fewer than kLeaderMinimum dots draw nothing.
    const int count = c.accessoryX - 1 - first;
    if (count < kLeaderMinimum) {
        return;
    }
    std::string dots;
    for (int i = 0; i < count; ++i) {
        dots += UISymbolText(UISymbol::leader);
    }
    CellStyle faded;
    faded.dim = true;
    context.drawText(first, line, dots, faded, count);
}

// What interface files may set on a cell ("style" and "reuseIdentifier" are taken when the loader
// makes it).
namespace {
// Names an interface file may give for accessoryType, looked up through v.named.
const std::map<std::string, int> kAccessoryType = {
    {"none", UITableViewCellAccessoryNone},
    {"disclosureIndicator", UITableViewCellAccessoryDisclosureIndicator},
    {"detailDisclosureButton", UITableViewCellAccessoryDetailDisclosureButton},
    {"checkmark", UITableViewCellAccessoryCheckmark}};
const std::map<std::string, int> kSelectionStyle = {{"none", UITableViewCellSelectionStyleNone},
                                                    {"blue", UITableViewCellSelectionStyleBlue},
                                                    {"gray", UITableViewCellSelectionStyleGray}};
// The stored bool makes the registration call run during static initialisation.
const bool kNibProperties = UIRegisterNibProperties<UITableViewCell>({
    {"text",
     [](UITableViewCell& cell, const UINibValue& v) { cell.textLabel()->setText(v.text()); }},
    {"detailText",
     [](UITableViewCell& cell, const UINibValue& v) {
         // A default-style cell has no detail label, so the value is reported as failing.
         if (!cell.detailTextLabel()) {
             v.fail("a cell of this style has no detail text");
         }
         cell.detailTextLabel()->setText(v.text());
     }},
    {"accessoryType",
     [](UITableViewCell& cell, const UINibValue& v) {
         cell.setAccessoryType(static_cast<UITableViewCellAccessoryType>(v.named(kAccessoryType)));
     }},
    {"selectionStyle",
     [](UITableViewCell& cell, const UINibValue& v) {
         cell.setSelectionStyle(
             static_cast<UITableViewCellSelectionStyle>(v.named(kSelectionStyle)));
     }},
});
const bool kNibOutlets = UIRegisterNibOutlets<UITableViewCell>({
    {"accessoryView",
     [](UITableViewCell& cell, const UINibOutletValue& to) {
         // setAccessoryView refuses a view that contains the cell, and the outlet then reports
         // that it holds its own ancestor.
         if (!cell.setAccessoryView(to.as<UIView>("UIView"))) {
             to.holdsOwnAncestor();
         }
     }},
});
}  // namespace
