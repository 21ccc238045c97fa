#include "Platform/UIKit/UINib.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <set>

#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIBarButtonItem.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UITableView.h"
#include "Platform/UIKit/UITableViewCell.h"
#include "Platform/UIKit/UITextField.h"
#include "Platform/UIKit/UIToolbar.h"
#include "Platform/UIKit/UIView.h"
#include "Platform/UIKit/UIViewController.h"
#include "Platform/UIKit/UIWindow.h"

namespace {

using json = nlohmann::json;

const char* const kOwner = "File's Owner";
const char* const kApplication = "Application";
// No screen is this tall; a row higher than this is a typing error.
const int kMaxRowHeight = 1000;

template <class T>
UIObjectFactory factoryOf() {
    return [] { return std::static_pointer_cast<NSObject>(std::make_shared<T>()); };
}

std::map<std::string, UIObjectFactory>& classes() {
    static std::map<std::string, UIObjectFactory> registry = [] {
        std::map<std::string, UIObjectFactory> platform;
        platform["UIView"] = factoryOf<UIView>();
        platform["UILabel"] = factoryOf<UILabel>();
        platform["UIButton"] = factoryOf<UIButton>();
        platform["UITextField"] = factoryOf<UITextField>();
        platform["UIToolbar"] = factoryOf<UIToolbar>();
        platform["UIBarButtonItem"] = factoryOf<UIBarButtonItem>();
        platform["UIWindow"] = factoryOf<UIWindow>();
        platform["UIViewController"] = factoryOf<UIViewController>();
        platform["UINavigationController"] = factoryOf<UINavigationController>();
        platform["UITableView"] = factoryOf<UITableView>();
        platform["UITableViewCell"] = [] {
            return std::static_pointer_cast<NSObject>(
                std::make_shared<UITableViewCell>(UITableViewCellStyleDefault, ""));
        };
        return platform;
    }();
    return registry;
}

std::map<std::string, std::string>& resources() {
    static std::map<std::string, std::string> files;
    return files;
}

// Names for the values of the interface files, with the numbers the platform gives them.
const std::map<std::string, uint32_t> kAutoresizing = {
    {"leftMargin", UIViewAutoresizingFlexibleLeftMargin},
    {"width", UIViewAutoresizingFlexibleWidth},
    {"rightMargin", UIViewAutoresizingFlexibleRightMargin},
    {"topMargin", UIViewAutoresizingFlexibleTopMargin},
    {"height", UIViewAutoresizingFlexibleHeight},
    {"bottomMargin", UIViewAutoresizingFlexibleBottomMargin},
};
const std::map<std::string, int> kTextAlignment = {{"left", UITextAlignmentLeft},
                                                   {"center", UITextAlignmentCenter},
                                                   {"right", UITextAlignmentRight}};
const std::map<std::string, int> kKeyboardType = {
    {"default", UIKeyboardTypeDefault},
    {"numbersAndPunctuation", UIKeyboardTypeNumbersAndPunctuation},
    {"numberPad", UIKeyboardTypeNumberPad},
    {"decimalPad", UIKeyboardTypeDecimalPad}};
const std::map<std::string, int> kTableStyle = {{"plain", UITableViewStylePlain},
                                                {"grouped", UITableViewStyleGrouped}};
const std::map<std::string, int> kLabelRole = {{"plain", static_cast<int>(UIStyleRole::none)},
                                               {"figure", static_cast<int>(UIStyleRole::figure)}};
const std::map<std::string, int> kCellStyle = {{"default", UITableViewCellStyleDefault},
                                               {"value1", UITableViewCellStyleValue1},
                                               {"value2", UITableViewCellStyleValue2},
                                               {"subtitle", UITableViewCellStyleSubtitle}};
const std::map<std::string, int> kAccessoryType = {
    {"none", UITableViewCellAccessoryNone},
    {"disclosureIndicator", UITableViewCellAccessoryDisclosureIndicator},
    {"detailDisclosureButton", UITableViewCellAccessoryDetailDisclosureButton},
    {"checkmark", UITableViewCellAccessoryCheckmark}};
const std::map<std::string, int> kSelectionStyle = {{"none", UITableViewCellSelectionStyleNone},
                                                    {"blue", UITableViewCellSelectionStyleBlue},
                                                    {"gray", UITableViewCellSelectionStyleGray}};

class Loader {
  public:
    Loader(std::string file, std::shared_ptr<NSObject> owner)
        : file_(std::move(file)), owner_(std::move(owner)) {}

