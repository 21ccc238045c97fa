/*
 * Keeps one registry for each kind of interface-file declaration (properties, outlets, actions,
 * senders), each a map from a name to the declarations registered under it, in registration order.
 * The UIRegisterNib functions fill these registries, often from static initialisers. The matching
 * Of functions answer the loader for a name and an object with the first declaration whose
 * appliesTo accepts that object. UINibOutletValue keeps an outlet's object together with its file
 * and key path, so that its failures raise a UINibLoadError at that outlet's place in the file.
 */
#include <map>
#include <string>
#include <vector>

#include "Platform/UIKit/UINib.h"
#include "Platform/UIKit/UINibConnections.h"
#include "Platform/UIKit/UINibProperties.h"

// What the classes declare to the interface loader: by name, each with the class it applies to.

namespace {

// Declarations that share a name stay in registration order, so when several of them apply to an
// object, the one registered first wins.
template <class Declaration>
class Declarations {
  public:
    void add(const std::string& name, Declaration declaration) {
        byName_[name].push_back(std::move(declaration));
    }
    // Null both when the name is unknown and when no declaration of that name applies to the
    // object's class.
    const Declaration* find(NSObject& object, const std::string& name) const {
        auto it = byName_.find(name);
        if (it == byName_.end()) {
            return nullptr;
        }
        for (const Declaration& declaration : it->second) {
            if (declaration.appliesTo(object)) {
                return &declaration;
            }
        }
        return nullptr;
    }

  private:
    std::map<std::string, std::vector<Declaration>> byName_;
};

// Function-local, so that the classes may declare theirs from static initialisers of any file.
template <class Declaration>
Declarations<Declaration>& declarations() {
    static Declarations<Declaration> all;
    return all;
}

}  // namespace

void UIRegisterNibProperty(const std::string& name, UINibProperty property) {
    declarations<UINibProperty>().add(name, std::move(property));
}

void UIRegisterNibOutlet(const std::string& name, UINibOutlet outlet) {
    declarations<UINibOutlet>().add(name, std::move(outlet));
}

void UIRegisterNibAction(const std::string& name, UINibAction action) {
    declarations<UINibAction>().add(name, std::move(action));
}

// Senders have no name: they are found by their class alone.
void UIRegisterNibSender(UINibSender sender) {
    declarations<UINibSender>().add("", std::move(sender));
}

const UINibProperty* UINibPropertyOf(NSObject& object, const std::string& name) {
    return declarations<UINibProperty>().find(object, name);
}

const UINibOutlet* UINibOutletOf(NSObject& object, const std::string& name) {
    return declarations<UINibOutlet>().find(object, name);
}

const UINibAction* UINibActionOf(NSObject& object, const std::string& name) {
    return declarations<UINibAction>().find(object, name);
}

const UINibSender* UINibSenderOf(NSObject& object) {
    return declarations<UINibSender>().find(object, "");
}

// --- the object of an outlet ------------------------------------------------------------------

UINibOutletValue::UINibOutletValue(std::shared_ptr<NSObject> object, std::string outlet,
                                   std::string file, std::string key, std::string unknown)
    : object_(std::move(object)),
      outlet_(std::move(outlet)),
      file_(std::move(file)),
      key_(std::move(key)),
      unknown_(std::move(unknown)) {}

void UINibOutletValue::holdsOwnAncestor() const {
    // Reported through fail, so the error points at the outlet's ".to" key.
    fail("outlet \"" + outlet_ + "\" would hold its own object or an ancestor");
}

void UINibOutletValue::fail(const std::string& what) const {
    throw UINibLoadError::at(file_, key_ + ".to", what);
}

// Uses the stored unknown_ text as the message, at the ".outlet" key rather than ".to".
void UINibOutletValue::refuse() const {
    throw UINibLoadError::at(file_, key_ + ".outlet", unknown_);
}
