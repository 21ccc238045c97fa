#pragma once

#include <string>

#include "Platform/UIKit/NSObject.h"

// What receives keys. A key goes to the window's first responder, then along nextResponder
// (a view's next responder is its view controller when it is a controller's root view, otherwise
// its superview; a controller's next responder is its view's superview; the window's is the
// application) until one handles it.
class UIResponder : public NSObject {
  public:
    // A first responder that goes away stops being one.
    ~UIResponder() override;

    virtual UIResponder* nextResponder() const { return nullptr; }

    virtual bool canBecomeFirstResponder() const { return false; }
    // Makes this the key window's only first responder; false when it cannot be one or is not in
    // a window.
    virtual bool becomeFirstResponder();
    virtual bool resignFirstResponder();
    bool isFirstResponder() const;

    // A key by its name (see UIEvent.h); true when handled. The window offers the key to each
    // responder of the chain in turn, from the first responder on, so the default handles
    // nothing and a responder does not pass keys on itself.
    virtual bool keyPressed(const std::string& key);
    // A paste: one edit of the whole text, offered along the chain like a key.
    virtual bool pasteText(const std::string& text);
};