    std::vector<std::shared_ptr<NSObject>> load() {
        const std::string* text = UIInterfaceFile(file_);
        if (text == nullptr) {
            fail("", "no interface file of this name");
        }
        json root;
        try {
            root = json::parse(*text);
        } catch (const json::exception& e) {
            fail("", std::string("not valid JSON: ") + e.what());
        }
        if (!root.is_object()) {
            fail("", "not a JSON object");
        }
        for (auto it = root.begin(); it != root.end(); ++it) {
            if (it.key() != "objects" && it.key() != "outlets" && it.key() != "actions") {
                fail(it.key(), "unknown key \"" + it.key() + "\"");
            }
        }
        if (root.contains("objects")) {
            const json& objects = root["objects"];
            if (!objects.is_array()) {
                fail("objects", "not a list");
            }
            for (size_t i = 0; i < objects.size(); ++i) {
                create(objects[i], "objects[" + std::to_string(i) + "]");
            }
        }
        for (auto& deferred : toolbarItems_) {
            connectItems(deferred);
        }
        if (root.contains("outlets")) {
            const json& outlets = root["outlets"];
            if (!outlets.is_array()) {
                fail("outlets", "not a list");
            }
            for (size_t i = 0; i < outlets.size(); ++i) {
                connectOutlet(outlets[i], "outlets[" + std::to_string(i) + "]");
            }
        }
        if (root.contains("actions")) {
            const json& actions = root["actions"];
            if (!actions.is_array()) {
                fail("actions", "not a list");
            }
            for (size_t i = 0; i < actions.size(); ++i) {
                connectAction(actions[i], "actions[" + std::to_string(i) + "]");
            }
        }
        // Everything exists and is connected: now each object may look at its neighbours.
        for (const auto& object : created_) {
            object->awakeFromNib();
        }
        return created_;
    }

  private:
    struct DeferredItems {
        std::shared_ptr<UIToolbar> toolbar;
        json ids;
        std::string path;
    };

    [[noreturn]] void fail(const std::string& key, const std::string& what) const {
        std::string message = "Interface file \"" + file_ + "\"";
        if (!key.empty()) {
            message += ", " + key;
        }
        throw UINibLoadError(message + ": " + what);
    }

    // --- values -------------------------------------------------------------------------------

