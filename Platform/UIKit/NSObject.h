#pragma once

#include <memory>

// The root of everything an interface file can create: views, controllers, bar button items and
// the application's own classes. Objects are shared through std::shared_ptr; a back reference
// that does not own is a plain pointer or a std::weak_ptr.
class NSObject : public std::enable_shared_from_this<NSObject> {
  public:
    NSObject() = default;
    NSObject(const NSObject&) = delete;
    NSObject& operator=(const NSObject&) = delete;
    virtual ~NSObject() = default;

    // Sent by the interface loader to every object that a file created, once all of that file's
    // objects exist and are connected.
    virtual void awakeFromNib() {}

    // This object as a shared handle of class T; empty when the object is not held by a
    // std::shared_ptr or is not a T.
    template <class T = NSObject>
    std::shared_ptr<T> sharedSelf() {
        return std::dynamic_pointer_cast<T>(weak_from_this().lock());
    }
    template <class T = NSObject>
    std::shared_ptr<const T> sharedSelf() const {
        return std::dynamic_pointer_cast<const T>(weak_from_this().lock());
    }
};
