#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

#include "Platform/UIKit/NSObject.h"

// The outlets and actions that interface files connect by name. Each class declares its own,
// beside its members, in tables that the interface loader reads: the loader knows no class's
// outlets or actions itself.
//
//     const bool Screen::nibConnections_ =
//         UIRegisterNibOutlets<Screen>({
//             {"table", &Screen::table_},  // a field: an object of another class is refused
//             {"delegate", [](Screen& s, const UINibOutletValue& to) { ... }},
//         }) &&
//         UIRegisterNibActions<Screen>({
//             {"addItem", &Screen::addItem},
//         });
//
// A static member of the class may name its private fields. A class has the outlets and actions
// of the classes it derives from; it must not declare a name again that one of them declares: the
// loader takes the first declaration that applies to the object.

// The object that an outlet of an interface file is to hold, with the ways to refuse it. Each
// refusal stops the load with a UINibLoadError that names the file and the key path.
class UINibOutletValue {
  public:
    UINibOutletValue(std::shared_ptr<NSObject> object, std::string outlet, std::string file,
                     std::string key, std::string unknown);

    const std::shared_ptr<NSObject>& object() const { return object_; }
    const std::string& outlet() const { return outlet_; }

    // The object as a T; one of another class is refused as the outlet of an application's field
    // is: "unknown outlet ..., or ... is not of its class".
    template <class T>
    std::shared_ptr<T> as() const {
        auto typed = std::dynamic_pointer_cast<T>(object_);
        if (!typed) {
            refuse();
        }
        return typed;
    }
    // The object as a T, which the platform's outlets name: another is refused with
    // "outlet "delegate" wants a UITableViewDelegate".
    template <class T>
    std::shared_ptr<T> as(const char* kind) const {
        auto typed = std::dynamic_pointer_cast<T>(object_);
        if (!typed) {
            fail("outlet \"" + outlet_ + "\" wants a " + kind);
        }
        return typed;
    }

    // The object would hold the outlet's own object or one of its ancestors.
    [[noreturn]] void holdsOwnAncestor() const;
    // Stops the load with `what`, at the key of the object connected.
    [[noreturn]] void fail(const std::string& what) const;
    // Stops the load as an unknown outlet would.
    [[noreturn]] void refuse() const;

  private:
    std::shared_ptr<NSObject> object_;
    std::string outlet_;
    std::string file_;
    std::string key_;
    std::string unknown_;
};

// The registries behind UIRegisterNibOutlets and UIRegisterNibActions.
template <class T>
bool UINibIsA(NSObject& object) {
    return dynamic_cast<T*>(&object) != nullptr;
}
struct UINibOutlet {
    bool (*appliesTo)(NSObject&);
    std::function<void(NSObject&, const UINibOutletValue&)> connect;
};
struct UINibAction {
    bool (*appliesTo)(NSObject&);
    std::function<void(NSObject&)> send;
};
struct UINibSender {
    bool (*appliesTo)(NSObject&);
    std::function<void(NSObject&, std::function<void()>)> addAction;
};
void UIRegisterNibOutlet(const std::string& name, UINibOutlet outlet);
void UIRegisterNibAction(const std::string& name, UINibAction action);
void UIRegisterNibSender(UINibSender sender);
// The declaration of `name` that applies to `object`, or null.
const UINibOutlet* UINibOutletOf(NSObject& object, const std::string& name);
const UINibAction* UINibActionOf(NSObject& object, const std::string& name);
// How `object` is given an action to send, or null for an object that sends none.
const UINibSender* UINibSenderOf(NSObject& object);

// One outlet of class T: a field that holds the object, or a function that connects it.
template <class T>
struct UINibDeclaredOutlet {
    using Connect = void (*)(T&, const UINibOutletValue&);

    UINibDeclaredOutlet(const char* name, Connect connect) : name(name), connect(connect) {}
    template <class U>
    UINibDeclaredOutlet(const char* name, std::shared_ptr<U> T::*field)
        : name(name),
          connect([field](T& object, const UINibOutletValue& to) { object.*field = to.as<U>(); }) {}

    const char* name;
    std::function<void(T&, const UINibOutletValue&)> connect;
};

template <class T>
bool UIRegisterNibOutlets(std::initializer_list<UINibDeclaredOutlet<T>> outlets) {
    for (const UINibDeclaredOutlet<T>& outlet : outlets) {
        UIRegisterNibOutlet(outlet.name,
                            UINibOutlet{&UINibIsA<T>, [connect = outlet.connect](
                                                          NSObject& o, const UINibOutletValue& to) {
                                            connect(dynamic_cast<T&>(o), to);
                                        }});
    }
    return true;
}

// One action of class T: a method, or a function of the object.
template <class T>
struct UINibDeclaredAction {
    const char* name;
    std::function<void(T&)> send;
};

template <class T>
bool UIRegisterNibActions(std::initializer_list<UINibDeclaredAction<T>> actions) {
    for (const UINibDeclaredAction<T>& action : actions) {
        UIRegisterNibAction(action.name,
                            UINibAction{&UINibIsA<T>, [send = action.send](NSObject& o) {
                                            send(dynamic_cast<T&>(o));
                                        }});
    }
    return true;
}

// The controls (buttons, bar button items) that send actions declare how one is given to them.
template <class T>
bool UIRegisterNibActionSender(void (*addAction)(T&, std::function<void()>)) {
    UIRegisterNibSender(
        UINibSender{&UINibIsA<T>, [addAction](NSObject& o, std::function<void()> a) {
                        addAction(dynamic_cast<T&>(o), std::move(a));
                    }});
    return true;
}