    double number(const json& v, const std::string& key) const {
        if (!v.is_number() || !std::isfinite(v.get<double>())) {
            fail(key, "not a number");
        }
        return v.get<double>();
    }
    // A whole number from min to max: a bigger one would not fit the platform's int.
    int integer(const json& v, const std::string& key, int min, int max) const {
        if (v.is_number()) {
            double d = v.get<double>();
            if (std::isfinite(d) && d == std::floor(d) && d >= min && d <= max) {
                return static_cast<int>(d);
            }
        }
        fail(key, "not a whole number from " + std::to_string(min) + " to " + std::to_string(max));
    }
    bool boolean(const json& v, const std::string& key) const {
        if (!v.is_boolean()) {
            fail(key, "not true or false");
        }
        return v.get<bool>();
    }
    std::string string(const json& v, const std::string& key) const {
        if (!v.is_string()) {
            fail(key, "not a text");
        }
        return v.get<std::string>();
    }
    std::vector<std::string> strings(const json& v, const std::string& key) const {
        if (!v.is_array()) {
            fail(key, "not a list of texts");
        }
        std::vector<std::string> out;
        for (const json& item : v) {
            out.push_back(string(item, key));
        }
        return out;
    }
    CGRect rect(const json& v, const std::string& key) const {
        if (!v.is_array() || v.size() != 4) {
            fail(key, "not [x, y, width, height]");
        }
        CGRect r =
            CGRectMake(number(v[0], key), number(v[1], key), number(v[2], key), number(v[3], key));
        if (r.size.width < 0 || r.size.height < 0) {
            fail(key, "a negative size");
        }
        return r;
    }
    std::shared_ptr<UIColor> colour(const json& v, const std::string& key) const {
        if (!v.is_array() || (v.size() != 3 && v.size() != 4)) {
            fail(key, "not [red, green, blue] or [red, green, blue, alpha]");
        }
        double c[4] = {0, 0, 0, 1};
        for (size_t i = 0; i < v.size(); ++i) {
            c[i] = number(v[i], key);
            if (c[i] < 0 || c[i] > 1) {
                fail(key, "a component outside 0.0 to 1.0");
            }
        }
        return UIColor::colorWithRedGreenBlueAlpha(c[0], c[1], c[2], c[3]);
    }
    int named(const json& v, const std::map<std::string, int>& names,
              const std::string& key) const {
        if (v.is_number_integer()) {
            // Compared before narrowing: a number beyond int must not wrap onto a known value.
            std::string shown = v.dump();
            bool fits = v.is_number_unsigned()
                            ? v.get<uint64_t>() <= uint64_t(INT_MAX)
                            : v.get<int64_t>() >= INT_MIN && v.get<int64_t>() <= INT_MAX;
            if (fits) {
                int n = static_cast<int>(v.get<int64_t>());
                for (const auto& [name, value] : names) {
                    if (value == n) {
                        return n;
                    }
                }
            }
            fail(key, "no such value " + shown);
        }
        std::string name = string(v, key);
        auto it = names.find(name);
        if (it == names.end()) {
            std::string known;
            for (const auto& [n, value] : names) {
                known += (known.empty() ? "" : ", ") + n;
            }
            fail(key, "unknown value \"" + name + "\" (one of: " + known + ")");
        }
        return it->second;
    }
    uint32_t autoresizingMask(const json& v, const std::string& key) const {
        if (v.is_number_unsigned()) {
            uint32_t mask = v.get<uint32_t>();
            if (mask >= (1u << 6)) {
                fail(key, "no such mask");
            }
            return mask;
        }
        uint32_t mask = 0;
        for (const std::string& name : strings(v, key)) {
            auto it = kAutoresizing.find(name);
            if (it == kAutoresizing.end()) {
                fail(key, "unknown value \"" + name +
                              "\" (one of: leftMargin, width, rightMargin, topMargin, height, "
                              "bottomMargin)");
            }
            mask |= it->second;
        }
        return mask;
    }

    // --- objects ------------------------------------------------------------------------------

    std::shared_ptr<NSObject> construct(const std::string& className, const json& properties,
                                        const std::string& path) {
        auto factory = classes().find(className);
        if (factory == classes().end()) {
            fail(path + ".class", "unknown class \"" + className + "\"");
        }
        // The platform classes that take their style when they are made.
        if (className == "UITableView" && properties.contains("style")) {
            auto style = static_cast<UITableViewStyle>(
                named(properties["style"], kTableStyle, path + ".properties.style"));
            return std::make_shared<UITableView>(CGRectZero, style);
        }
        if (className == "UITableViewCell") {
            auto style = UITableViewCellStyleDefault;
            std::string reuse;
            if (properties.contains("style")) {
                style = static_cast<UITableViewCellStyle>(
                    named(properties["style"], kCellStyle, path + ".properties.style"));
            }
            if (properties.contains("reuseIdentifier")) {
                reuse = string(properties["reuseIdentifier"], path + ".properties.reuseIdentifier");
            }
            return std::make_shared<UITableViewCell>(style, reuse);
        }
        std::shared_ptr<NSObject> object = factory->second();
        if (!object) {
            fail(path + ".class", "class \"" + className + "\" made no object");
        }
        return object;
    }

