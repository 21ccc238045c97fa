/*
 * Runs a small application, built from interface files, through the headless driver and through
 * UIApplicationMain. It checks launch order, layout against the terminal size, key and touch
 * handling, the ways the application ends, the persisted store and its lock, and the log. The
 * DriverForm, DriverList, DriverDelegate and DriverWaker classes are named in the registered
 * interface files and record what happens in the global journal. refusesToEnd and lastWords steer
 * the delegate's answers when the application ends. The Driver fixture points the data and state
 * directories at a temporary folder and resets the defaults before each test. UIApplicationMain
 * runs only inside EXPECT_EXIT, so in a child process, and the child's changes to globals and
 * registrations stay there.
 */
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "Platform/Foundation/FileSystem.h"
#include "Platform/Foundation/NSLog.h"
#include "Platform/Foundation/NSRunLoop.h"
#include "Platform/Foundation/NSTimer.h"
#include "Platform/Foundation/NSUserDefaults.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIApplicationSession.h"
#include "Platform/UIKit/UIHeadlessDriver.h"
#include "Platform/UIKit/UIHeadlessScreen.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UINib.h"
#include "Platform/UIKit/UINibConnections.h"
#include "Platform/UIKit/UITextField.h"
#include "Platform/UIKit/UIWindow.h"
#include "tests/Support/Support.h"

namespace {

// Records lifecycle calls and actions in the order they happen. SetUp clears it, and tests compare
// it with expected sequences or count entries in it.
std::vector<std::string> journal;
bool announceTermination = false;  // the child that runs UIApplicationMain says it on stderr
// The delegate holds work it could not save: it refuses to end, and leaves these last words.
bool refusesToEnd = false;
// When not empty, the delegate hands these words to the application as its termination report,
// with status 1.
std::string lastWords;

// A small application of the tests' own: a main file with a window, a navigation controller, a
// delegate and one more object; a list screen with an add button and a note from the store; a
// form with one field.
struct DriverForm : UIViewController, UITextFieldDelegate {
    // The name given is that of the interface file that builds this screen's view and fills its
    // outlets.
    DriverForm() : UIViewController("DriverForm") {}
    std::shared_ptr<UITextField> nameField;
    std::shared_ptr<UIBarButtonItem> saveButton;
    void viewDidLoad() override {
        setTitle("Product");
        navigationItem().setLeftBarButtonItem(saveButton);
    }
    // The pop is animated, so the list shows only after the slide; the tests advance 0.3 seconds
    // for it.
    void savePressed() {
        journal.push_back("saved " + nameField->text());
        navigationController()->popToRootViewControllerAnimated(true);
    }
};

struct DriverList : UIViewController {
    DriverList() : UIViewController("DriverList") {}
    std::shared_ptr<UIBarButtonItem> addButton;
    std::shared_ptr<UILabel> note;
    std::shared_ptr<DriverForm> form;
    void awakeFromNib() override { journal.push_back("awake list"); }
    void viewDidLoad() override {
        journal.push_back("list viewDidLoad");
        setTitle("List");
        navigationItem().setRightBarButtonItem(addButton);
        // value_or gives - when the store has no note, as on a fresh temporary folder.
        note->setText(NSUserDefaults::standardUserDefaults().objectForKey("note").value_or("-"));
    }
    // The form is made once and reused on later adds, so the field is cleared after each push. The
    // push comes first because nameField is filled only when the form's view is loaded from its
    // interface file.
    void addItem() {
        if (!form) {
            form = std::make_shared<DriverForm>();
        }
        navigationController()->pushViewControllerAnimated(form, true);
        form->nameField->setText("");
    }
    // Changes the store's copy in memory only: a fresh start must not see it.
    void remember() { NSUserDefaults::standardUserDefaults().setObjectForKey("kept", "note"); }
};

struct DriverDelegate : NSObject, UIApplicationDelegate {
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UINavigationController> navigationController;
    void awakeFromNib() override { journal.push_back("awake delegate"); }
    void applicationDidFinishLaunching(UIApplication&) override {
        journal.push_back("didFinishLaunching");
        // The navigation controller's view joins the window only here. The first test expects the
        // list's viewDidLoad to follow didFinishLaunching in the journal.
        window->addSubview(navigationController->view());
        window->makeKeyAndVisible();
    }
    bool applicationShouldTerminate(UIApplication&) override {
        journal.push_back("shouldTerminate");
        // Returning false keeps the application running. The tests then expect a second press of
        // the same quit key to end it without asking.
        return !refusesToEnd;
    }
    void applicationWillTerminate(UIApplication& application) override {
        journal.push_back("willTerminate");
        if (announceTermination) {
            std::fprintf(stderr, "will terminate\n");
        }
        if (!lastWords.empty()) {
            application.setTerminationReport({.text = lastWords, .status = 1});
        }
    }
};

struct DriverWaker : NSObject {
    void awakeFromNib() override { journal.push_back("awake waker"); }
};

// The main interface file. Its frames assume an 80 by 23 window, and the masks let them follow the
// real size. The first test's expected awakeFromNib order (list, delegate, waker) matches the
// order in which these objects are listed. The Application entry's delegate outlet is what makes
// DriverDelegate the application's delegate.
const char* const kMain = R"({
  "objects": [
    {"id": "window", "class": "UIWindow",
     "properties": {"frame": [0, 0, 80, 23], "autoresizingMask": ["width", "height"]},
     "subviews": [
       {"id": "host", "class": "UIView",
        "properties": {"frame": [0, 21, 80, 2], "autoresizingMask": ["width", "topMargin"]}}
     ]},
    {"id": "list", "class": "DriverList"},
    {"id": "nav", "class": "UINavigationController",
     "properties": {"frame": [0, 0, 80, 21], "autoresizingMask": ["width", "height"]}},
    {"id": "delegate", "class": "DriverDelegate"},
    {"id": "waker", "class": "DriverWaker"}
  ],
  "outlets": [
    {"object": "nav", "outlet": "rootViewController", "to": "list"},
    {"object": "delegate", "outlet": "window", "to": "window"},
    {"object": "delegate", "outlet": "navigationController", "to": "nav"},
    {"object": "Application", "outlet": "delegate", "to": "delegate"}
  ]
})";

