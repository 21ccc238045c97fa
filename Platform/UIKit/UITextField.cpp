#include "Platform/UIKit/UITextField.h"

#include <algorithm>

#include "Platform/UIKit/UIKey.h"
#include "Platform/UIKit/UIKitInternal.h"
#include "Platform/UIKit/UINibConnections.h"
#include "Platform/UIKit/UINibProperties.h"
#include "Platform/UIKit/UIText.h"
#include "Platform/UIKit/UIWindow.h"

namespace {

bool isPrintableKey(const std::string& key) {
    if (key.empty()) {
        return false;
    }
    UIDecodedChar d = UIDecodeUTF8(key, 0);
    if (d.length != key.size() || d.codePoint == 0xFFFD) {
        return false;  // a named key ("Enter", "Ctrl-A") or a stray byte
    }
    char32_t c = d.codePoint;
    return !(c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0));
}

// A one-line field holds no line breaks or tabs, and no other control characters: a pasted line
// break or tab becomes a space, the rest is dropped. Invalid bytes become U+FFFD.
std::string singleLine(std::string_view text) {
    std::string out;
    size_t offset = 0;
    while (offset < text.size()) {
        UIDecodedChar d = UIDecodeUTF8(text, offset);
        offset += d.length;
        char32_t c = d.codePoint;
        if (c == '\r' && offset < text.size() && text[offset] == '\n') {
            continue;  // CR LF is one break
        }
        if (c == '\n' || c == '\r' || c == '\t' || c == 0x2028 || c == 0x2029 || c == 0x85) {
            out += ' ';
        } else if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) {
            continue;
        } else {
            UIAppendUTF8(out, c);
        }
    }
    return out;
}

// The byte offset of a UTF-16 offset, moved back to the start of the character it falls in.
size_t byteOffsetOfUTF16(std::string_view text, size_t units) {
    size_t offset = 0;
    size_t counted = 0;
    while (offset < text.size()) {
        UIDecodedChar d = UIDecodeUTF8(text, offset);
        size_t width = d.codePoint >= 0x10000 ? 2 : 1;
        if (counted + width > units) {
            break;
        }
        counted += width;
        offset += d.length;
    }
    return offset;
}

}  // namespace

UITextField::UITextField() = default;

UITextField::UITextField(CGRect frame) : UIView(frame) {}

void UITextField::setText(std::string text) {
    text_ = std::move(text);
    cursor_ = text_.size();
    setNeedsDisplay();
}

void UITextField::setPlaceholder(std::string placeholder) {
    placeholder_ = std::move(placeholder);
    setNeedsDisplay();
}

void UITextField::setCursor(size_t byteOffset) {
    // Onto a boundary: back to the start of the character the offset falls in.
    cursor_ = UIGraphemeStart(text_, byteOffset);
    setNeedsDisplay();
}

bool UITextField::becomeFirstResponder() {
    if (isFirstResponder()) {
        return true;
    }
    if (window() == nullptr) {
        return false;
    }
    if (delegate_ != nullptr && !delegate_->textFieldShouldBeginEditing(*this)) {
        return false;
    }
    if (!UIResponder::becomeFirstResponder()) {
        return false;
    }
    editing_ = true;
    setNeedsDisplay();
    if (delegate_ != nullptr) {
        delegate_->textFieldDidBeginEditing(*this);
    }
    return true;
}

bool UITextField::resignFirstResponder() {
    bool wasEditing = editing_;
    editing_ = false;
    UIResponder::resignFirstResponder();
    setNeedsDisplay();
    if (wasEditing && delegate_ != nullptr) {
        delegate_->textFieldDidEndEditing(*this);
    }
    return true;
}

bool UITextField::offerEdit(NSRange range, const std::string& replacement) {
    size_t length = UIUTF16Length(text_);
    size_t location = std::min(range.location, length);
    size_t end = range.length > length - location ? length : location + range.length;
    size_t startByte = byteOffsetOfUTF16(text_, location);
    size_t endByte = byteOffsetOfUTF16(text_, end);
    if (endByte < startByte) {
        endByte = startByte;
    }
    // The delegate sees the range as it will be applied: whole characters.
    NSRange offered{UIUTF16Offset(text_, startByte),
                    UIUTF16Offset(text_, endByte) - UIUTF16Offset(text_, startByte)};
    if (delegate_ != nullptr && !delegate_->textFieldShouldChangeCharactersInRangeReplacementString(
                                    *this, offered, replacement)) {
        return false;
    }
    text_.replace(startByte, endByte - startByte, replacement);
    cursor_ = startByte + replacement.size();
    setNeedsDisplay();
    return true;
}