    std::shared_ptr<NSObject> create(const json& entry, const std::string& path) {
        if (!entry.is_object()) {
            fail(path, "not an object");
        }
        for (auto it = entry.begin(); it != entry.end(); ++it) {
            const std::string& k = it.key();
            if (k != "id" && k != "class" && k != "properties" && k != "subviews") {
                fail(std::string(path).append(".").append(k),
                     std::string("unknown key \"").append(k).append("\""));
            }
        }
        if (!entry.contains("class")) {
            fail(path, "no \"class\"");
        }
        std::string className = string(entry["class"], path + ".class");
        static const json kNoProperties = json::object();
        const json& properties = entry.contains("properties") ? entry["properties"] : kNoProperties;
        if (!properties.is_object()) {
            fail(path + ".properties", "not an object");
        }
        std::shared_ptr<NSObject> object = construct(className, properties, path);
        if (entry.contains("id")) {
            std::string id = string(entry["id"], path + ".id");
            if (id.empty() || id == kOwner || id == kApplication) {
                fail(path + ".id", "\"" + id + "\" cannot name an object of the file");
            }
            if (!ids_.emplace(id, object).second) {
                fail(path + ".id", "the id \"" + id + "\" is used twice");
            }
        }
        classNames_[object.get()] = className;
        created_.push_back(object);
        for (auto it = properties.begin(); it != properties.end(); ++it) {
            applyProperty(object, className, it.key(), it.value(),
                          path + ".properties." + it.key());
        }
        if (entry.contains("subviews")) {
            auto view = std::dynamic_pointer_cast<UIView>(object);
            if (!view) {
                fail(path + ".subviews", "a " + className + " is not a view and holds none");
            }
            const json& subviews = entry["subviews"];
            if (!subviews.is_array()) {
                fail(path + ".subviews", "not a list");
            }
            for (size_t i = 0; i < subviews.size(); ++i) {
                std::string subpath = path + ".subviews[" + std::to_string(i) + "]";
                auto sub = std::dynamic_pointer_cast<UIView>(create(subviews[i], subpath));
                if (!sub) {
                    fail(subpath + ".class", "not a view");
                }
                view->addSubview(sub);
            }
        }
        return object;
    }