// Registers each class under its name so that the interface files' class entries can create it.
UI_REGISTER_CLASS(DriverList);
UI_REGISTER_CLASS(DriverDelegate);
UI_REGISTER_CLASS(DriverWaker);

// Runs during static initialization, before any test, and keeps the lambda's result. The outlet
// and action names registered below must match those used in the files' outlets and actions lists.
const bool registered = [] {
    UIRegisterInterfaceFile("Info",
                            R"({"NSMainNibFile": "DriverMain", "CFBundleName": "Cestovo"})");
    UIRegisterInterfaceFile("DriverMain", kMain);
    UIRegisterInterfaceFile("DriverList", R"({
      "objects": [
        {"id": "view", "class": "UIView", "properties": {"frame": [0, 0, 80, 20]},
         "subviews": [
           {"id": "note", "class": "UILabel", "properties": {"frame": [1, 1, 30, 1]}},
           {"id": "remember", "class": "UIButton",
            "properties": {"frame": [1, 3, 20, 1], "title": "Remember", "keys": ["r"]}}
         ]},
        {"id": "add", "class": "UIBarButtonItem", "properties": {"title": "Add", "keys": ["a"]}}
      ],
      "outlets": [
        {"object": "File's Owner", "outlet": "view", "to": "view"},
        {"object": "File's Owner", "outlet": "note", "to": "note"},
        {"object": "File's Owner", "outlet": "addButton", "to": "add"}
      ],
      "actions": [
        {"object": "add", "target": "File's Owner", "action": "addItem"},
        {"object": "remember", "target": "File's Owner", "action": "remember"}
      ]
    })");
    UIRegisterInterfaceFile("DriverForm", R"({
      "objects": [
        {"id": "view", "class": "UIView", "properties": {"frame": [0, 0, 80, 20]},
         "subviews": [
           {"id": "name", "class": "UITextField",
            "properties": {"frame": [1, 1, 20, 1], "placeholder": "what to buy"}}
         ]},
        {"id": "save", "class": "UIBarButtonItem",
         "properties": {"title": "Save", "keys": ["Ctrl-S"]}}
      ],
      "outlets": [
        {"object": "File's Owner", "outlet": "view", "to": "view"},
        {"object": "File's Owner", "outlet": "nameField", "to": "name"},
        {"object": "File's Owner", "outlet": "saveButton", "to": "save"},
        {"object": "name", "outlet": "delegate", "to": "File's Owner"}
      ],
      "actions": [{"object": "save", "target": "File's Owner", "action": "savePressed"}]
    })");
    // The result is true only if every outlet and action table registered.
    return UIRegisterNibOutlets<DriverForm>({
               {"nameField", &DriverForm::nameField},
               {"saveButton", &DriverForm::saveButton},
           }) &&
           UIRegisterNibActions<DriverForm>({{"savePressed", &DriverForm::savePressed}}) &&
           UIRegisterNibOutlets<DriverList>({
               {"addButton", &DriverList::addButton},
               {"note", &DriverList::note},
           }) &&
           UIRegisterNibActions<DriverList>({
               {"addItem", &DriverList::addItem},
               {"remember", &DriverList::remember},
           }) &&
           UIRegisterNibOutlets<DriverDelegate>({
               {"window", &DriverDelegate::window},
               {"navigationController", &DriverDelegate::navigationController},
           });
}();

