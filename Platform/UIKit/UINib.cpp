/*
 * Turns a named JSON interface file into live, connected objects. UILoadInterfaceFile refuses a
 * file already being loaded further up the call chain, then runs a Loader. The Loader works in
 * fixed passes: it creates every listed object, recursing depth-first into subviews, and queues
 * property steps that name other objects. Once all objects and ids exist, it runs those queued
 * steps, then connects outlets, then actions, and finally sends awakeFromNib. The class and file
 * registries are process-wide maps shared with the registration functions at the bottom. Any error
 * throws a UINibLoadError that carries a key path such as "objects[0].subviews[2].class".
 */
#include "Platform/UIKit/UINib.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIBarButtonItem.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UINibConnections.h"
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

// Ids reserved for objects given from outside: resolve() maps them to the owner and to the shared
// application, and create() refuses them, along with the empty string, as ids of the file's own
// objects.
const char* const kOwner = "File's Owner";
const char* const kApplication = "Application";

template <class T>
UIObjectFactory factoryOf() {
    // Every factory has the same type, so default construction is wrapped and the result is cast
    // to NSObject.
    return [] { return std::static_pointer_cast<NSObject>(std::make_shared<T>()); };
}

// A function-local static is built on first use, so registrations made from other files' static
// initializers (UI_REGISTER_CLASS) find it ready. Registering a name again replaces the earlier
// factory.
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
        // construct() always builds cells itself from the file's style and reuseIdentifier. Within
        // the loader, this entry only makes the name known to the lookup at the top of construct()
        // and to UIIsClassRegistered.
        platform["UITableViewCell"] = [] {
            return std::static_pointer_cast<NSObject>(
                std::make_shared<UITableViewCell>(UITableViewCellStyleDefault, ""));
        };
        return platform;
    }();
    return registry;
}

std::map<std::string, std::string>& resources() {
    // Interface file text by name. Registering a name again overwrites its text, and
    // UIInterfaceFile returns pointers into this map.
    static std::map<std::string, std::string> files;
    return files;
}

// Names for the values of the interface files, with the numbers the platform gives them.
const std::map<std::string, int> kTableStyle = {{"plain", UITableViewStylePlain},
                                                {"grouped", UITableViewStyleGrouped}};
const std::map<std::string, int> kCellStyle = {{"default", UITableViewCellStyleDefault},
                                               {"value1", UITableViewCellStyleValue1},
                                               {"value2", UITableViewCellStyleValue2},
                                               {"subtitle", UITableViewCellStyleSubtitle}};