    void applyProperty(const std::shared_ptr<NSObject>& object, const std::string& className,
                       const std::string& name, const json& v, const std::string& key) {
        NSObject* o = object.get();
        auto* view = dynamic_cast<UIView*>(o);
        auto* label = dynamic_cast<UILabel*>(o);
        auto* button = dynamic_cast<UIButton*>(o);
        auto* field = dynamic_cast<UITextField*>(o);
        auto* toolbar = dynamic_cast<UIToolbar*>(o);
        auto* item = dynamic_cast<UIBarButtonItem*>(o);
        auto* table = dynamic_cast<UITableView*>(o);
        auto* cell = dynamic_cast<UITableViewCell*>(o);
        auto* controller = dynamic_cast<UIViewController*>(o);

        if (name == "frame" && (view || controller)) {
            CGRect r = rect(v, key);
            view ? view->setFrame(r) : controller->setViewFrame(r);
        } else if (name == "autoresizingMask" && (view || controller)) {
            uint32_t mask = autoresizingMask(v, key);
            view ? view->setAutoresizingMask(mask) : controller->setViewAutoresizingMask(mask);
        } else if (name == "hidden" && view) {
            view->setHidden(boolean(v, key));
        } else if (name == "alpha" && view) {
            double a = number(v, key);
            if (a < 0 || a > 1) {
                fail(key, "not from 0.0 to 1.0");
            }
            view->setAlpha(a);
        } else if (name == "backgroundColor" && view) {
            view->setBackgroundColor(colour(v, key));
        } else if (name == "tag" && view) {
            view->setTag(integer(v, key, INT_MIN, INT_MAX));
        } else if (name == "userInteractionEnabled" && view) {
            view->setUserInteractionEnabled(boolean(v, key));
        } else if (name == "autoresizesSubviews" && view) {
            view->setAutoresizesSubviews(boolean(v, key));
        } else if (name == "text" && label) {
            label->setText(string(v, key));
        } else if (name == "text" && field) {
            field->setText(string(v, key));
        } else if (name == "text" && cell) {
            cell->textLabel()->setText(string(v, key));
        } else if (name == "detailText" && cell) {
            if (!cell->detailTextLabel()) {
                fail(key, "a cell of this style has no detail text");
            }
            cell->detailTextLabel()->setText(string(v, key));
        } else if (name == "textColor" && label) {
            label->setTextColor(colour(v, key));
        } else if (name == "textAlignment" && label) {
            label->setTextAlignment(static_cast<UITextAlignment>(named(v, kTextAlignment, key)));
        } else if (name == "bold" && label) {
            label->setBold(boolean(v, key));
        } else if (name == "dim" && label) {
            label->setDim(boolean(v, key));
        } else if (name == "role" && label) {
            label->setRole(static_cast<UIStyleRole>(named(v, kLabelRole, key)));
        } else if (name == "numberOfLines" && label) {
            label->setNumberOfLines(integer(v, key, 0, INT_MAX));
        } else if (name == "title" && button) {
            button->setTitle(string(v, key));
        } else if (name == "title" && item) {
            item->setTitle(string(v, key));
        } else if (name == "title" && controller) {
            controller->setTitle(string(v, key));
        } else if (name == "keys" && button) {
            button->setKeyEquivalents(strings(v, key));
        } else if (name == "keys" && item) {
            item->setKeyEquivalents(strings(v, key));
        } else if (name == "enabled" && button) {
            button->setEnabled(boolean(v, key));
        } else if (name == "enabled" && item) {
            item->setEnabled(boolean(v, key));
        } else if (name == "placeholder" && field) {
            field->setPlaceholder(string(v, key));
        } else if (name == "keyboardType" && field) {
            field->setKeyboardType(static_cast<UIKeyboardType>(named(v, kKeyboardType, key)));
        } else if (name == "items" && toolbar) {
            if (!v.is_array()) {
                fail(key, "not a list of object ids");
            }
            toolbarItems_.push_back(
                {std::static_pointer_cast<UIToolbar>(std::dynamic_pointer_cast<UIView>(object)), v,
                 key});
        } else if (name == "rowHeight" && table) {
            table->setRowHeight(integer(v, key, 1, kMaxRowHeight));
        } else if ((name == "style" &&
                    (className == "UITableView" || className == "UITableViewCell")) ||
                   (name == "reuseIdentifier" && className == "UITableViewCell")) {
            // Taken when the object was made.
        } else if (name == "allowsSelectionDuringEditing" && table) {
            table->setAllowsSelectionDuringEditing(boolean(v, key));
        } else if (name == "accessoryType" && cell) {
            cell->setAccessoryType(
                static_cast<UITableViewCellAccessoryType>(named(v, kAccessoryType, key)));
        } else if (name == "selectionStyle" && cell) {
            cell->setSelectionStyle(
                static_cast<UITableViewCellSelectionStyle>(named(v, kSelectionStyle, key)));
        } else if (name == "nibName" && controller) {
            controller->setNibName(string(v, key));
        } else {
            fail(key, "unknown property \"" + name + "\" for class " + className);
        }
    }

    // --- connections --------------------------------------------------------------------------

    std::shared_ptr<NSObject> resolve(const json& v, const std::string& key) const {
        std::string id = string(v, key);
        if (id == kOwner) {
            if (!owner_) {
                fail(key, "the file has no owner here");
            }
            return owner_;
        }
        if (id == kApplication) {
            return UIApplication::sharedApplication().sharedHandle();
        }
        auto it = ids_.find(id);
        if (it == ids_.end()) {
            fail(key, "unknown object id \"" + id + "\"");
        }
        return it->second;
    }

    std::string nameOf(const json& v, const std::shared_ptr<NSObject>& object) const {
        auto it = classNames_.find(object.get());
        std::string id = v.is_string() ? v.get<std::string>() : std::string();
        return it != classNames_.end() ? "\"" + id + "\" (" + it->second + ")" : "\"" + id + "\"";
    }

    void checkKeys(const json& entry, const std::string& path,
                   std::initializer_list<const char*> allowed) const {
        if (!entry.is_object()) {
            fail(path, "not an object");
        }
        for (auto it = entry.begin(); it != entry.end(); ++it) {
            bool known = false;
            for (const char* a : allowed) {
                known = known || it.key() == a;
            }
            if (!known) {
                fail(path + "." + it.key(), "unknown key \"" + it.key() + "\"");
            }
        }
        for (const char* a : allowed) {
            if (!entry.contains(a)) {
                fail(path, std::string("no \"") + a + "\"");
            }
        }
    }

