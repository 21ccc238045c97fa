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
#include "Platform/UIKit/UIKeyCommand.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UINibProperties.h"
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
const std::map<std::string, int> kTableStyle = {{"plain", UITableViewStylePlain},
                                                {"grouped", UITableViewStyleGrouped}};
const std::map<std::string, int> kCellStyle = {{"default", UITableViewCellStyleDefault},
                                               {"value1", UITableViewCellStyleValue1},
                                               {"value2", UITableViewCellStyleValue2},
                                               {"subtitle", UITableViewCellStyleSubtitle}};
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
        // Properties that name other objects of the file, now that they all exist.
        const UINibValue::Resolver resolver = [this](const json& id, const std::string& key) {
            return resolve(id, key);
        };
        for (std::size_t i = 0; i < later_.size(); ++i) {
            later_[i](resolver);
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
    [[noreturn]] void fail(const std::string& key, const std::string& what) const {
        std::string message = "Interface file \"" + file_ + "\"";
        if (!key.empty()) {
            message += ", " + key;
        }
        throw UINibLoadError(message + ": " + what);
    }

    // --- values -------------------------------------------------------------------------------

    UINibValue value(const json& v, const std::string& key) const {
        return UINibValue(v, file_, key,
                          [this](std::function<void(const UINibValue::Resolver&)> step) {
                              later_.push_back(std::move(step));
                          });
    }
    std::string string(const json& v, const std::string& key) const { return value(v, key).text(); }
    int named(const json& v, const std::map<std::string, int>& names,
              const std::string& key) const {
        return value(v, key).named(names);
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
        if ((name == "style" && (className == "UITableView" || className == "UITableViewCell")) ||
            (name == "reuseIdentifier" && className == "UITableViewCell")) {
            return;  // taken when the object was made
        }
        const UINibProperty* property = UINibPropertyOf(*object, name);
        if (property == nullptr) {
            fail(key, "unknown property \"" + name + "\" for class " + className);
        }
        property->set(*object, value(v, key));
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
    mutable std::vector<std::function<void(const UINibValue::Resolver&)>> later_;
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

// --- property values ---------------------------------------------------------------------------

UINibValue::UINibValue(const nlohmann::json& value, std::string file, std::string key, Later later)
    : value_(value), file_(std::move(file)), key_(std::move(key)), later_(std::move(later)) {}

void UINibValue::fail(const std::string& what) const {
    std::string message = "Interface file \"" + file_ + "\"";
    if (!key_.empty()) {
        message += ", " + key_;
    }
    throw UINibLoadError(message + ": " + what);
}

std::string UINibValue::text() const {
    if (!value_.is_string()) {
        fail("not a text");
    }
    return value_.get<std::string>();
}

std::vector<std::string> UINibValue::texts() const {
    if (!value_.is_array()) {
        fail("not a list of texts");
    }
    std::vector<std::string> out;
    for (const json& item : value_) {
        out.push_back(UINibValue(item, file_, key_).text());
    }
    return out;
}

double UINibValue::number() const {
    if (!value_.is_number() || !std::isfinite(value_.get<double>())) {
        fail("not a number");
    }
    return value_.get<double>();
}

double UINibValue::fraction() const {
    const double n = number();
    if (n < 0 || n > 1) {
        fail("not from 0.0 to 1.0");
    }
    return n;
}

// A whole number from min to max: a bigger one would not fit the platform's int.
int UINibValue::integer(int min, int max) const {
    if (value_.is_number()) {
        double d = value_.get<double>();
        if (std::isfinite(d) && d == std::floor(d) && d >= min && d <= max) {
            return static_cast<int>(d);
        }
    }
    fail("not a whole number from " + std::to_string(min) + " to " + std::to_string(max));
}

bool UINibValue::boolean() const {
    if (!value_.is_boolean()) {
        fail("not true or false");
    }
    return value_.get<bool>();
}

CGRect UINibValue::rect() const {
    if (!value_.is_array() || value_.size() != 4) {
        fail("not [x, y, width, height]");
    }
    auto at = [&](std::size_t i) { return UINibValue(value_[i], file_, key_).number(); };
    CGRect r = CGRectMake(at(0), at(1), at(2), at(3));
    if (r.size.width < 0 || r.size.height < 0) {
        fail("a negative size");
    }
    return r;
}

std::shared_ptr<UIColor> UINibValue::colour() const {
    if (!value_.is_array() || (value_.size() != 3 && value_.size() != 4)) {
        fail("not [red, green, blue] or [red, green, blue, alpha]");
    }
    double c[4] = {0, 0, 0, 1};
    for (std::size_t i = 0; i < value_.size(); ++i) {
        c[i] = UINibValue(value_[i], file_, key_).number();
        if (c[i] < 0 || c[i] > 1) {
            fail("a component outside 0.0 to 1.0");
        }
    }
    return UIColor::colorWithRedGreenBlueAlpha(c[0], c[1], c[2], c[3]);
}

int UINibValue::named(const std::map<std::string, int>& names) const {
    if (value_.is_number_integer()) {
        // Compared before narrowing: a number beyond int must not wrap onto a known value.
        std::string shown = value_.dump();
        bool fits = value_.is_number_unsigned()
                        ? value_.get<uint64_t>() <= uint64_t(INT_MAX)
                        : value_.get<int64_t>() >= INT_MIN && value_.get<int64_t>() <= INT_MAX;
        if (fits) {
            int n = static_cast<int>(value_.get<int64_t>());
            for (const auto& [name, value] : names) {
                if (value == n) {
                    return n;
                }
            }
        }
        fail("no such value " + shown);
    }
    std::string name = text();
    auto it = names.find(name);
    if (it == names.end()) {
        std::string known;
        for (const auto& [n, value] : names) {
            known += (known.empty() ? "" : ", ") + n;
        }
        fail("unknown value \"" + name + "\" (one of: " + known + ")");
    }
    return it->second;
}

uint32_t UINibValue::autoresizingMask() const {
    if (value_.is_number_unsigned()) {
        uint32_t mask = value_.get<uint32_t>();
        if (mask >= (1u << 6)) {
            fail("no such mask");
        }
        return mask;
    }
    uint32_t mask = 0;
    for (const std::string& name : texts()) {
        auto it = kAutoresizing.find(name);
        if (it == kAutoresizing.end()) {
            fail("unknown value \"" + name +
                 "\" (one of: leftMargin, width, rightMargin, topMargin, height, bottomMargin)");
        }
        mask |= it->second;
    }
    return mask;
}

const UIKeyCommand& UINibValue::keyCommand() const {
    const std::string name = text();
    const UIKeyCommand* command = UIKeyTable::find(name);
    if (command == nullptr) {
        fail("no key command \"" + name + "\"");
    }
    return *command;
}

std::size_t UINibValue::listSize() const {
    if (!value_.is_array()) {
        fail("not a list of object ids");
    }
    return value_.size();
}

const nlohmann::json& UINibValue::element(std::size_t i) const {
    return value_[i];
}

void UINibValue::later(std::function<void(const Resolver&)> step) const {
    if (!later_) {
        fail("names other objects, which only a whole file can");
    }
    later_(std::move(step));
}

// --- property declarations ---------------------------------------------------------------------

namespace {

std::map<std::string, std::vector<UINibProperty>>& nibProperties() {
    static std::map<std::string, std::vector<UINibProperty>> properties;
    return properties;
}

}  // namespace

void UIRegisterNibProperty(const std::string& name, UINibProperty property) {
    nibProperties()[name].push_back(std::move(property));
}

const UINibProperty* UINibPropertyOf(NSObject& object, const std::string& name) {
    auto it = nibProperties().find(name);
    if (it == nibProperties().end()) {
        return nullptr;
    }
    for (const UINibProperty& property : it->second) {
        if (property.appliesTo(object)) {
            return &property;
        }
    }
    return nullptr;
}