class Driver : public ::testing::Test {
  protected:
    void SetUp() override {
        temporary = std::make_unique<support::TemporaryFolder>("uikit");
        folder = temporary->path();
        // Files the application writes under these directories land in the temporary folder; the
        // third argument overwrites any value the environment already had.
        setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
        setenv("XDG_STATE_HOME", (folder + "/state").c_str(), 1);
        NSUserDefaults::resetStandardUserDefaults();
        journal.clear();
        refusesToEnd = false;
        lastWords.clear();
    }
    void TearDown() override {
        // Ends any run that is still going before the defaults are reset and the temporary folder
        // is removed.
        driver.terminate();
        NSUserDefaults::resetStandardUserDefaults();
        temporary.reset();
    }
    // Valid only while the application runs, since after terminate the application's delegate is
    // null.
    DriverDelegate& delegate() {
        return *dynamic_cast<DriverDelegate*>(UIApplication::sharedApplication().delegate());
    }
    DriverList& list() {
        // The list is the navigation stack's root, its first controller.
        return *std::dynamic_pointer_cast<DriverList>(
            delegate().navigationController->viewControllers().front());
    }
    std::string row(int y) { return driver.canvas().rowText(y); }

    std::unique_ptr<support::TemporaryFolder> temporary;
    std::string folder;
    // A 60-column by 12-row terminal. The window gets 11 rows and row 11 holds the key line.
    UIHeadlessDriver driver{60, 12};
};

TEST_F(Driver, StartsUpInThePlatformsOrderAndEndsWithWillTerminate) {
    driver.launch();
    EXPECT_TRUE(driver.isRunning());
    EXPECT_THAT(journal, ::testing::ElementsAre("awake list", "awake delegate", "awake waker",
                                                "didFinishLaunching", "list viewDidLoad"));
    // The title is centred: 28 blanks, List, 23 blanks and the 5-column [Add] make 60 columns.
    EXPECT_EQ(row(0), std::string(28, ' ') + "List" + std::string(23, ' ') + "[Add]");
    // The note label at y 1 of the list's view shows on row 2, one row below the bar on row 0. -
    // means the store had no note.
    EXPECT_EQ(row(2), " -");
    EXPECT_EQ(row(11), "a Add  r Remember  q quit  F1/? help");
    driver.terminate();
    EXPECT_FALSE(driver.isRunning());
    EXPECT_EQ(journal.back(), "willTerminate");
    EXPECT_EQ(UIApplication::sharedApplication().delegate(), nullptr);
}