    void connectItems(const DeferredItems& deferred) {
        std::vector<std::shared_ptr<UIBarButtonItem>> items;
        for (size_t i = 0; i < deferred.ids.size(); ++i) {
            std::string key = deferred.path + "[" + std::to_string(i) + "]";
            auto item = std::dynamic_pointer_cast<UIBarButtonItem>(resolve(deferred.ids[i], key));
            if (!item) {
                fail(key, "not a UIBarButtonItem");
            }
            items.push_back(std::move(item));
        }
        deferred.toolbar->setItems(std::move(items));
    }

    // The outlets that the platform's own classes have.
    bool connectPlatformOutlet(const std::shared_ptr<NSObject>& source, const std::string& name,
                               const std::shared_ptr<NSObject>& target, const std::string& key) {
        auto wrongType = [&](const char* kind) {
            fail(key + ".to", "outlet \"" + name + "\" wants a " + kind);
        };
        if (auto* table = dynamic_cast<UITableView*>(source.get())) {
            if (name == "dataSource") {
                auto* dataSource = dynamic_cast<UITableViewDataSource*>(target.get());
                if (dataSource == nullptr) {
                    wrongType("UITableViewDataSource");
                }
                table->setDataSource(dataSource);
                return true;
            }
            if (name == "delegate") {
                auto* delegate = dynamic_cast<UITableViewDelegate*>(target.get());
                if (delegate == nullptr) {
                    wrongType("UITableViewDelegate");
                }
                table->setDelegate(delegate);
                return true;
            }
            if (name == "tableHeaderView" || name == "tableFooterView") {
                auto view = std::dynamic_pointer_cast<UIView>(target);
                if (!view) {
                    wrongType("UIView");
                }
                bool taken = name == "tableHeaderView" ? table->setTableHeaderView(view)
                                                       : table->setTableFooterView(view);
                if (!taken) {
                    holdsOwnAncestor(name, key);
                }
                return true;
            }
        }
        if (auto* field = dynamic_cast<UITextField*>(source.get())) {
            if (name == "delegate") {
                auto* delegate = dynamic_cast<UITextFieldDelegate*>(target.get());
                if (delegate == nullptr) {
                    wrongType("UITextFieldDelegate");
                }
                field->setDelegate(delegate);
                return true;
            }
        }
        if (auto* cell = dynamic_cast<UITableViewCell*>(source.get())) {
            if (name == "accessoryView") {
                auto view = std::dynamic_pointer_cast<UIView>(target);
                if (!view) {
                    wrongType("UIView");
                }
                if (!cell->setAccessoryView(view)) {
                    holdsOwnAncestor(name, key);
                }
                return true;
            }
        }
        if (auto* app = dynamic_cast<UIApplication*>(source.get())) {
            if (name == "delegate") {
                auto* delegate = dynamic_cast<UIApplicationDelegate*>(target.get());
                if (delegate == nullptr) {
                    wrongType("UIApplicationDelegate");
                }
                app->setDelegate(delegate);
                app->keepAlive(target);
                return true;
            }
        }
        if (dynamic_cast<UIViewController*>(source.get()) != nullptr && name == "view") {
            wrongType("UIView");
        }
        if (dynamic_cast<UINavigationController*>(source.get()) != nullptr &&
            name == "rootViewController") {
            wrongType("UIViewController");
        }
        return false;
    }

    [[noreturn]] void holdsOwnAncestor(const std::string& name, const std::string& key) const {
        fail(key + ".to", "outlet \"" + name + "\" would hold its own object or an ancestor");
    }

    // A navigation controller's root is checked here, before the object's own outlets, so that
    // a root that would make the stack own itself stops the load with a message.
    bool connectRoot(const std::shared_ptr<NSObject>& source, const std::string& name,
                     const std::shared_ptr<NSObject>& target, const std::string& key) {
        auto* navigation = dynamic_cast<UINavigationController*>(source.get());
        auto root = std::dynamic_pointer_cast<UIViewController>(target);
        if (navigation == nullptr || name != "rootViewController" || !root) {
            return false;
        }
        if (navigation->setRootViewController(root)) {
            return true;
        }
        for (const UIViewController* c = navigation; c != nullptr; c = c->navigationController()) {
            if (c == root.get()) {
                holdsOwnAncestor(name, key);
            }
        }
        fail(key + ".to", "outlet \"" + name +
                              "\": the controller is shown by another navigation "
                              "controller");
    }