// One load of one file: it keeps the ids, class names and created objects gathered along the way.
// A second load() on the same Loader would fail at once on the ids it already took.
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
        // Unknown top-level keys are rejected before anything is built, so a misspelt key stops
        // the load instead of being skipped. All three keys are optional, and {} loads to an empty
        // list.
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
            // Every object exists before any deferred step, outlet or action runs, so an id may be
            // referred to before the object that carries it is listed.
            for (size_t i = 0; i < objects.size(); ++i) {
                create(objects[i], "objects[" + std::to_string(i) + "]");
            }
        }
        // Properties that name other objects of the file, now that they all exist.
        const UINibValue::Resolver resolver = [this](const json& id, const std::string& key) {
            return resolve(id, key);
        };
        // Indexing and re-reading size() on each pass means that steps appended while the loop
        // runs are still executed, and no iterator is left invalidated by push_back.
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
            // Sent in creation order: parents before their subviews, and objects in the order the
            // file lists them.
            object->awakeFromNib();
        }
        return created_;
    }

  private:
    [[noreturn]] void fail(const std::string& key, const std::string& what) const {
        // Always throws, so every check that calls it needs no code after the failing branch.
        throw UINibLoadError::at(file_, key, what);
    }

    // --- values -------------------------------------------------------------------------------

    UINibValue value(const json& v, const std::string& key) const {
        // The callback queues a step that needs other objects into later_; that is why later_ is
        // mutable and this method can stay const.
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
        // Cells are always made here, with the default style and an empty reuse identifier when
        // the file gives neither.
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
        // A factory registered from outside may return null; without this check the null would be
        // stored and later dereferenced.
        if (!object) {
            fail(path + ".class", "class \"" + className + "\" made no object");
        }
        return object;
    }

    std::shared_ptr<NSObject> create(const json& entry, const std::string& path) {
        // Every object entry, top-level or a subview, passes through here, so the same key and id
        // checks hold at any depth.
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
        // A static empty object, so the reference bound on the next line stays valid when the
        // entry has no "properties".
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
            // emplace leaves the first object in place, so a repeated id is caught here rather
            // than silently rebinding outlets.
            if (!ids_.emplace(id, object).second) {
                fail(path + ".id", "the id \"" + id + "\" is used twice");
            }
        }
        // Keyed by raw pointer; created_ keeps each object alive for the whole load, so the keys
        // stay tied to live objects.
        classNames_[object.get()] = className;
        created_.push_back(object);
        // nlohmann::json's default object type keeps keys sorted, so properties are applied in
        // alphabetical order, not file order. They are also applied before any subview exists.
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
                // The recursive create() gives the subview its own id, class name and place in
                // created_, right after its parent.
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
        // These were consumed by construct(); without this skip, the property lookup would fail on
        // them as unknown.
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
        // Example: "File's Owner" with no owner passed in fails at that key instead of returning
        // null.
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

    // Example: id "add" of a UIBarButtonItem gives "\"add\" (UIBarButtonItem)". The owner and the
    // application are not in classNames_, so they give just the quoted id.
    std::string nameOf(const json& v, const std::shared_ptr<NSObject>& object) const {
        auto it = classNames_.find(object.get());
        std::string id = v.is_string() ? v.get<std::string>() : std::string();
        return it != classNames_.end() ? "\"" + id + "\" (" + it->second + ")" : "\"" + id + "\"";
    }

    // Each allowed key is also required: the first loop rejects extra keys, and the second rejects
    // absent ones.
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

    void connectOutlet(const json& entry, const std::string& path) {
        checkKeys(entry, path, {"object", "outlet", "to"});
        // Both ends are resolved before the outlet is looked up, so a bad id is reported before an
        // unknown outlet name.
        std::shared_ptr<NSObject> source = resolve(entry["object"], path + ".object");
        std::string name = string(entry["outlet"], path + ".outlet");
        std::shared_ptr<NSObject> target = resolve(entry["to"], path + ".to");
        const UINibOutletValue to(target, name, file_, path,
                                  "unknown outlet \"" + name + "\" of " +
                                      nameOf(entry["object"], source) + ", or " +
                                      nameOf(entry["to"], target) + " is not of its class");
        const UINibOutlet* outlet = UINibOutletOf(*source, name);
        if (outlet == nullptr) {
            // refuse() throws, so the null outlet is never dereferenced on the next line.
            to.refuse();
        }
        outlet->connect(*source, to);
    }

    void connectAction(const json& entry, const std::string& path) {
        checkKeys(entry, path, {"object", "target", "action"});
        std::shared_ptr<NSObject> sender = resolve(entry["object"], path + ".object");
        std::shared_ptr<NSObject> target = resolve(entry["target"], path + ".target");
        std::string name = string(entry["action"], path + ".action");
        const UINibAction* declared = UINibActionOf(*target, name);
        if (declared == nullptr) {
            fail(path + ".action",
                 "unknown action \"" + name + "\" of " + nameOf(entry["target"], target));
        }
        // The raw pointer avoids an owning capture; the weak check below, where one exists,
        // decides whether it is still valid.
        std::function<void()> action = [object = target.get(), send = declared->send] {
            send(*object);
        };
        // The control holds its target weakly, as the platform's target-action does: an action
        // whose target has gone does nothing. A target lent without shared ownership (an owner
        // on the stack, the application) outlives the controls it made.
        std::function<void()> wrapped;
        // A shared_ptr without a control block reports use_count 0, and a weak_ptr made from it
        // would never lock. Such a target is therefore called directly, so its action still fires.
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
        const UINibSender* sends = UINibSenderOf(*sender);
        // The sender is checked only after the target and action name pass, so errors appear in
        // the order of the entry's keys.
        if (sends == nullptr) {
            fail(path + ".object", nameOf(entry["object"], sender) + " sends no actions");
        }
        sends->addAction(*sender, std::move(wrapped));
    }

    std::string file_;
    std::shared_ptr<NSObject> owner_;
    std::map<std::string, std::shared_ptr<NSObject>> ids_;
    std::map<const NSObject*, std::string> classNames_;
    std::vector<std::shared_ptr<NSObject>> created_;
    mutable std::vector<std::function<void(const UINibValue::Resolver&)>> later_;
};

}  // namespace

UINibLoadError UINibLoadError::at(const std::string& file, const std::string& key,
                                  const std::string& what) {
    std::string message = "Interface file \"" + file + "\"";
    // Example: file "Start", key "outlets[2].to" gives "Interface file \"Start\", outlets[2].to:
    // what". An empty key leaves out the comma part.
    if (!key.empty()) {
        message += ", " + key;
    }
    return UINibLoadError(message + ": " + what);
}

void UIRegisterClass(const std::string& name, UIObjectFactory factory) {
    // Overwrites any factory already registered under the name, including a platform class.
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
        throw UINibLoadError::at(name, "", "loads itself (" + chain + name + ")");
    }
    struct Guard {
        explicit Guard(const std::string& name) { loading.push_back(name); }
        // Pops on every exit, including a throwing load, so a failed file does not stay marked as
        // loading.
        ~Guard() { loading.pop_back(); }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
    } guard(name);
    return Loader(name, owner).load();
}
