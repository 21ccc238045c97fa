#pragma once

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Platform/UIKit/NSObject.h"

// Interface files: JSON held in the binary as resources, loaded at run time. A file lists
// objects by class with their properties and subviews, the outlets to connect and the actions
// (target and action name); "File's Owner" and "Application" name objects given from outside.
// The loader connects everything, then sends awakeFromNib to every object it created, in the
// order the file lists them.
//
// {
//   "objects": [
//     {"id": "table", "class": "UITableView", "properties": {"frame": [0, 0, 80, 20],
//      "rowHeight": 2, "autoresizingMask": ["width", "height"]}, "subviews": [ ...objects... ]},
//     {"id": "add", "class": "UIBarButtonItem", "properties": {"title": "Add", "keys": ["a", "+"]}}
//   ],
//   "outlets": [{"object": "File's Owner", "outlet": "addButton", "to": "add"}],
//   "actions": [{"object": "add", "target": "File's Owner", "action": "addItem"}]
// }

class UINibLoadError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

using UIObjectFactory = std::function<std::shared_ptr<NSObject>()>;

// The class registry: the interface loader creates objects by these names. The platform's own
// classes are registered by the platform.
void UIRegisterClass(const std::string& name, UIObjectFactory factory);
bool UIIsClassRegistered(const std::string& name);

// The resource registry: interface files by name ("MainWindow", "Start", ...).
void UIRegisterInterfaceFile(const std::string& name, std::string json);
const std::string* UIInterfaceFile(const std::string& name);

// Loads the named interface file with `owner` as "File's Owner". Returns the objects it
// created, in the file's order. Raises UINibLoadError naming the file and the key on an unknown
// class, outlet, action, property or object id, and on a file that is not valid JSON of this
// form.
std::vector<std::shared_ptr<NSObject>> UILoadInterfaceFile(const std::string& name,
                                                           const std::shared_ptr<NSObject>& owner);

// Registers class T (default-constructible) under its own name, from a source file of its own.
#define UI_REGISTER_CLASS(T)                                                                       \
    [[maybe_unused]] static const bool uiRegistered##T = [] {                                      \
        UIRegisterClass(#T,                                                                        \
                        [] { return std::static_pointer_cast<NSObject>(std::make_shared<T>()); }); \
        return true;                                                                               \
    }()