TEST_F(Driver, TheWindowFillsTheScreenAndTheFilesFramesFollowIt) {
    driver.launch();
    // The window is the terminal less the key line: 60 by 11.
    EXPECT_EQ(delegate().window->frame(), CGRectMake(0, 0, 60, 11));
    // Drawn for 80 by 23 with the host at the bottom: on 60 by 12 it is still there.
    EXPECT_EQ(delegate().window->subviews()[0]->frame(), CGRectMake(0, 9, 60, 2));
    // The navigation view's flexible height takes the same 12 rows (21 to 9).
    EXPECT_EQ(delegate().navigationController->view()->frame(), CGRectMake(0, 0, 60, 9));
    driver.resize(100, 30);
    // At 100 by 30 the window is 29 rows, 6 more than 23, so 21 becomes 27.
    EXPECT_EQ(delegate().navigationController->view()->frame(), CGRectMake(0, 0, 100, 27));
    EXPECT_EQ(driver.canvas().height(), 30);
    EXPECT_EQ(row(29), "a Add  r Remember  q quit  F1/? help");
}

TEST_F(Driver, PushesTypesAndPopsAsAUserWould) {
    driver.launch();
    // Tapping Add runs addItem, which makes the form and starts the animated push.
    driver.tapBarButton(*list().addButton);
    auto form = list().form;
    ASSERT_TRUE(form);
    driver.tap(*list().note);  // mid-transition: ignored, nothing breaks
    driver.advance(0.3);
    EXPECT_THAT(row(0), ::testing::StartsWith("[Save]"));
    EXPECT_EQ(row(2), " what to buy");
    driver.tap(*form->nameField);
    // With the field focused, q and ? are typed as text instead of quitting or opening the help.
    driver.type("Milk q?");
    EXPECT_EQ(form->nameField->text(), "Milk q?");
    driver.paste("\n2");
    // The pasted newline arrives as a space in the one-line field.
    EXPECT_EQ(form->nameField->text(), "Milk q? 2");
    driver.key("Ctrl-S");
    // Ctrl-S is Save, which logs the name and pops back to the list.
    EXPECT_EQ(journal.back(), "saved Milk q? 2");
    driver.advance(0.3);
    EXPECT_EQ(row(2), " -");
    EXPECT_TRUE(driver.isRunning());
}

TEST_F(Driver, QEndsTheApplicationUnlessATextFieldIsOnScreen) {
    driver.launch();
    driver.key("a");
    driver.advance(0.3);
    // With the form's field on screen, q does not quit.
    driver.key("q");
    EXPECT_TRUE(driver.isRunning());
    driver.key("Ctrl-S");
    driver.advance(0.3);
    driver.key("q");
    // Back on the list, with no field on screen, q ends the run and willTerminate is the last
    // journal entry.
    EXPECT_FALSE(driver.isRunning());
    EXPECT_EQ(journal.back(), "willTerminate");
    // Keys sent after the end are refused with logic_error.
    EXPECT_THROW(driver.key("a"), std::logic_error);
}

TEST_F(Driver, CtrlCEndsTheApplicationFromAnywhere) {
    driver.launch();
    driver.key("a");
    driver.advance(0.3);
    driver.tap(*list().form->nameField);
    driver.key("Ctrl-C");
    EXPECT_FALSE(driver.isRunning());
    // Ending from a focused field still calls willTerminate exactly once.
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "willTerminate"), 1);
}

TEST_F(Driver, AFreshLaunchReadsTheStoreAgain) {
    driver.launch();
    driver.key("r");  // the store's copy in memory now says "kept"; nothing written
    driver.terminate();
    driver.launch();
    // The new launch reads the store afresh, and since nothing was written the note is still -.
    EXPECT_EQ(row(2), " -");
}

