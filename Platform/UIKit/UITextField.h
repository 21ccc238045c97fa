#pragma once

#include <cstddef>
#include <string>

#include "Platform/UIKit/NSRange.h"
#include "Platform/UIKit/UIView.h"

class UITextField;

// Optional methods default to what the platform does when the delegate does not answer them.
class UITextFieldDelegate {
  public:
    virtual ~UITextFieldDelegate() = default;
    virtual bool textFieldShouldBeginEditing(UITextField& /*textField*/) { return true; }
    virtual void textFieldDidBeginEditing(UITextField& /*textField*/) {}
    virtual void textFieldDidEndEditing(UITextField& /*textField*/) {}
    // textField:shouldChangeCharactersInRange:replacementString: — the range counts UTF-16 units
    // of the text before the edit.
    virtual bool textFieldShouldChangeCharactersInRangeReplacementString(
        UITextField& /*textField*/, NSRange /*range*/, const std::string& /*replacement*/) {
        return true;
    }
    virtual bool textFieldShouldReturn(UITextField& /*textField*/) { return true; }
};

enum UIKeyboardType {
    UIKeyboardTypeDefault = 0,
    UIKeyboardTypeNumbersAndPunctuation = 2,
    UIKeyboardTypeNumberPad = 4,
    UIKeyboardTypeDecimalPad = 8,
};

// One line of editable text. Every typed character, deletion and paste is one edit, offered to
// the delegate with its range and replacement and applied only when accepted; setting the text in
// code is never offered. Enter asks textFieldShouldReturn.
class UITextField : public UIView {
  public:
    UITextField();
    explicit UITextField(CGRect frame);

    const std::string& text() const { return text_; }
    // Puts the cursor at the end.
    void setText(std::string text);
    const std::string& placeholder() const { return placeholder_; }
    void setPlaceholder(std::string placeholder);
    UITextFieldDelegate* delegate() const { return delegate_; }
    void setDelegate(UITextFieldDelegate* delegate) { delegate_ = delegate; }
    UIKeyboardType keyboardType() const { return keyboardType_; }
    void setKeyboardType(UIKeyboardType type) { keyboardType_ = type; }
    // The cursor as a byte offset into text(), always at the start of a character as a person
    // sees it (see UINextGraphemeBoundary).
    size_t cursor() const { return cursor_; }
    void setCursor(size_t byteOffset);
    bool isEditing() const { return isFirstResponder(); }

    bool canBecomeFirstResponder() const override { return true; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;

    // Offers one edit: replaces `range` (UTF-16 units) with `replacement` when the delegate
    // accepts it, and puts the cursor after the replacement. True when applied.
    bool offerEdit(NSRange range, const std::string& replacement);

    bool touchDown(CGPoint point) override;
    bool keyPressed(const std::string& key) override;
    bool pasteText(const std::string& text) override;
    void drawRect(const UIDrawContext& context) override;
    void collectKeyHints(std::vector<UIKeyHint>& hints) const override;

    // The keys that a keyboard of this type can type: every printable character, or for the
    // number pad the digits (and for the decimal pad the digits and its decimal key, which "."
    // and "," both press), and the characters set here besides.
    bool keyboardTypes(const std::string& character) const;
    // Characters that the field's keyboard types beyond those of its type ("-" for a price that
    // may be negative).
    const std::string& keyboardAlsoTypes() const { return keyboardAlsoTypes_; }
    void setKeyboardAlsoTypes(std::string characters) {
        keyboardAlsoTypes_ = std::move(characters);
    }
    // What the keyboard puts into the field for typed or pasted text: the decimal pad's decimal
    // key types "." in every locale, so a "," meant as the decimal point becomes ".". The edit is
    // offered to the delegate with the text as it will stand.
    std::string typedByKeyboard(std::string text) const;
    // What the message line says when a key the keyboard does not have is pressed (the field
    // still takes nothing): the one set here, or a plain one for the keyboard type.
    std::string refusedKeyMessage() const;
    void setRefusedKeyMessage(std::string message) { refusedKeyMessage_ = std::move(message); }

  private:
    void moveCursorLeft();
    void moveCursorRight();
    size_t previousBoundary(size_t byteOffset) const;
    size_t nextBoundary(size_t byteOffset) const;
    std::string text_;
    bool editing_ = false;
    std::string placeholder_;
    UITextFieldDelegate* delegate_ = nullptr;
    UIKeyboardType keyboardType_ = UIKeyboardTypeDefault;
    std::string refusedKeyMessage_;
    std::string keyboardAlsoTypes_;
    size_t cursor_ = 0;
};