    void connectOutlet(const json& entry, const std::string& path) {
        checkKeys(entry, path, {"object", "outlet", "to"});
        std::shared_ptr<NSObject> source = resolve(entry["object"], path + ".object");
        std::string name = string(entry["outlet"], path + ".outlet");
        std::shared_ptr<NSObject> target = resolve(entry["to"], path + ".to");
        if (connectRoot(source, name, target, path)) {
            return;
        }
        if (source->setOutlet(name, target)) {
            return;
        }
        if (connectPlatformOutlet(source, name, target, path)) {
            return;
        }
        fail(path + ".outlet", "unknown outlet \"" + name + "\" of " +
                                   nameOf(entry["object"], source) + ", or " +
                                   nameOf(entry["to"], target) + " is not of its class");
    }

    void connectAction(const json& entry, const std::string& path) {
        checkKeys(entry, path, {"object", "target", "action"});
        std::shared_ptr<NSObject> sender = resolve(entry["object"], path + ".object");
        std::shared_ptr<NSObject> target = resolve(entry["target"], path + ".target");
        std::string name = string(entry["action"], path + ".action");
        std::function<void()> action = target->actionNamed(name);
        if (!action) {
            fail(path + ".action",
                 "unknown action \"" + name + "\" of " + nameOf(entry["target"], target));
        }
        // The control holds its target weakly, as the platform's target-action does: an action
        // whose target has gone does nothing. A target lent without shared ownership (an owner
        // on the stack, the application) outlives the controls it made.
        std::function<void()> wrapped;
        if (target.use_count() > 0) {
            std::weak_ptr<NSObject> weak = target;
            wrapped = [weak, action] {
                if (auto alive = weak.lock()) {
                    action();
                }
            };
        } else {
            wrapped = action;
        }
        if (auto* item = dynamic_cast<UIBarButtonItem*>(sender.get())) {
            item->setAction(std::move(wrapped));
        } else if (auto* button = dynamic_cast<UIButton*>(sender.get())) {
            button->addTargetAction(std::move(wrapped));
        } else {
            fail(path + ".object", nameOf(entry["object"], sender) + " sends no actions");
        }
    }

    std::string file_;
    std::shared_ptr<NSObject> owner_;
    std::map<std::string, std::shared_ptr<NSObject>> ids_;
    std::map<const NSObject*, std::string> classNames_;
    std::vector<std::shared_ptr<NSObject>> created_;
    std::vector<DeferredItems> toolbarItems_;
};

}  // namespace

void UIRegisterClass(const std::string& name, UIObjectFactory factory) {
    classes()[name] = std::move(factory);
}

bool UIIsClassRegistered(const std::string& name) {
    return classes().count(name) != 0;
}

void UIRegisterInterfaceFile(const std::string& name, std::string json) {
    resources()[name] = std::move(json);
}

const std::string* UIInterfaceFile(const std::string& name) {
    auto it = resources().find(name);
    return it == resources().end() ? nullptr : &it->second;
}

std::vector<std::shared_ptr<NSObject>> UILoadInterfaceFile(const std::string& name,
                                                           const std::shared_ptr<NSObject>& owner) {
    // A file whose objects load it again (a controller's nibName, directly or through other
    // files) would recurse until the stack runs out: the files being loaded, outermost first.
    static std::vector<std::string> loading;
    if (std::find(loading.begin(), loading.end(), name) != loading.end()) {
        std::string chain;
        for (auto it = std::find(loading.begin(), loading.end(), name); it != loading.end(); ++it) {
            chain += *it + " -> ";
        }
        throw UINibLoadError("Interface file \"" + name + "\": loads itself (" + chain + name +
                             ")");
    }
    struct Guard {
        explicit Guard(const std::string& name) { loading.push_back(name); }
        ~Guard() { loading.pop_back(); }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
    } guard(name);
    return Loader(name, owner).load();
}