TEST_F(Driver, AMemoryWarningUnloadsTheCoveredScreenWhichLoadsAgainWhenShown) {
    driver.launch();
    driver.key("a");
    driver.advance(0.3);
    journal.clear();
    // The form covers the list, so the warning unloads the list's view.
    driver.memoryWarning();
    EXPECT_FALSE(list().isViewLoaded());
    driver.key("Ctrl-S");
    // The form saves an empty name, and the pop then reloads the list's view before the slide has
    // ended.
    EXPECT_THAT(journal, ::testing::ElementsAre("saved ", "list viewDidLoad"));
    driver.advance(0.3);
    EXPECT_EQ(row(2), " -");
}

TEST_F(Driver, TapsOfViewsThatAreNotOnScreenAreRefused) {
    driver.launch();
    driver.key("a");
    driver.advance(0.3);
    auto note = list().note;  // the list is covered now
    // The covered list's label is not on screen, so tap throws invalid_argument instead of
    // touching it.
    EXPECT_THROW(driver.tap(*note), std::invalid_argument);
}

TEST_F(Driver, BelowFortyByTwelveOnlyARequestForRoomShowsAndTheApplicationComesBackAsItWas) {
    driver.launch();
    driver.key("a");
    driver.advance(0.3);
    driver.tap(*list().form->nameField);
    driver.type("Tea");
    // The screen and the navigation frame are kept to show that the small sizes change neither.
    const std::string before = driver.screenText();
    const CGRect navigationFrame = delegate().navigationController->view()->frame();

    struct Small {
        int width, height;
        const char* shown;  // a part of what the screen says
    };
    // Either dimension under 40 by 12 counts as too small. The request for room is cut to fit the
    // canvas, down to a lone ellipsis at 2 by 2.
    for (const Small& small :
         {Small{39, 12, "Make the terminal larger"}, Small{40, 11, "(Cestovo needs 40\u00d712)"},
          Small{12, 3, "Make the te\u2026"}, Small{2, 2, "\u2026"}}) {
        SCOPED_TRACE(std::to_string(small.width) + "x" + std::to_string(small.height));
        driver.resize(small.width, small.height);
        EXPECT_EQ(driver.canvas().width(), small.width);
        EXPECT_EQ(driver.canvas().height(), small.height);
        EXPECT_THAT(driver.screenText(), ::testing::HasSubstr(small.shown));
        // The form's Save item is not drawn while the request shows.
        EXPECT_THAT(driver.screenText(), ::testing::Not(::testing::HasSubstr("Save")));
        // Nothing that cannot be seen takes keys, touches or pastes.
        driver.type("x");
        driver.paste("y");
        driver.tapAt(0, 0);
        // The layout keeps the last usable size while the terminal is too small.
        EXPECT_EQ(delegate().navigationController->view()->frame(), navigationFrame);
    }
    driver.resize(60, 12);
    // Back at 60 by 12 the screen is exactly as before, and the field still reads Tea, so the x, y
    // and tap went nowhere.
    EXPECT_EQ(driver.screenText(), before);
    EXPECT_EQ(list().form->nameField->text(), "Tea");

    driver.resize(20, 5);
    // Ctrl-Q still quits while only the request for room shows.
    driver.key("Ctrl-Q");
    EXPECT_FALSE(driver.isRunning());
}

TEST_F(Driver, AScreenTooSmallAtTheStartIsLaidOutForTheSmallestUsableOne) {
    UIHeadlessDriver small(30, 8);
    small.launch();
    EXPECT_THAT(small.screenText(), ::testing::HasSubstr("Make the terminal larger"));
    // The window is laid out for 40 by 12, the smallest usable terminal, less the key line.
    EXPECT_EQ(delegate().window->frame(), CGRectMake(0, 0, 40, 11));
    small.resize(60, 12);
    EXPECT_THAT(small.canvas().rowText(0), ::testing::HasSubstr("List"));
    EXPECT_THAT(small.canvas().rowText(11), ::testing::HasSubstr("q quit"));
    small.terminate();
}

