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

// What the loader understands of the platform's classes. Each class declares its properties
// beside its setters (UINibProperties.h), and its outlets and actions beside its members
// (UINibConnections.h); a class of the application has those of the classes it derives from and
// declares its own in the same way:
//   properties
//     UIView (and every view):  frame [x, y, w, h]; autoresizingMask ["leftMargin", "width",
//                               "rightMargin", "topMargin", "height", "bottomMargin"] (or the
//                               number); hidden; alpha 0..1; backgroundColor [r, g, b] or
//                               [r, g, b, a]; tag; userInteractionEnabled; autoresizesSubviews
//     UILabel:                  text; textColor; textAlignment "left"/"center"/"right"; bold; dim;
//                               numberOfLines
//     UIButton:                 title; keys ["o"], or keyCommand "list.portfolio" (the keys of
//                               that command of the key table, UIKeyCommand.h); enabled
//     UITextField:              text; placeholder; keyboardType "default"/"numbersAndPunctuation"/
//                               "numberPad"/"decimalPad"; refusedKeyMessage;
//                               keyboardAlsoTypes "-"
//     UIToolbar:                items ["id of a UIBarButtonItem", ...]
//     UIBarButtonItem:          title; keys ["F2", "Alt-."] or keyCommand; enabled
//     UITableView:              style "plain"/"grouped"; rowHeight; allowsSelectionDuringEditing
//     UITableViewCell:          style "default"/"value1"/"value2"/"subtitle"; reuseIdentifier;
//                               text; detailText; accessoryType "none"/"disclosureIndicator"/
//                               "detailDisclosureButton"/"checkmark"; selectionStyle
//                               "none"/"blue"/"gray"
//     UIViewController:         title; nibName; frame and autoresizingMask (given to its view when
//                               it loads; in the main file they are taken to lie in the window)
//   outlets
//     UIViewController: view; UINavigationController: rootViewController; UITableView:
//     dataSource, delegate, tableHeaderView, tableFooterView; UITextField: delegate;
//     UITableViewCell: accessoryView; "Application": delegate (kept alive to the end)
//   actions (sent by)  UIBarButtonItem, UIButton (UIRegisterNibActionSender); a control holds its
//                      target weakly.
// Windows of the main file are made to fill the screen (less the bottom line of keys).

class UINibLoadError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
    // "Interface file "Start", outlets[2].to: what" (no key: the file as a whole).
    static UINibLoadError at(const std::string& file, const std::string& key,
                             const std::string& what);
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
