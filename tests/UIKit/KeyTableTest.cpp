// The key table: commands that controllers declare run and show only where they apply, the
// table refuses what would make it ambiguous, and the help is written from it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "CoreTestSupport.h"
#include "Platform/UIKit/UIBarButtonItem.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIKeyCommand.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UINib.h"
#include "Platform/UIKit/UIText.h"
#include "Platform/UIKit/UITextField.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// A screen whose command count and availability the tests control: canPing returns pingable, and
// ping only counts.
class Shelf : public UIViewController {
  public:
    void ping() { ++pings; }
    bool canPing() const { return pingable; }
    int pings = 0;
    bool pingable = true;
};

// Declares test.ping at static initialization, so the name is taken before any test runs: two
// keys, scope list, an F9 hint on the key line, and canPing to decide whether the command applies
// to a Shelf.
const UIKeyCommandAction<Shelf> pingKey{{.name = "test.ping",
                                         .where = UIKeyScope::list,
                                         .keys = {"F9", "Alt-p"},
                                         .does = "pings the shelf",
                                         .hints = {{"F9", "ping"}}},
                                        &Shelf::ping,
                                        &Shelf::canPing};

// Puts the shelf at the root of a navigation controller in a 60 by 10 window, with a bar button
// that claims F9 as well, so tests see which of the two gets the key.
class ControllerKeys : public ToolkitTest {
  protected:
    void SetUp() override {
        ToolkitTest::SetUp();
        shelf = std::make_shared<Shelf>();
        nav = std::make_shared<UINavigationController>(shelf);
        nav->view()->setFrame(window(60, 10).bounds());
        window().addSubview(nav->view());
        auto other = std::make_shared<UIBarButtonItem>("Other", [this] { ++barTaps; });
        other->setKeyEquivalents({"F9"});
        shelf->navigationItem().setRightBarButtonItem(other);
    }
    // Canvas row 10, the line the tests read key hints and messages from.
    std::string keyLine() { return canvas().rowText(10); }

    std::shared_ptr<Shelf> shelf;
    std::shared_ptr<UINavigationController> nav;
    int barTaps = 0;
};

TEST_F(ControllerKeys, ACommandRunsAndShowsOnlyWhileItApplies) {
    EXPECT_THAT(keyLine(), HasSubstr("F9 ping"));
    key("F9");
    key("Alt-p");
    EXPECT_EQ(shelf->pings, 2);
    EXPECT_EQ(barTaps, 0);  // the command took the key first

    // Making canPing return false is the only change; the hidden hint and where F9 goes both
    // follow from it.
    shelf->pingable = false;
    EXPECT_THAT(keyLine(), Not(HasSubstr("ping")));
    key("F9");  // goes on to whoever else has it
    EXPECT_EQ(shelf->pings, 2);
    EXPECT_EQ(barTaps, 1);
}

TEST_F(ControllerKeys, ACoveredScreensCommandsRestWhileTheOtherSlidesInAndIsOnTop) {
    auto cover = std::make_shared<UIViewController>();
    nav->pushViewControllerAnimated(cover, true);
    key("F9");  // during the slide both can be seen
    EXPECT_THAT(keyLine(), Not(HasSubstr("ping")));
    advance(1);
    key("Alt-p");
    // Neither F9 during the slide nor Alt-p after it reached the shelf, so its commands rested
    // from the push on.
    EXPECT_EQ(shelf->pings, 0);
    nav->popViewControllerAnimated(true);
    key("Alt-p");  // the shelf is on top again as soon as the other leaves
    advance(1);
    key("F9");
    // Two pings: the Alt-p right after the pop and the F9 after the slide.
    EXPECT_EQ(shelf->pings, 2);
}

TEST_F(ControllerKeys, HelpListsTheCommandsKeysAndQuitOnce) {
    key("F1");
    std::string shown = screen();
    // With nothing taking typed text, the help lists the F9 key and q among the quit keys.
    EXPECT_THAT(shown, HasSubstr("F9 "));
    EXPECT_THAT(shown, HasSubstr("q/Ctrl-C/Ctrl-Q"));
    auto field = std::make_shared<UITextField>(CGRectMake(30, 3, 10, 1));
    shelf->view()->addSubview(field);
    key("Escape");
    // With a text field as first responder, quit must still appear exactly once in the help.
    field->becomeFirstResponder();
    key("F1");
    shown = screen();
    EXPECT_THAT(shown, HasSubstr("Ctrl-C/Ctrl-Q"));
    size_t first = shown.find("quit");
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(shown.find("quit", first + 1), std::string::npos) << shown;
}