TEST_F(Driver, TheScreenIsPresentedOnlyWhenWhatItShowsChanged) {
    NSRunLoop& loop = NSRunLoop::mainRunLoop();
    // A virtual clock lets advance move time without waiting.
    loop.useVirtualClock();
    UIHeadlessScreen screen(60, 12);
    // Driving the session with its own headless screen exposes how many times a frame was
    // presented.
    UIApplicationSession session(screen, loop);
    session.launch();
    long presented = screen.presentCount();
    EXPECT_EQ(presented, 1);
    loop.runOnce(0);
    loop.advance(5.0);
    // Passes that change nothing present nothing, so the count stays at the launch's one.
    EXPECT_EQ(screen.presentCount(), presented);  // passes that change nothing draw nothing
    EXPECT_EQ(loop.scheduledTimerCount(), 0u);    // and nothing wakes an idle application
    list().note->setText("changed");
    // One changed label leads to exactly one more present on the next pass.
    loop.runOnce(0);
    EXPECT_EQ(screen.presentCount(), presented + 1);
    EXPECT_EQ(screen.presented().rowText(2), " changed");
    session.terminate();
    loop.useVirtualClock();
}

int runMain() {
    // argv ends with a null pointer as main's arguments do, and argc 1 counts only the name.
    char name[] = "cestovo";
    char* argv[] = {name, nullptr};
    return UIApplicationMain(1, argv, nullptr, nullptr);
}

void runUntilSIGTERM() {
    announceTermination = true;
    // A monotonic clock makes the timer fire in real time while UIApplicationMain blocks in the
    // loop.
    NSRunLoop::mainRunLoop().useMonotonicClock();
    // SIGTERM is raised from inside the running application 0.05 seconds in.
    NSTimer::scheduledTimerWithTimeInterval(0.05, [](NSTimer&) { raise(SIGTERM); });
    // Exiting with main's return value lets EXPECT_EXIT see the application's own status.
    std::exit(runMain());
}

void runWithBrokenMainFile() {
    UIRegisterInterfaceFile("Info", R"({"NSMainNibFile": "DriverBroken"})");
    // Nowhere is not a registered class, so loading the main file fails.
    UIRegisterInterfaceFile("DriverBroken", R"({"objects": [{"class": "Nowhere"}]})");
    std::exit(runMain());
}

TEST_F(Driver, UIApplicationMainEndsOnSIGTERMWithWillTerminate) {
    // 128 + SIGTERM is the shell convention for an end by that signal. will terminate on stderr
    // shows that the delegate heard of the end first.
    EXPECT_EXIT(runUntilSIGTERM(), ::testing::ExitedWithCode(128 + SIGTERM), "will terminate");
}

TEST_F(Driver, UIApplicationMainStopsOnABadMainFileWithItsNameAndKey) {
    // The message names the file, the key path objects[0].class and the value found there.
    EXPECT_EXIT(runWithBrokenMainFile(), ::testing::ExitedWithCode(1),
                "DriverBroken.*objects\\[0\\]\\.class.*Nowhere");
}

// The log's lines carry the name that the application's settings give, however it was started:
// by the headless driver, or by UIApplicationMain (here one that stops on a broken main file).
TEST_F(Driver, TheLogNamesTheApplicationAsItsSettingsDo) {
    // Keeps the registered settings so they can be put back once the name has been changed.
    const std::string info = *UIInterfaceFile("Info");
    UIRegisterInterfaceFile("Info",
                            R"({"NSMainNibFile": "DriverMain", "CFBundleName": "Shopper"})");
    driver.launch();
    NSLog("launched");
    driver.terminate();
    // Puts the settings back before later tests read them.
    UIRegisterInterfaceFile("Info", info);
    EXPECT_THAT(support::readFile(NSLogPath()).value_or(""),
                ::testing::EndsWith(" Shopper[" + std::to_string(getpid()) + "] launched\n"));

    // The child changes the settings only in its own memory, and the shared log file is how its
    // line reaches the parent.
    EXPECT_EXIT(
        {
            UIRegisterInterfaceFile(
                "Info", R"({"NSMainNibFile": "DriverBroken", "CFBundleName": "Stopper"})");
            UIRegisterInterfaceFile("DriverBroken", R"({"objects": [{"class": "Nowhere"}]})");
            std::exit(runMain());
        },
        ::testing::ExitedWithCode(1), "DriverBroken");
    EXPECT_THAT(support::readFile(NSLogPath()).value_or(""),
                ::testing::ContainsRegex(" Stopper\\[[0-9]+\\] Could not start: Interface file "
                                         "\"DriverBroken\""));
}

