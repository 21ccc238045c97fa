#pragma once

#include <memory>

#include "Platform/UIKit/NSObject.h"

// Connects an outlet of an interface file to a field of the field's own class. An object of
// another class is refused, so that the loader stops with a message naming the file and the key
// instead of the screen failing later on an empty field.
template <class T>
bool connectOutlet(std::shared_ptr<T>& field, const std::shared_ptr<NSObject>& value) {
    auto typed = std::dynamic_pointer_cast<T>(value);
    if (value && !typed) {
        return false;
    }
    field = std::move(typed);
    return true;
}
