#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <utility>
#include <vector>

#include "Platform/UIKit/CGGeometry.h"
#include "Platform/UIKit/NSObject.h"

class UIColor;
struct UIKeyCommand;

// The properties that interface files may set. Each class declares its own, beside its setters,
// in a table that the interface loader reads: the loader knows no class's properties itself.
//
//     const bool kNibProperties = UIRegisterNibProperties<UILabel>({
//         {"text", [](UILabel& label, const UINibValue& v) { label.setText(v.text()); }},
//     });
//
// A class must not declare a name that a class it derives from declares: the loader takes the
// first declaration that applies to the object.

// One property's value in an interface file, read as its setter wants it. A value of another
// kind stops the load with a UINibLoadError that names the file and the key path.
class UINibValue {
  public:
    // Resolves an object id of the file once all of its objects exist; for UINibValue::objects.
    using Resolver =
        std::function<std::shared_ptr<NSObject>(const nlohmann::json&, const std::string&)>;
    using Later = std::function<void(std::function<void(const Resolver&)>)>;

    UINibValue(const nlohmann::json& value, std::string file, std::string key, Later later = {});

    std::string text() const;
    std::vector<std::string> texts() const;
    double number() const;    // finite
    double fraction() const;  // 0.0 to 1.0
    int integer(int min, int max) const;
    bool boolean() const;
    CGRect rect() const;                      // [x, y, width, height], no negative size
    std::shared_ptr<UIColor> colour() const;  // [r, g, b] or [r, g, b, a], each 0.0 to 1.0
    // One of `names`, or the number that one of them stands for.
    int named(const std::map<std::string, int>& names) const;
    // The command of the key table (UIKeyCommand.h) that the text names.
    const UIKeyCommand& keyCommand() const;
    // A mask of the autoresizing names ("width", "leftMargin", ...), or its number.
    uint32_t autoresizingMask() const;
    // A list of ids of the file's objects, each a T: `use` gets them once every object of the
    // file exists, before any outlet is connected.
    template <class T>
    void objects(const char* kind, std::function<void(std::vector<std::shared_ptr<T>>)> use) const;

    const std::string& key() const { return key_; }
    [[noreturn]] void fail(const std::string& what) const;

  private:
    void later(std::function<void(const Resolver&)> step) const;
    std::size_t listSize() const;  // fails unless the value is a list of ids
    const nlohmann::json& element(std::size_t i) const;

    const nlohmann::json& value_;
    std::string file_;
    std::string key_;
    Later later_;
};

template <class T>
void UINibValue::objects(const char* kind,
                         std::function<void(std::vector<std::shared_ptr<T>>)> use) const {
    const std::size_t count = listSize();
    later([this_ = *this, kind, count, use = std::move(use)](const Resolver& resolve) {
        std::vector<std::shared_ptr<T>> found;
        for (std::size_t i = 0; i < count; ++i) {
            const std::string key = this_.key_ + "[" + std::to_string(i) + "]";
            auto object = std::dynamic_pointer_cast<T>(resolve(this_.element(i), key));
            if (!object) {
                UINibValue(this_.element(i), this_.file_, key).fail(std::string("not a ") + kind);
            }
            found.push_back(std::move(object));
        }
        use(std::move(found));
    });
}

// The registry behind UIRegisterNibProperties.
struct UINibProperty {
    bool (*appliesTo)(NSObject&);
    std::function<void(NSObject&, const UINibValue&)> set;
};
void UIRegisterNibProperty(const std::string& name, UINibProperty property);
// The declaration of `name` that applies to `object`, or null.
const UINibProperty* UINibPropertyOf(NSObject& object, const std::string& name);

template <class T>
using UINibSetter = void (*)(T&, const UINibValue&);

template <class T>
bool UIRegisterNibProperties(
    std::initializer_list<std::pair<const char*, UINibSetter<T>>> properties) {
    for (const auto& [name, set] : properties) {
        UIRegisterNibProperty(
            name, UINibProperty{[](NSObject& o) { return dynamic_cast<T*>(&o) != nullptr; },
                                [set = set](NSObject& o, const UINibValue& v) {
                                    set(dynamic_cast<T&>(o), v);
                                }});
    }
    return true;
}