// A second start on a store that another process holds says so on standard error, under the name
// that the application's settings give (or the program's own name without one), and ends with
// status 1 before anything reads or writes the store.
TEST_F(Driver, UIApplicationMainEndsWhenTheStoreIsHeldByAnotherProcess) {
    // The parent holds the store's lock, so each child finds it taken.
    ASSERT_EQ(NSUserDefaults::lockStore(), NSUserDefaults::LockResult::Locked);
    const std::string store = NSUserDefaults::storePath();
    // The text is a regular expression, so the parentheses are escaped, and $ ties the match to
    // the end of stderr.
    const std::string held = "already running \\(store: " + store + "\\)\n$";
    EXPECT_EXIT(std::exit(runMain()), ::testing::ExitedWithCode(1), "^Cestovo is " + held);
    EXPECT_EXIT(
        {
            UIRegisterInterfaceFile("Info", R"({"NSMainNibFile": "DriverMain"})");
            std::exit(runMain());
        },
        ::testing::ExitedWithCode(1),
        std::string("^") + program_invocation_short_name + " is " + held);
    struct stat info {};
    // Neither the store nor the log exists afterwards, because the start ended before touching
    // them.
    EXPECT_NE(::stat(store.c_str(), &info), 0) << "no store was written";
    EXPECT_NE(::stat(NSLogPath().c_str(), &info), 0) << "nothing was logged";
    NSUserDefaults::unlockStore();
}

// A lock that cannot be taken for any other reason stops the start as well, saying why and
// naming the lock, before anything reads or writes the store.
TEST_F(Driver, UIApplicationMainEndsWhenTheLockCannotBeTaken) {
    const std::string store = NSUserDefaults::storePath();
    const std::string lock = NSUserDefaults::lockPath(store);
    // The parent folders must exist before a folder, link or FIFO can be planted at the lock's
    // path.
    ASSERT_EQ(FileSystem::makeDirectories(FileSystem::parentOf(store), 0700), 0);
    ASSERT_EQ(FileSystem::makeDirectories(FileSystem::parentOf(lock), 0700), 0);
    const std::string kept = R"({"note": "as it was"})";
    // The store holds known content, so any change to it shows.
    support::writeFile(store, kept);
    struct Planted {
        const char* what;
        std::function<int()> plant;
        const char* why;
    };
    // Each case puts something other than a plain file at the lock's path, and each why is the
    // reason the message must give.
    const Planted planted[] = {
        {"a folder", [&] { return ::mkdir(lock.c_str(), 0700); }, "is a directory"},
        {"a link to the store", [&] { return ::symlink(store.c_str(), lock.c_str()); },
         "it is a symbolic link"},
        {"a link to nowhere", [&] { return ::symlink("/nowhere/at/all", lock.c_str()); },
         "it is a symbolic link"},
        {"a FIFO", [&] { return ::mkfifo(lock.c_str(), 0600); }, "it is not a plain file"},
    };
    for (const Planted& p : planted) {
        SCOPED_TRACE(p.what);
        ASSERT_EQ(p.plant(), 0);
        EXPECT_EXIT(std::exit(runMain()), ::testing::ExitedWithCode(1),
                    ::testing::HasSubstr("cestovo: the lock " + lock + " cannot be taken: " +
                                         p.why + "; the list was not opened"));
        // The store keeps its content and no temporary copy is left, so nothing was written.
        EXPECT_EQ(support::readFile(store), kept);
        EXPECT_EQ(support::readFile(FileSystem::parentOf(store) + "/defaults.json.tmp"),
                  std::nullopt);
        ::rmdir(lock.c_str());
        ::unlink(lock.c_str());
    }
}

