/*
 * Tests the loader that builds object graphs from JSON interface files. Each test registers a file
 * under a name, loads it with an owner object, and checks that properties, subviews, outlets,
 * actions and awakeFromNib calls come out as the file says. Test-only classes register their
 * factories, outlets, actions and properties in namespace-scope initializers, so the registrations
 * exist before any test body runs. The NibLoader fixture gives every test a fresh owner and an
 * empty wake log. The parameterized suite and the Refusal loops feed malformed files through
 * expectRefusedFile and check that each expected piece of the error message appears.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "CoreTestSupport.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UINib.h"
#include "Platform/UIKit/UINibConnections.h"
#include "Platform/UIKit/UINibProperties.h"
#include "Platform/UIKit/UITableView.h"
#include "Platform/UIKit/UITextField.h"
#include "Platform/UIKit/UIToolbar.h"

namespace {

// Wake log shared by Sleeper and SleepyView; it records, in call order, whoever ran awakeFromNib,
// and SetUp clears it so each test sees only its own file's wakes.
std::vector<std::string> woken;

// An application class with outlets and actions of its own, as the screens have.
struct NibOwner : UIViewController, UITableViewDataSource, UITextFieldDelegate {
    // Set through the "addButton" outlet registered below; the action test points it at the loaded
    // bar button item.
    std::shared_ptr<UIBarButtonItem> addButton;
    // Set through the "total" outlet, which accepts only a UILabel: an outlet naming a UIButton is
    // refused with "is not of its class".
    std::shared_ptr<UILabel> total;
    // Counts calls of the "addItem" action, whose registered handler increments it.
    int adds = 0;
    std::vector<std::string> outletsSeenAtWake;

    // Returns zero rows; the method exists so the owner satisfies UITableViewDataSource and a file
    // can connect a table's dataSource outlet to "File's Owner".
    int tableViewNumberOfRowsInSection(UITableView&, int) override { return 0; }
    // Never asked for a cell, since the table reports zero rows; returns null.
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView&,
                                                                    NSIndexPath) override {
        return nullptr;
    }
};

// Object with no view of its own that logs its name at wake, so a test can read both the wake
// order and whether outlets were connected beforehand.
struct Sleeper : NSObject {
    // Filled by the "name" outlet's custom setter, which copies the target label's text instead of
    // keeping the label.
    std::string name;
    // Ordinary outlet storing whatever object the file names, including "File's Owner".
    std::shared_ptr<NSObject> partner;
    // Snapshot taken inside awakeFromNib of whether the partner outlet had already been connected
    // at that moment.
    bool partnerAtWake = false;
    // Appends the name as it stands at wake; an empty entry would mean the name outlet had not yet
    // run.
    void awakeFromNib() override {
        partnerAtWake = partner != nullptr;
        woken.push_back(name);
    }
};

// View subclass that logs the fixed word "view" at wake, marking where a view falls in the wake
// order.
struct SleepyView : UIView {
    void awakeFromNib() override { woken.push_back("view"); }
};

// Runs once during static initialization; the && chain stops at the first registration that
// returns false, leaving the later ones undone.
const bool registered = [] {
    // Maps the class name a file writes in "class" to a factory that makes a fresh object per
    // load.
    UIRegisterClass("NibSleeper", [] { return std::make_shared<Sleeper>(); });
    UIRegisterClass("NibSleepyView", [] { return std::make_shared<SleepyView>(); });
    // Outlets given as member pointers store the target object directly in that field.
    return UIRegisterNibOutlets<NibOwner>({
               {"addButton", &NibOwner::addButton},
               {"total", &NibOwner::total},
           }) &&
           UIRegisterNibActions<NibOwner>({{"addItem", [](NibOwner& owner) { ++owner.adds; }}}) &&
           UIRegisterNibOutlets<Sleeper>({
               {"partner", &Sleeper::partner},
               {"name",
                [](Sleeper& sleeper, const UINibOutletValue& to) {
                    // A setter lambda can transform the target: here it casts it to UILabel and
                    // copies its text, so {"to": "aName"} with text "first" sets name to "first".
                    sleeper.name = to.as<UILabel>()->text();
                }},
           });
}();

// A file that does not load, and the pieces of the message that say why.
struct Refusal {
    // Whole file text that must fail to load.
    const char* json;
    // Substrings that must each appear in the error, typically the JSON path of the offending key
    // and a phrase naming the problem.
    std::vector<const char*> message;
};

class NibLoader : public ToolkitTest {
  protected:
    // Base SetUp runs first so the toolkit is ready before the owner view controller is created.
    void SetUp() override {
        ToolkitTest::SetUp();
        woken.clear();
        // A new owner per test keeps outlets and action counts from carrying over between tests.
        owner = std::make_shared<NibOwner>();
    }
    // Registers the text under the name and loads it at once; the result is every object the file
    // builds, top-level ones followed by their subviews depth-first.
    std::vector<std::shared_ptr<NSObject>> load(const std::string& name, const std::string& json) {
        UIRegisterInterfaceFile(name, json);
        return UILoadInterfaceFile(name, owner);
    }
    // Uses the fixture's owner, so outlets and actions on "File's Owner" are checked against
    // NibOwner's registrations.
    void expectRefused(const std::string& name, const std::string& json,
                       const std::vector<const char*>& message) {
        expectRefusedFile(name, json, message, owner);
    }
    // Returns null when the object is not a T, which ASSERT_TRUE checks catch.
    template <class T>
    static std::shared_ptr<T> as(const std::shared_ptr<NSObject>& object) {
        return std::dynamic_pointer_cast<T>(object);
    }
    std::shared_ptr<NibOwner> owner;
};

// Covers property parsing for each platform class plus outlets pointing both into and out of the
// owner.
TEST_F(NibLoader, BuildsTheViewsWithTheirPropertiesAndSubviews) {
    auto objects = load("NibViews", R"({
      "objects": [
        {"id": "root", "class": "UIView",
         "properties": {"frame": [0, 0, 80, 20], "autoresizingMask": ["width", "height"],
                        "backgroundColor": [0, 0, 0.5]},
         "subviews": [
           {"id": "total", "class": "UILabel",
            "properties": {"frame": [1, 0, 14, 1], "text": "0.00", "bold": true, "dim": true,
                           "textAlignment": "right", "textColor": [1, 1, 1, 0.5],
                           "hidden": true, "alpha": 0.5, "tag": 7}},
           {"id": "field", "class": "UITextField",
            "properties": {"placeholder": "how many", "keyboardType": "numberPad",
                           "text": "3"}},
           {"id": "visit", "class": "UIButton",
            "properties": {"title": "Visit", "keys": ["o"], "enabled": false}},
           {"id": "bar", "class": "UIToolbar", "properties": {"items": ["point"]}},
           {"id": "table", "class": "UITableView",
            "properties": {"style": "grouped", "rowHeight": 2,
                           "allowsSelectionDuringEditing": true}}
         ]},
        {"id": "point", "class": "UIBarButtonItem",
         "properties": {"title": ".", "keys": ["F2", "Alt-."]}},
        {"id": "cell", "class": "UITableViewCell",
         "properties": {"style": "subtitle", "reuseIdentifier": "Cell", "text": "Milk",
                        "detailText": "2.50", "accessoryType": "checkmark",
                        "selectionStyle": "none"}}
      ],
      "outlets": [
        {"object": "File's Owner", "outlet": "view", "to": "root"},
        {"object": "File's Owner", "outlet": "total", "to": "total"},
        {"object": "table", "outlet": "dataSource", "to": "File's Owner"},
        {"object": "field", "outlet": "delegate", "to": "File's Owner"}
      ]
    })");
    // Eight objects: root at 0, its five subviews at 1 through 5 in file order, then point at 6
    // and cell at 7.
    ASSERT_EQ(objects.size(), 8u);
    auto root = as<UIView>(objects[0]);
    EXPECT_EQ(root->frame(), CGRectMake(0, 0, 80, 20));
    EXPECT_EQ(root->autoresizingMask(),
              uint32_t(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight));
    // A three-component colour gets alpha 1.
    EXPECT_EQ(root->backgroundColor()->rgba(), (RGBA{0, 0, 0.5f, 1}));
    EXPECT_EQ(root->subviews().size(), 5u);
    // The "view" outlet of the owner comes from the UIViewController base, with no registration in
    // this file.
    EXPECT_EQ(owner->view(), root);
    auto label = owner->total;
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), "0.00");
    EXPECT_TRUE(label->isBold() && label->isDim() && label->isHidden());
    EXPECT_EQ(label->textAlignment(), UITextAlignmentRight);
    EXPECT_DOUBLE_EQ(label->alpha(), 0.5);
    EXPECT_EQ(label->tag(), 7);
    auto field = as<UITextField>(objects[2]);
    EXPECT_EQ(field->keyboardType(), UIKeyboardTypeNumberPad);
    EXPECT_EQ(field->placeholder(), "how many");
    // Delegates and data sources are compared as raw pointers to the owner.
    EXPECT_EQ(field->delegate(), owner.get());
    EXPECT_FALSE(as<UIButton>(objects[3])->isEnabled());
    auto toolbar = as<UIToolbar>(objects[4]);
    ASSERT_EQ(toolbar->items().size(), 1u);
    // The toolbar names "point", which is declared after it, and still receives that same object,
    // so ids resolve across the whole file.
    EXPECT_EQ(toolbar->items()[0], objects[6]);
    // "keys" becomes keyEquivalents, keeping the order written.
    EXPECT_EQ(toolbar->items()[0]->keyEquivalents(), (std::vector<std::string>{"F2", "Alt-."}));
    auto table = as<UITableView>(objects[5]);
    EXPECT_EQ(table->style(), UITableViewStyleGrouped);
    EXPECT_EQ(table->rowHeight(), 2);
    EXPECT_TRUE(table->allowsSelectionDuringEditing());
    // Connected through an outlet whose target is the owner itself.
    EXPECT_EQ(table->dataSource(), owner.get());
    auto cell = as<UITableViewCell>(objects[7]);
    EXPECT_EQ(cell->style(), UITableViewCellStyleSubtitle);
    EXPECT_EQ(cell->reuseIdentifier(), "Cell");
    EXPECT_EQ(cell->detailTextLabel()->text(), "2.50");
    EXPECT_EQ(cell->accessoryType(), UITableViewCellAccessoryCheckmark);
    EXPECT_EQ(cell->selectionStyle(), UITableViewCellSelectionStyleNone);
}

// Checks that wakes follow file order and come only after every outlet is set.
TEST_F(NibLoader, WakesEveryObjectInFileOrderOnceAllAreConnected) {
    load("NibWake", R"({
      "objects": [
        {"id": "a", "class": "NibSleeper"},
        {"id": "v", "class": "NibSleepyView", "subviews": [
          {"id": "aName", "class": "UILabel", "properties": {"text": "first"}},
          {"id": "bName", "class": "UILabel", "properties": {"text": "second"}}
        ]},
        {"id": "b", "class": "NibSleeper"}
      ],
      "outlets": [
        {"object": "a", "outlet": "name", "to": "aName"},
        {"object": "b", "outlet": "name", "to": "bName"},
        {"object": "a", "outlet": "partner", "to": "b"},
        {"object": "b", "outlet": "partner", "to": "File's Owner"}
      ]
    })");
    // Order is a, v, b in depth-first file order, and the labels log nothing; "first" and "second"
    // appear instead of empty names, so both name outlets, including b's listed after a's wake
    // position, ran before any wake.
    EXPECT_THAT(woken, ::testing::ElementsAre("first", "view", "second"));
}

// Checks that an action reaches its target and does not own it.
TEST_F(NibLoader, ActionsHoldTheirTargetWeakly) {
    auto objects = load("NibActions", R"({
      "objects": [{"id": "add", "class": "UIBarButtonItem", "properties": {"title": "Add"}}],
      "outlets": [{"object": "File's Owner", "outlet": "addButton", "to": "add"}],
      "actions": [{"object": "add", "target": "File's Owner", "action": "addItem"}]
    })");
    auto add = as<UIBarButtonItem>(objects[0]);
    // Tapping invokes the registered "addItem" handler on the owner.
    add->tap();
    EXPECT_EQ(owner->adds, 1);
    std::weak_ptr<NibOwner> gone = owner;
    owner.reset();  // the item does not keep its target alive
    // Only the test held the owner strongly, so expiry shows the button kept no strong reference
    // to it.
    EXPECT_TRUE(gone.expired());
    add->tap();  // and does nothing once it has gone
}

// Checks the special "Application" object and the navigation controller's root outlet.
TEST_F(NibLoader, TheApplicationsDelegateAndTheNavigationRootAreConnected) {
    struct Delegate : NSObject, UIApplicationDelegate {};
    // Registered at run time inside the test, which is enough because registration only has to
    // precede the load.
    UIRegisterClass("NibDelegate", [] { return std::make_shared<Delegate>(); });
    auto objects = load("NibMain", R"({
      "objects": [
        {"id": "d", "class": "NibDelegate"},
        {"id": "root", "class": "UIViewController", "properties": {"title": "Root"}},
        {"id": "nav", "class": "UINavigationController",
         "properties": {"frame": [0, 0, 80, 21], "autoresizingMask": ["width", "height"]}}
      ],
      "outlets": [
        {"object": "Application", "outlet": "delegate", "to": "d"},
        {"object": "nav", "outlet": "rootViewController", "to": "root"}
      ]
    })");
    // "Application" stands for the shared application, so its delegate outlet sets that
    // singleton's delegate.
    EXPECT_EQ(UIApplication::sharedApplication().delegate(),
              dynamic_cast<UIApplicationDelegate*>(objects[0].get()));
    // The shared application outlives this test, so its delegate is cleared before the test's
    // objects go away.
    UIApplication::sharedApplication().setDelegate(nullptr);
    auto nav = as<UINavigationController>(objects[2]);
    // Setting rootViewController makes that controller the top of the stack.
    EXPECT_EQ(nav->topViewController(), objects[1]);
    // Frame properties given to the navigation controller land on its view.
    EXPECT_EQ(nav->view()->frame(), CGRectMake(0, 0, 80, 21));
}

using BadFile = RefusedFile;

// Reuses the fixture's owner and loading helpers with one BadFile per run.
class NibErrors : public NibLoader, public ::testing::WithParamInterface<BadFile> {};

TEST_P(NibErrors, StopWithAMessageNamingTheFileAndTheKey) {
    // The prefix plus the case name gives every bad file its own registered name.
    expectRefused(std::string("NibBad_") + GetParam().name, GetParam().json, GetParam().message);
}

// Each case pairs a malformed file with the path to its bad key, such as
// objects[0].subviews[0].class for nested views or outlets[1].outlet for the second outlet, and
// the case name becomes the test name.
INSTANTIATE_TEST_SUITE_P(
    Files, NibErrors,
    ::testing::Values(
        BadFile{"unknownClass",
                R"({"objects": [{"id": "x", "class": "UIFancyView"}]})",
                {"objects[0].class", "unknown class \"UIFancyView\""}},
        BadFile{"unknownNestedClass",
                R"({"objects": [{"class": "UIView", "subviews": [{"class": "Nope"}]}]})",
                {"objects[0].subviews[0].class", "\"Nope\""}},
        BadFile{"unknownProperty",
                R"({"objects": [{"class": "UILabel", "properties": {"colour": [1, 0, 0]}}]})",
                {"objects[0].properties.colour", "unknown property \"colour\"", "UILabel"}},
        BadFile{"propertyOfAnotherClass",
                R"({"objects": [{"class": "UIView", "properties": {"text": "hi"}}]})",
                {"objects[0].properties.text", "unknown property \"text\""}},
        BadFile{"badValue",
                R"({"objects": [{"class": "UIView", "properties": {"frame": [0, 0, 1]}}]})",
                {"objects[0].properties.frame"}},
        BadFile{"badMaskName",
                R"({"objects": [{"class": "UIView",
                                 "properties": {"autoresizingMask": ["wide"]}}]})",
                {"objects[0].properties.autoresizingMask", "\"wide\""}},
        BadFile{"unknownOutlet",
                R"({"objects": [{"id": "l", "class": "UILabel"}],
                    "outlets": [{"object": "File's Owner", "outlet": "totl", "to": "l"}]})",
                {"outlets[0].outlet", "unknown outlet \"totl\""}},
        BadFile{"outletOfWrongType",
                R"({"objects": [{"id": "l", "class": "UILabel"}],
                    "outlets": [{"object": "File's Owner", "outlet": "view", "to": "l"},
                                {"object": "l", "outlet": "dataSource", "to": "l"}]})",
                {"outlets[1].outlet", "\"dataSource\""}},
        BadFile{"platformOutletOfWrongType",
                R"({"objects": [{"id": "t", "class": "UITableView"},
                                {"id": "b", "class": "UIButton"}],
                    "outlets": [{"object": "t", "outlet": "delegate", "to": "b"}]})",
                {"outlets[0].to", "UITableViewDelegate"}},
        BadFile{"unknownAction",
                R"({"objects": [{"id": "b", "class": "UIBarButtonItem"}],
                    "actions": [{"object": "b", "target": "File's Owner",
                                 "action": "addItems"}]})",
                {"actions[0].action", "unknown action \"addItems\""}},
        BadFile{"actionFromAView",
                R"({"objects": [{"id": "v", "class": "UIView"}],
                    "actions": [{"object": "v", "target": "File's Owner",
                                 "action": "addItem"}]})",
                {"actions[0].object", "sends no actions"}},
        BadFile{"unknownIdInOutlet",
                R"({"objects": [], "outlets": [{"object": "File's Owner",
                                                "outlet": "total", "to": "missing"}]})",
                {"outlets[0].to", "unknown object id \"missing\""}},
        BadFile{"unknownIdInAction",
                R"({"objects": [{"id": "b", "class": "UIButton"}],
                    "actions": [{"object": "b", "target": "ghost", "action": "addItem"}]})",
                {"actions[0].target", "\"ghost\""}},
        BadFile{"unknownIdInToolbar",
                R"({"objects": [{"class": "UIToolbar", "properties": {"items": ["dot"]}}]})",
                {"objects[0].properties.items[0]", "\"dot\""}},
        BadFile{"duplicateId",
                R"({"objects": [{"id": "a", "class": "UIView"}, {"id": "a", "class": "UIView"}]})",
                {"objects[1].id", "twice"}},
        BadFile{"unknownKey", R"({"objects": [], "outles": []})", {"outles", "unknown key"}},
        BadFile{"unknownObjectKey",
                R"({"objects": [{"class": "UIView", "propertes": {}}]})",
                {"objects[0].propertes"}},
        BadFile{"subviewsOfANonView",
                R"({"objects": [{"class": "UIBarButtonItem", "subviews": []}]})",
                {"objects[0].subviews"}},
        BadFile{"notJSON", R"({"objects": [)", {"not valid JSON"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A class of its own declares what files may set on it, beside the platform's declarations for
// the classes it derives from; the loader knows nothing of it.
struct NibGauge : UIView {
    // Set by the "level" property through fraction(), which refuses values outside 0.0 to 1.0, as
    // the refusal for 2 shows.
    double level = 0;
    // Filled by the "marks" property with the labels the file names by id.
    std::vector<std::shared_ptr<UILabel>> marks;
    // Whether marks were already filled when awakeFromNib ran.
    bool marksAtWake = false;
    void awakeFromNib() override { marksAtWake = !marks.empty(); }
};

// Registers a class of its own with properties that sit beside those UIView already has.
const bool gaugeRegistered = [] {
    UIRegisterClass("NibGauge", [] { return std::make_shared<NibGauge>(); });
    return UIRegisterNibProperties<NibGauge>({
        {"level", [](NibGauge& gauge, const UINibValue& v) { gauge.level = v.fraction(); }},
        {"marks",
         [](NibGauge& gauge, const UINibValue& v) {
             // The labels arrive through a callback instead of a return value; the test's ids name
             // labels declared after the gauge, and marksAtWake shows the callback has run by the
             // wake. The "UILabel" string feeds the "not a UILabel" message.
             v.objects<UILabel>("UILabel", [&gauge](std::vector<std::shared_ptr<UILabel>> labels) {
                 gauge.marks = std::move(labels);
             });
         }},
    });
}();

// Mixes an own property with an inherited one ("frame") on the same object.
TEST_F(NibLoader, AClassDeclaresItsOwnPropertiesAndKeepsThoseOfItsBase) {
    auto objects = load("NibGaugeFile", R"({
      "objects": [
        {"id": "gauge", "class": "NibGauge",
         "properties": {"level": 0.25, "frame": [1, 2, 10, 1], "marks": ["low", "high"]}},
        {"id": "low", "class": "UILabel", "properties": {"text": "low"}},
        {"id": "high", "class": "UILabel", "properties": {"text": "high"}}
      ]
    })");
    auto gauge = as<NibGauge>(objects.at(0));
    ASSERT_TRUE(gauge);
    EXPECT_EQ(gauge->level, 0.25);
    // UIView's own properties still apply to the subclass.
    EXPECT_EQ(gauge->frame(), CGRectMake(1, 2, 10, 1));
    ASSERT_EQ(gauge->marks.size(), 2u);
    // The property receives the very object built for "low", not a copy.
    EXPECT_EQ(gauge->marks[0], objects.at(1));
    EXPECT_EQ(gauge->marks[1]->text(), "high");
    EXPECT_TRUE(gauge->marksAtWake) << "objects named by a property are in place at the wake";

    // Refusals share one registered file name, each loaded in turn.
    for (const Refusal& bad : {
             // Errors name the failing element, e.g. marks[0], and the last case shows own
             // properties are not added to the base class.
             Refusal{R"({"objects": [{"class": "NibGauge", "properties": {"level": 2}}]})",
                     {"objects[0].properties.level", "not from 0.0 to 1.0"}},
             Refusal{R"({"objects": [{"class": "NibGauge", "properties": {"marks": ["nobody"]}}]})",
                     {"objects[0].properties.marks[0]", "unknown object id \"nobody\""}},
             Refusal{R"({"objects": [{"id": "v", "class": "UIView"},
                                 {"class": "NibGauge", "properties": {"marks": ["v"]}}]})",
                     {"objects[1].properties.marks[0]", "not a UILabel"}},
             Refusal{
                 R"({"objects": [{"class": "UIView", "properties": {"level": 0.5}}]})",
                 {"objects[0].properties.level", "unknown property \"level\" for class UIView"}},
         }) {
        expectRefused("NibGaugeBad", bad.json, bad.message);
    }
}

// Outlets and actions likewise: a class derived from the owner's has the owner's and its own; its
// own are not the owner's. A control of its own sends actions once it says how to take one.
struct NibDetailOwner : NibOwner {
    // Outlet registered only on the derived owner, so a plain NibOwner does not have it.
    std::shared_ptr<UILabel> detail;
    // Counts calls of the "clear" action, which only the derived owner registers.
    int clears = 0;
};

struct NibSwitch : UIView {
    // Holds the action the loader hands over through the sender registration; empty until a file
    // connects one.
    std::function<void()> flipped;
};

const bool detailRegistered = [] {
    // Registered as a class with no properties of its own; it still inherits UIView's.
    UIRegisterClass("NibSwitch", [] { return std::make_shared<NibSwitch>(); });
    // Derived registrations add to those of NibOwner: the derived owner then takes both "total"
    // and "detail", both "addItem" and "clear".
    return UIRegisterNibOutlets<NibDetailOwner>({{"detail", &NibDetailOwner::detail}}) &&
           UIRegisterNibActions<NibDetailOwner>(
               {{"clear", [](NibDetailOwner& owner) { ++owner.clears; }}}) &&
           UIRegisterNibActionSender<NibSwitch>(
               [](NibSwitch& control, std::function<void()> action) {
                   // The sender hook is how the loader attaches an action to a control it
                   // otherwise knows nothing about; the control stores the callable and calls it
                   // when flipped.
                   control.flipped = std::move(action);
               });
}();

TEST_F(NibLoader, AClassDeclaresItsOwnOutletsAndActionsAndKeepsThoseOfItsBase) {
    // Uses its own owner of the derived type instead of the fixture's, so it registers and loads
    // directly.
    auto detailed = std::make_shared<NibDetailOwner>();
    UIRegisterInterfaceFile("NibDetailFile", R"({
      "objects": [
        {"id": "root", "class": "UIView"},
        {"id": "total", "class": "UILabel"},
        {"id": "detail", "class": "UILabel"},
        {"id": "add", "class": "UIBarButtonItem"},
        {"id": "switch", "class": "NibSwitch"}
      ],
      "outlets": [
        {"object": "File's Owner", "outlet": "view", "to": "root"},
        {"object": "File's Owner", "outlet": "total", "to": "total"},
        {"object": "File's Owner", "outlet": "detail", "to": "detail"}
      ],
      "actions": [
        {"object": "add", "target": "File's Owner", "action": "addItem"},
        {"object": "switch", "target": "File's Owner", "action": "clear"}
      ]
    })");
    auto objects = UILoadInterfaceFile("NibDetailFile", detailed);
    EXPECT_EQ(detailed->view(), objects.at(0));
    EXPECT_EQ(detailed->total, objects.at(1));
    EXPECT_EQ(detailed->detail, objects.at(2));
    // Calls the base class's "addItem" on the derived owner.
    as<UIBarButtonItem>(objects.at(3))->tap();
    auto control = as<NibSwitch>(objects.at(4));
    ASSERT_TRUE(control->flipped);
    // Calling the stored action twice should count twice, showing the action is not spent after
    // one use.
    control->flipped();
    control->flipped();
    EXPECT_EQ(detailed->adds, 1);
    EXPECT_EQ(detailed->clears, 2);

    // These use the fixture's plain NibOwner, so the derived class's registrations must not apply
    // to it.
    for (const Refusal& bad : {
             // The base class's owner has no outlet or action of the derived class.
             Refusal{R"({"objects": [{"id": "l", "class": "UILabel"}],
                     "outlets": [{"object": "File's Owner", "outlet": "detail", "to": "l"}]})",
                     {"outlets[0].outlet", "unknown outlet \"detail\""}},
             Refusal{R"({"objects": [{"id": "s", "class": "NibSwitch"}],
                     "actions": [{"object": "s", "target": "File's Owner", "action": "clear"}]})",
                     {"actions[0].action", "unknown action \"clear\""}},
             // A field holds only objects of its class.
             Refusal{R"({"objects": [{"id": "b", "class": "UIButton"}],
                     "outlets": [{"object": "File's Owner", "outlet": "total", "to": "b"}]})",
                     {"outlets[0].outlet", "unknown outlet \"total\"",
                      "\"b\" (UIButton) is not of its class"}},
             // A view of its own that declares no sending sends nothing.
             Refusal{R"({"objects": [{"id": "g", "class": "NibGauge"}],
                     "actions": [{"object": "g", "target": "File's Owner", "action": "addItem"}]})",
                     {"actions[0].object", "\"g\" (NibGauge) sends no actions"}},
         }) {
        // Each refusal reuses the same file name.
        expectRefused("NibDetailBad", bad.json, bad.message);
    }
}

// Loading a name never registered throws UINibLoadError quoting that name.
TEST_F(NibLoader, AMissingFileIsNamed) {
    try {
        UILoadInterfaceFile("NibNeverRegistered", owner);
        // Reached only if the load returned without throwing.
        FAIL() << "loaded";
    } catch (const UINibLoadError& e) {
        EXPECT_THAT(e.what(), ::testing::HasSubstr("\"NibNeverRegistered\""));
    }
}

}  // namespace