TEST(KeyTable, RefusesATakenNameAndACommandWithoutKeys) {
    // Refused in turn: a name already taken by pingKey, an empty name, and a command without keys;
    // the keyless one is not kept either.
    EXPECT_THROW(UIKeyTable::add({.name = "test.ping", .keys = {"F10"}}), std::invalid_argument);
    EXPECT_THROW(UIKeyTable::add({.name = "", .keys = {"F10"}}), std::invalid_argument);
    EXPECT_THROW(UIKeyTable::add({.name = "test.keyless"}), std::invalid_argument);
    EXPECT_EQ(UIKeyTable::find("test.keyless"), nullptr);
    // Unknown names throw out_of_range, unlike the invalid_argument of a bad add.
    EXPECT_THROW(UIKeyTable::command("test.none"), std::out_of_range);
    EXPECT_THROW(UIKeyTable::describe("test.none", "anything"), std::out_of_range);
}

TEST(KeyTable, ListsCommandsByScopeAndLeavesOutThoseDescribedWithTheOneBefore) {
    std::vector<UIKeyTable::Row> rows = UIKeyTable::rows();
    // Finds a row by its keys, which the table joins with ", "; iterators compare by position, so
    // the checks below test order.
    auto at = [&](const std::string& keys) {
        return std::find_if(rows.begin(), rows.end(),
                            [&](const UIKeyTable::Row& r) { return r.keys == keys; });
    };
    ASSERT_NE(at("F9, Alt-p"), rows.end());
    EXPECT_EQ(at("F9, Alt-p")->where, "list");
    EXPECT_EQ(at("F9, Alt-p")->does, "pings the shelf");
    // Added after the toolkit's form commands were, it still sits with the list's.
    EXPECT_LT(at("F9, Alt-p"), at("Tab, Down"));
    EXPECT_GT(at("F9, Alt-p"), at("Up/Down, k/j"));
    // No row is listed with exactly the keys "Down, j".
    EXPECT_EQ(at("Down, j"), rows.end());
    EXPECT_EQ(at("Enter, d, Delete")->where, "list, while a Delete button shows");
    EXPECT_EQ(at("Esc, F1, ?, Enter, q")->where, "help");
}

TEST(KeyTable, HelpTextKeepsToTheWidthAndPutsWideKeysOnALineOfTheirOwn) {
    std::string text = UIKeyTable::helpText(60);
    std::istringstream lines(text);
    std::string line;
    bool wideKeysAlone = false;
    while (std::getline(lines, line)) {
        // Each line is measured with UITextWidth and must fit 60 columns.
        EXPECT_LE(UITextWidth(line), 60) << line;
        if (line == "    typing, Backspace, Delete, Left/Right, Home/End, paste") {
            wideKeysAlone = true;
        }
    }
    EXPECT_TRUE(wideKeysAlone) << text;
    EXPECT_THAT(text, HasSubstr("  List\n"));
    // Entries start after four spaces; "F9, Alt-p" is 9 characters and 14 spaces pad it, so the
    // description starts at column 27.
    EXPECT_THAT(text, HasSubstr("    F9, Alt-p" + std::string(14, ' ') + "pings the shelf\n"));
}

TEST_F(ToolkitTest, AButtonOfAnInterfaceFileTakesTheKeysOfTheCommandItNames) {
    UIRegisterInterfaceFile("KeyCommandPlainButton", R"({"objects":[
        {"id":"b","class":"UIButton","properties":{"title":"Go","keyCommand":"test.ping"}}],
        "outlets":[{"object":"File's Owner","outlet":"view","to":"b"}]})");
    auto plain = std::make_shared<UIViewController>();
    UILoadInterfaceFile("KeyCommandPlainButton", plain);
    auto* button = dynamic_cast<UIButton*>(plain->view().get());
    ASSERT_NE(button, nullptr);
    // The keyCommand property gives the button exactly the keys of test.ping, F9 and Alt-p.
    EXPECT_EQ(button->keyEquivalents(), UIKeyTable::command("test.ping").keys);
}

}  // namespace