// The cursor moves, and Backspace and Delete remove, by characters as a person sees them: a
// flag or an accented letter goes in one step, never half of it.
size_t UITextField::previousBoundary(size_t offset) const {
    return UIPreviousGraphemeBoundary(text_, offset);
}

size_t UITextField::nextBoundary(size_t offset) const {
    return UINextGraphemeBoundary(text_, offset);
}

void UITextField::moveCursorLeft() {
    cursor_ = previousBoundary(cursor_);
    setNeedsDisplay();
}

void UITextField::moveCursorRight() {
    cursor_ = nextBoundary(cursor_);
    setNeedsDisplay();
}

bool UITextField::keyboardTypes(const std::string& character) const {
    if (character.size() == 1 && keyboardAlsoTypes_.find(character[0]) != std::string::npos) {
        return true;
    }
    bool digit = character.size() == 1 && character[0] >= '0' && character[0] <= '9';
    switch (keyboardType_) {
        case UIKeyboardTypeNumberPad:
            return digit;
        case UIKeyboardTypeDecimalPad:
            return digit || character == "." || character == ",";
        default:
            return true;
    }
}

std::string UITextField::refusedKeyMessage() const {
    if (!refusedKeyMessage_.empty()) {
        return refusedKeyMessage_;
    }
    return keyboardType_ == UIKeyboardTypeDecimalPad ? "This field takes digits and a point"
                                                     : "This field takes digits only";
}

std::string UITextField::typedByKeyboard(std::string text) const {
    if (keyboardType_ == UIKeyboardTypeDecimalPad) {
        std::replace(text.begin(), text.end(), ',', '.');
    }
    return text;
}

bool UITextField::keyPressed(const std::string& key) {
    if (!isFirstResponder()) {
        return false;
    }
    if (isPrintableKey(key)) {
        if (keyboardTypes(key)) {
            offerEdit(NSMakeRange(UIUTF16Offset(text_, cursor_), 0), typedByKeyboard(key));
        } else if (UIWindow* shown = window()) {
            // A key the keyboard does not have is swallowed, not passed on; the message line
            // says why nothing appeared.
            shown->showMessage(refusedKeyMessage());
        }
        return true;
    }
    if (key == UIKey::backspace) {
        if (cursor_ > 0) {
            size_t start = previousBoundary(cursor_);
            size_t from = UIUTF16Offset(text_, start);
            offerEdit(NSMakeRange(from, UIUTF16Offset(text_, cursor_) - from), "");
        }
        return true;
    }
    if (key == UIKey::deleteForward) {
        if (cursor_ < text_.size()) {
            size_t end = nextBoundary(cursor_);
            size_t from = UIUTF16Offset(text_, cursor_);
            offerEdit(NSMakeRange(from, UIUTF16Offset(text_, end) - from), "");
        }
        return true;
    }
    if (key == UIKey::left) {
        moveCursorLeft();
        return true;
    }
    if (key == UIKey::right) {
        moveCursorRight();
        return true;
    }
    if (key == UIKey::home) {
        cursor_ = 0;
        setNeedsDisplay();
        return true;
    }
    if (key == UIKey::end) {
        cursor_ = text_.size();
        setNeedsDisplay();
        return true;
    }
    if (key == UIKey::enter) {
        if (delegate_ != nullptr) {
            delegate_->textFieldShouldReturn(*this);
        }
        return true;
    }
    return false;  // the rest goes on along the chain and to the keys of the screen
}

bool UITextField::pasteText(const std::string& text) {
    if (!isFirstResponder()) {
        return false;
    }
    std::string line = typedByKeyboard(singleLine(text));
    if (!line.empty()) {
        offerEdit(NSMakeRange(UIUTF16Offset(text_, cursor_), 0), line);
    }
    return true;
}

