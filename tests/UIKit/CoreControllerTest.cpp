/*
 * Checks UIViewController's lazy loading of its view from registered interface files, its
 * unloading on a memory warning, and UINavigationController's bar, push and pop. The interface
 * files, a label class and Screen's outlet are registered once at start-up. WakefulLabel and
 * Screen both write to the shared journal, so tests can check that awakeFromNib runs before
 * viewDidLoad. The Navigation fixture puts a navigation controller with one Screen into a 40x10
 * window, with the bar on row 0. Animated transitions take 0.3 s on the virtual clock, and tests
 * step through them with advance.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "CoreTestSupport.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UINavigationBar.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UINib.h"
#include "Platform/UIKit/UINibConnections.h"
#include "Platform/UIKit/UITextField.h"

namespace {

// Cleared before each test. Labels write "awake <text>" and screens write "<title> viewDidLoad,
// caption <text or none>".
std::vector<std::string> journal;

// A label that notes when the loader wakes it, and whether its owner's outlet was set by then.
struct WakefulLabel : UILabel {
    void awakeFromNib() override { journal.push_back("awake " + text()); }
};

// A screen whose view comes from an interface file, with one outlet of its own.
struct Screen : UIViewController {
    // The nib name picks the registered file. The title is stored in name and only becomes the
    // controller's title when viewDidLoad runs.
    explicit Screen(std::string nib = "CoreScreen", std::string title = "")
        : UIViewController(std::move(nib)), name(std::move(title)) {}
    std::string name;
    std::shared_ptr<UILabel> caption;
    // These counts show that a reload after an unload runs viewDidLoad again.
    int loads = 0;
    int unloads = 0;

    void viewDidLoad() override {
        ++loads;
        setTitle(name);
        // Logging caption's text shows whether the loader had already set the outlet by
        // viewDidLoad.
        journal.push_back(name + " viewDidLoad, caption " + (caption ? caption->text() : "none"));
    }
    void viewDidUnload() override { ++unloads; }
};

// The lambda runs when this translation unit's globals are initialized, so every name the tests
// load exists before they use it. In the file, "CoreWakefulLabel" makes a WakefulLabel, and the
// outlets give File's Owner its root view and its caption.
const bool registered = [] {
    UIRegisterClass("CoreWakefulLabel", [] { return std::make_shared<WakefulLabel>(); });
    UIRegisterInterfaceFile("CoreScreen", R"({
      "objects": [
        {"id": "root", "class": "UIView", "properties": {"frame": [0, 0, 40, 9]},
         "subviews": [
           {"id": "caption", "class": "CoreWakefulLabel",
            "properties": {"frame": [1, 1, 30, 1], "text": "screen body"}}
         ]}
      ],
      "outlets": [
        {"object": "File's Owner", "outlet": "view", "to": "root"},
        {"object": "File's Owner", "outlet": "caption", "to": "caption"}
      ]
    })");
    // This file has no objects and no outlets, so the owner's view outlet is never set.
    UIRegisterInterfaceFile("CoreScreenWithoutView", R"({"objects": []})");
    // Ties the file's "caption" outlet name to the Screen member, so the loader can set it on the
    // owning Screen.
    return UIRegisterNibOutlets<Screen>({{"caption", &Screen::caption}});
}();

class Controllers : public ToolkitTest {
  protected:
    void SetUp() override {
        ToolkitTest::SetUp();
        journal.clear();
    }
};

TEST_F(Controllers, TheViewLoadsOnFirstUseFromItsFileThenViewDidLoad) {
    auto screen = std::make_shared<Screen>("CoreScreen", "Start");
    EXPECT_FALSE(screen->isViewLoaded());
    std::shared_ptr<UIView> view = screen->view();
    EXPECT_TRUE(screen->isViewLoaded());
    EXPECT_EQ(view->viewController(), screen.get());
    EXPECT_EQ(screen->view(), view);  // once
    // The label wakes before viewDidLoad, and caption is already set at that point.
    EXPECT_THAT(journal, ::testing::ElementsAre("awake screen body",
                                                "Start viewDidLoad, caption screen body"));
}

TEST_F(Controllers, AFileThatGivesNoViewStopsWithItsName) {
    auto screen = std::make_shared<Screen>("CoreScreenWithoutView");
    try {
        screen->view();
        FAIL() << "no error";
    } catch (const UINibLoadError& e) {
        EXPECT_THAT(e.what(), ::testing::HasSubstr("CoreScreenWithoutView"));
        // The message names both the file and the outlet it left unset.
        EXPECT_THAT(e.what(), ::testing::HasSubstr("\"view\""));
    }
}

TEST_F(Controllers, AMemoryWarningUnloadsOnlyViewsThatAreNotInAWindow) {
    auto shown = std::make_shared<Screen>("CoreScreen", "Shown");
    auto hidden = std::make_shared<Screen>("CoreScreen", "Hidden");
    // shown's view is in the window, while hidden's view is loaded but has no superview, so only
    // hidden's view is unloaded.
    window(40, 10).addSubview(shown->view());
    std::weak_ptr<UIView> oldView = hidden->view();
    UIApplication::sharedApplication().didReceiveMemoryWarning();
    EXPECT_TRUE(shown->isViewLoaded());
    EXPECT_FALSE(hidden->isViewLoaded());
    // The expired pointer shows that no owner of the old view remains after the unload.
    EXPECT_TRUE(oldView.expired());
    EXPECT_EQ(hidden->unloads, 1);
    EXPECT_EQ(shown->unloads, 0);
    // The next use loads it again, from the file, and viewDidLoad runs again.
    hidden->view();
    EXPECT_EQ(hidden->loads, 2);
    EXPECT_EQ(journal.back(), "Hidden viewDidLoad, caption screen body");
}

class Navigation : public Controllers {
  protected:
    void SetUp() override {
        Controllers::SetUp();
        root = std::make_shared<Screen>("CoreScreen", "Cestovo");
        nav = std::make_shared<UINavigationController>(root);
        // Sizes nav's view to the whole 40x10 window, which this first call creates.
        nav->view()->setFrame(window(40, 10).bounds());
        window().addSubview(nav->view());
    }
    std::string bar() { return canvas().rowText(0); }
    std::shared_ptr<Screen> root;
    std::shared_ptr<UINavigationController> nav;
};

TEST_F(Navigation, TheBarShowsLeftItemCentredTitleAndRightItem) {
    // The 7-cell title is centred in 40 cells: (40 - 7) / 2 = 16 spaces come before it.
    EXPECT_EQ(bar(), "                Cestovo");
    int edits = 0;
    root->navigationItem().setLeftBarButtonItem(
        std::make_shared<UIBarButtonItem>("Edit", [&] { ++edits; }));
    root->navigationItem().setRightBarButtonItem(std::make_shared<UIBarButtonItem>("Add", [] {}));
    // The items sit in brackets at the edges, and the title stays at column 16.
    EXPECT_EQ(bar(), "[Edit]          Cestovo            [Add]");
    EXPECT_TRUE(canvas().at(10, 0).style.reverse);
    tapAt(2, 0);
    EXPECT_EQ(edits, 1);
    tapAt(10, 0);  // the title is not a button
    EXPECT_EQ(edits, 1);
}

TEST_F(Navigation, APushSlidesTheNewViewInWhileTouchesAreIgnored) {
    int taps = 0;
    root->navigationItem().setLeftBarButtonItem(
        std::make_shared<UIBarButtonItem>("Edit", [&] { ++taps; }));
    auto form = std::make_shared<Screen>("CoreScreen", "Product");
    nav->pushViewControllerAnimated(form, true);
    // Loaded before the push returns, so its outlets can be used at once.
    EXPECT_TRUE(form->isViewLoaded());
    EXPECT_EQ(form->navigationController(), nav.get());
    EXPECT_TRUE(nav->isInTransition());
    // The pushed view starts just past the right edge, at x 40.
    EXPECT_EQ(form->view()->presentationFrame().origin.x, 40);
    advance(0.15);
    // Halfway through the 0.3 s slide, both views have moved 20 cells left.
    EXPECT_NEAR(form->view()->presentationFrame().origin.x, 20, 1e-9);
    EXPECT_NEAR(root->view()->presentationFrame().origin.x, -20, 1e-9);
    tapAt(2, 0);
    // The Edit item is still drawn under the tap, but touches during the transition are dropped.
    EXPECT_EQ(taps, 0);
    advance(0.15);
    EXPECT_FALSE(nav->isInTransition());
    // Once covered, the lower view leaves the window.
    EXPECT_EQ(root->view()->superview(), nullptr);
    EXPECT_EQ(form->view()->frame(), CGRectMake(0, 1, 40, 9));
    // With no left item of its own, the pushed screen gets a back button titled after the screen
    // below it.
    EXPECT_EQ(bar(), "[‹ Cestovo]     Product");
}

TEST_F(Navigation, TheBackButtonAppearsOnlyWithoutALeftItemAndPops) {
    auto form = std::make_shared<Screen>("CoreScreen", "Product");
    nav->pushViewControllerAnimated(form, false);
    EXPECT_NE(nav->backButtonItem(), nullptr);
    form->navigationItem().setLeftBarButtonItem(std::make_shared<UIBarButtonItem>("Save", [] {}));
    EXPECT_EQ(nav->backButtonItem(), nullptr);
    EXPECT_EQ(bar().substr(0, 6), "[Save]");
    form->navigationItem().setLeftBarButtonItem(nullptr);
    // With the left item gone the back button returns, and Escape pops with animation. The stack
    // changes at once, but the views only after 0.3 s.
    key("Escape");
    EXPECT_TRUE(nav->isInTransition());
    EXPECT_EQ(nav->topViewController(), root);
    advance(0.3);
    EXPECT_EQ(form->navigationController(), nullptr);
    EXPECT_EQ(form->view()->superview(), nullptr);
    EXPECT_EQ(root->view()->superview(), nav->view().get());
    EXPECT_EQ(nav->backButtonItem(), nullptr);
}

TEST_F(Navigation, PopToRootFromDeepInTheStack) {
    auto second = std::make_shared<Screen>("CoreScreen", "Second");
    auto third = std::make_shared<Screen>("CoreScreen", "Third");
    nav->pushViewControllerAnimated(second, false);
    nav->pushViewControllerAnimated(third, true);
    nav->popToRootViewControllerAnimated(true);  // the push is finished first
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    // The stack is down to the root at once, and the covered second screen's view has already
    // left.
    EXPECT_EQ(second->view()->superview(), nullptr);
    advance(0.3);
    EXPECT_EQ(third->view()->superview(), nullptr);
    EXPECT_EQ(third->navigationController(), nullptr);
    EXPECT_EQ(nav->view()->subviews().size(), 2u);  // the root's view and the bar
}

TEST_F(Navigation, ACoveredScreenIsUnloadedByAMemoryWarningAndLoadsAgainWhenShown) {
    auto form = std::make_shared<Screen>("CoreScreen", "Product");
    nav->pushViewControllerAnimated(form, false);
    UIApplication::sharedApplication().didReceiveMemoryWarning();
    // Only the covered root's view is out of the window, so only it is unloaded.
    EXPECT_FALSE(root->isViewLoaded());
    EXPECT_TRUE(form->isViewLoaded());
    EXPECT_TRUE(nav->isViewLoaded());
    nav->popToRootViewControllerAnimated(true);
    // The pop loads the root's view again before the slide starts, so loads is already 2.
    EXPECT_EQ(root->loads, 2);
    advance(0.3);
    EXPECT_EQ(root->view()->window(), &window());
    EXPECT_THAT(screen(), ::testing::HasSubstr("screen body"));
}

TEST_F(Navigation, AFieldOfAScreenThatLeavesLosesTheFocus) {
    auto form = std::make_shared<Screen>("CoreScreen", "Product");
    nav->pushViewControllerAnimated(form, false);
    auto field = std::make_shared<UITextField>(CGRectMake(0, 3, 10, 1));
    form->view()->addSubview(field);
    ASSERT_TRUE(field->becomeFirstResponder());
    nav->popViewControllerAnimated(true);
    // The focus goes when the pop begins, before the clock moves.
    EXPECT_EQ(window().firstResponder(), nullptr);
}

}  // namespace