// A delegate with work it could not save keeps the application running at the first quit key:
// the message line says that the same key again ends it, which it then does without asking.
// Anything else in between means the user stays, and the next quit key asks again.
TEST_F(Driver, AQuitKeyThatTheDelegateRefusesEndsTheApplicationOnlyWhenPressedAgain) {
    // The same steps run for each quit key, with a fresh launch and journal each time.
    for (const std::string key : {"q", "Ctrl-Q", "Ctrl-C"}) {
        SCOPED_TRACE(key);
        refusesToEnd = true;
        journal.clear();
        driver.launch();
        // The delegate refuses, so this press only asks.
        driver.key(key);
        ASSERT_TRUE(driver.isRunning());
        driver.advance(60.0);  // the way out stays in sight until the next key
        EXPECT_EQ(row(11), key + " again quits without saving");
        // Any other key cancels the pending quit and brings back the key hints.
        driver.key("r");
        EXPECT_TRUE(driver.isRunning());
        EXPECT_EQ(row(11), "a Add  r Remember  q quit  F1/? help");
        driver.key(key);
        EXPECT_TRUE(driver.isRunning()) << "asked again after another key";
        // A different quit key does not count as the repeat and asks on its own.
        driver.key(key == "q" ? "Ctrl-Q" : "q");
        EXPECT_TRUE(driver.isRunning()) << "another quit key is asked on its own";
        // The first of these asks again and the second ends without asking, which makes four
        // shouldTerminate calls in all.
        driver.key(key);
        driver.key(key);
        EXPECT_FALSE(driver.isRunning());
        EXPECT_EQ(std::count(journal.begin(), journal.end(), "shouldTerminate"), 4);
        EXPECT_EQ(journal.back(), "willTerminate");
    }
    refusesToEnd = false;
    // A launch after the loop starts a new run with a delegate that does not refuse.
    driver.launch();
    driver.key("q");
    EXPECT_FALSE(driver.isRunning()) << "nothing unsaved: the first press ends it";
}

TEST_F(Driver, AStandingMessageStaysThroughKeysAndTimeAndLeadsOtherMessages) {
    driver.launch();
    UIApplication& app = UIApplication::sharedApplication();
    const std::string keys = row(11);
    // A standing message replaces the key hints on the bottom line.
    app.setStandingMessage("Not saved: disk full");
    EXPECT_EQ(row(11), "Not saved: disk full");
    driver.key("r");
    driver.advance(60.0);
    EXPECT_EQ(row(11), "Not saved: disk full");
    app.showMessage("Remembered");
    // A passing message follows the standing one after a dash.
    EXPECT_EQ(row(11), "Not saved: disk full — Remembered");
    // Once the passing message's time is up, only the standing message remains.
    driver.advance(UIWindow::kMessageSeconds + 0.1);
    EXPECT_EQ(row(11), "Not saved: disk full");
    // An empty standing message brings back the key hints.
    app.setStandingMessage("");
    EXPECT_EQ(row(11), keys);
    // A new run starts without the last one's.
    app.setStandingMessage("Not saved: disk full");
    // Launching again drops the standing message set in the previous run.
    driver.launch();
    EXPECT_EQ(row(11), keys);
}

void runUntilSIGTERMWithLastWords() {
    // The words are set before the run, so the child's delegate reports them with status 1 when
    // SIGTERM ends it.
    lastWords = "the list is not saved: here it is\n";
    runUntilSIGTERM();
}

// The delegate's last words reach standard error after it has heard of the end, and their
// status is the program's, whatever ended it.
TEST_F(Driver, UIApplicationMainEndsWithTheLastWordsAndTheirStatus) {
    // Status 1 replaces the signal's 128 + SIGTERM, and the words follow will terminate at the
    // very end of stderr.
    EXPECT_EXIT(runUntilSIGTERMWithLastWords(), ::testing::ExitedWithCode(1),
                "will terminate\nthe list is not saved: here it is\n$");
}

}  // namespace