bool UITextField::touchDown(CGPoint point) {
    if (!becomeFirstResponder()) {
        return false;
    }
    // The cursor goes to the character tapped, or to the end when the tap is past the text.
    int column = static_cast<int>(point.x);
    int x = 0;
    size_t offset = 0;
    while (offset < text_.size()) {
        size_t next = nextBoundary(offset);
        int w = UITextWidth(std::string_view(text_).substr(offset, next - offset));
        if (x + w > column) {
            break;
        }
        x += w;
        offset = next;
    }
    cursor_ = offset;
    setNeedsDisplay();
    return true;
}

void UITextField::drawRect(const UIDrawContext& context) {
    UIView::drawRect(context);
    int width = UICellCoordinate(bounds().size.width);
    if (width <= 0) {
        return;
    }
    CellStyle field;
    field.underline = true;
    context.drawText(0, 0, std::string(static_cast<size_t>(width), ' '), field, width);
    bool editing = isFirstResponder();
    // While editing, keep the cursor in view: start far enough into the text that it fits.
    int cursorColumn = UITextWidth(std::string_view(text_).substr(0, cursor_));
    size_t start = 0;
    int skipped = 0;
    while (editing && cursorColumn - skipped > width - 1 && start < text_.size()) {
        size_t next = nextBoundary(start);
        skipped += UITextWidth(std::string_view(text_).substr(start, next - start));
        start = next;
    }
    if (text_.empty()) {
        CellStyle dim = field;
        dim.dim = true;
        if (!placeholder_.empty()) {
            context.drawText(0, 0, placeholder_, dim, width);
        }
    } else {
        context.drawText(0, 0, std::string_view(text_).substr(start), field, editing ? -1 : width);
    }
    if (!editing) {
        return;
    }
    int x = cursorColumn - skipped;
    // The character under the cursor in reverse video (a space past the end).
    std::string under = " ";
    CellStyle cursor = field;
    cursor.reverse = true;
    if (cursor_ < text_.size()) {
        under = text_.substr(cursor_, nextBoundary(cursor_) - cursor_);
    } else if (text_.empty() && !placeholder_.empty()) {
        // The placeholder's first character stays itself under the cursor; cutting the whole
        // placeholder to one cell would show "…" for any placeholder longer than that.
        std::vector<UITextCluster> clusters = UITextClusters(placeholder_);
        if (!clusters.empty()) {
            under = clusters.front().glyph;
        }
        cursor.dim = true;
    }
    if (x + UITextWidth(under) > width) {
        under = ' ';  // a char: GCC 12 warns falsely of an overlap for " " (-Wrestrict)
    }
    context.drawText(x, 0, under, cursor, UITextWidth(under));
}

void UITextField::collectKeyHints(std::vector<UIKeyHint>&) const {}

// What interface files may set on a text field.
namespace {
const std::map<std::string, int> kKeyboardType = {
    {"default", UIKeyboardTypeDefault},
    {"numbersAndPunctuation", UIKeyboardTypeNumbersAndPunctuation},
    {"numberPad", UIKeyboardTypeNumberPad},
    {"decimalPad", UIKeyboardTypeDecimalPad}};
const bool kNibProperties = UIRegisterNibProperties<UITextField>({
    {"text", [](UITextField& field, const UINibValue& v) { field.setText(v.text()); }},
    {"placeholder",
     [](UITextField& field, const UINibValue& v) { field.setPlaceholder(v.text()); }},
    {"keyboardType",
     [](UITextField& field, const UINibValue& v) {
         field.setKeyboardType(static_cast<UIKeyboardType>(v.named(kKeyboardType)));
     }},
    {"refusedKeyMessage",
     [](UITextField& field, const UINibValue& v) { field.setRefusedKeyMessage(v.text()); }},
    {"keyboardAlsoTypes",
     [](UITextField& field, const UINibValue& v) { field.setKeyboardAlsoTypes(v.text()); }},
});
const bool kNibOutlets = UIRegisterNibOutlets<UITextField>({
    {"delegate",
     [](UITextField& field, const UINibOutletValue& to) {
         field.setDelegate(to.as<UITextFieldDelegate>("UITextFieldDelegate").get());
     }},
});
}  // namespace
