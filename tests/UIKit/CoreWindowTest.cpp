/*
 * Tests keyboard routing and the bottom key line of the window. This covers bar items, buttons and
 * toolbar items with key equivalents, text fields that take printable keys, focus moving between
 * fields, and the help overlay. The Keys fixture fills an 80 by 10 window with a navigation
 * controller and one screen. That screen holds two bar items and a button, each of which appends
 * its title to log, so tests assert on the order of log. Keys pressed during a push, or before a
 * new screen's field has the focus, are held by the window and delivered later; numberOfHeldEvents
 * counts them.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "CoreTestSupport.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UITableView.h"
#include "Platform/UIKit/UIText.h"
#include "Platform/UIKit/UITextField.h"
#include "Platform/UIKit/UIToolbar.h"

namespace {

// Makes a bar item whose action appends title to log. title is copied into the action, but log is
// captured by reference, so log must outlive the item; here the fixture owns both.
std::shared_ptr<UIBarButtonItem> item(std::string title, std::vector<std::string> keys,
                                      std::vector<std::string>& log) {
    auto made = std::make_shared<UIBarButtonItem>(title, [&log, title] { log.push_back(title); });
    made->setKeyEquivalents(std::move(keys));
    return made;
}

class Keys : public ToolkitTest {
  protected:
    void SetUp() override {
        ToolkitTest::SetUp();
        screen = std::make_shared<UIViewController>();
        nav = std::make_shared<UINavigationController>(screen);
        // The window has 10 rows and keyLine reads row 10, the key line drawn just below them.
        nav->view()->setFrame(window(80, 10).bounds());
        window().addSubview(nav->view());
        screen->setTitle("Cestovo");
        screen->navigationItem().setLeftBarButtonItem(item("Edit", {"e"}, log));
        screen->navigationItem().setRightBarButtonItem(item("Add", {"a", "+"}, log));
        button = std::make_shared<UIButton>(CGRectMake(1, 5, 20, 1));
        button->setTitle("Visit");
        button->setKeyEquivalents({"o"});
        // The button logs Visit when its action runs, whether by tap or by its o key.
        button->addTargetAction([this] { log.push_back("Visit"); });
        screen->view()->addSubview(button);
    }
    // Fields go at column 30, clear of the button. Only y varies, so a test sets the screen order
    // by the rows it picks.
    std::shared_ptr<UITextField> addField(int y, std::string name) {
        auto field = std::make_shared<UITextField>(CGRectMake(30, y, 10, 1));
        field->setPlaceholder(std::move(name));
        screen->view()->addSubview(field);
        return field;
    }
    std::string keyLine() { return canvas().rowText(10); }

    std::vector<std::string> log;
    std::shared_ptr<UIViewController> screen;
    std::shared_ptr<UINavigationController> nav;
    std::shared_ptr<UIButton> button;
};

TEST_F(Keys, BarItemsAndButtonsAnswerTheirKeys) {
    key("e");
    key("+");
    key("o");
    // No item answers x, so log gains nothing.
    key("x");  // nobody's
    EXPECT_THAT(log, ::testing::ElementsAre("Edit", "Add", "Visit"));
}

TEST_F(Keys, TheFocusedFieldTakesPrintableKeysBeforeTheBarButItsUnhandledKeysGoOn) {
    auto field = addField(2, "name");
    field->becomeFirstResponder();
    // With the field focused, the printable a and e become text instead of reaching Add and Edit.
    key("a");
    key("e");
    EXPECT_EQ(field->text(), "ae");
    EXPECT_TRUE(log.empty());
    screen->navigationItem().setRightBarButtonItem(item("Cancel", {"Escape"}, log));
    // Escape is not text, so the field passes it on to the bar item.
    key("Escape");
    EXPECT_THAT(log, ::testing::ElementsAre("Cancel"));
}

// A second screen with a text field, pushed with its slide.
std::shared_ptr<UITextField> pushScreenWithField(UINavigationController& nav,
                                                 std::vector<std::string>& log) {
    auto second = std::make_shared<UIViewController>();
    second->setTitle("Second");
    second->navigationItem().setLeftBarButtonItem(item("Save", {"Ctrl-S"}, log));
    second->navigationItem().setRightBarButtonItem(item("Go", {"o"}, log));
    auto field = std::make_shared<UITextField>(CGRectMake(2, 2, 20, 1));
    second->view()->addSubview(field);
    // The push is animated, so the second screen is still sliding in when this returns, and its
    // field has no focus yet.
    nav.pushViewControllerAnimated(second, true);
    return field;
}

TEST_F(Keys, TextTypedDuringASlideWaitsForTheFocusOfTheScreenThatCame) {
    auto field = pushScreenWithField(*nav, log);
    key("M");
    paste("il");
    key("Tab");
    key("k");
    // The key M, the paste, Tab and the key k are held as four events, with the whole paste
    // counting as one.
    EXPECT_EQ(window().numberOfHeldEvents(), 4u);
    advance(UINavigationController::kTransitionDuration);
    // The slide has ended, but the screen has not given its field the focus yet.
    EXPECT_EQ(window().numberOfHeldEvents(), 4u);
    advance(0.05);
    field->becomeFirstResponder();
    // advance(0) gives the window a pass to release the held events now that the field has the
    // focus.
    advance(0);
    // Text went to the field in order; Tab, with one field, kept the focus where it was.
    EXPECT_EQ(field->text(), "Milk");
    EXPECT_EQ(window().numberOfHeldEvents(), 0u);
    EXPECT_TRUE(log.empty());
}

TEST_F(Keys, AFocusThatNeverComesHoldsTextNoLongerThanTheWait) {
    pushScreenWithField(*nav, log);
    key("o");
    advance(UINavigationController::kTransitionDuration);
    // At 0.25 seconds before the wait runs out, o is still held. After 0.26 more the wait has
    // passed, and o reaches Go because no field is focused.
    advance(UIWindow::kFocusWait - 0.25);
    EXPECT_TRUE(log.empty());
    advance(0.26);
    EXPECT_THAT(log, ::testing::ElementsAre("Go"));
    // Once the screen has settled, keys go at once.
    key("o");
    // After the release nothing is held, and the second o taps Go directly.
    EXPECT_EQ(window().numberOfHeldEvents(), 0u);
    EXPECT_THAT(log, ::testing::ElementsAre("Go", "Go"));
}

TEST_F(Keys, KeysDuringAPushWaitForItsEnd) {
    auto second = std::make_shared<UIViewController>();
    second->setTitle("Second");
    second->navigationItem().setLeftBarButtonItem(item("Save", {"Ctrl-S"}, log));
    second->navigationItem().setRightBarButtonItem(item("Cancel", {"Escape"}, log));
    nav->pushViewControllerAnimated(second, true);
    // While the push runs, touches are ignored and keys are held.
    ASSERT_TRUE(window().isIgnoringTouches());
    key("Escape");
    key("e");
    EXPECT_TRUE(log.empty());
    advance(UINavigationController::kTransitionDuration);
    // After the slide, Escape reaches the second screen's Cancel. e was Edit's key on the covered
    // first screen, and it finds nothing.
    EXPECT_THAT(log, ::testing::ElementsAre("Cancel"));
}

TEST_F(Keys, TheBottomLineShowsTheKeysOfTheScreen) {
    // Hints are separated by two spaces, each as key then title, with quit and help closing the
    // line.
    EXPECT_EQ(keyLine(), "e Edit  a/+ Add  o Visit  q quit  F1/? help");
    // The line starts with a hint's key, drawn in bold.
    EXPECT_TRUE(canvas().at(0, 10).style.bold);
    addField(2, "name")->becomeFirstResponder();
    // With a text field on screen, "q" and "?" are text.
    EXPECT_EQ(keyLine(), "e Edit  a/+ Add  o Visit  Tab/Shift-Tab field  Ctrl-Q quit  F1 help");
}

TEST_F(Keys, ALineTooLongForTheScreenKeepsTheHelpKey) {
    for (int i = 0; i < 8; ++i) {
        auto extra = std::make_shared<UIButton>(CGRectMake(1, 6, 5, 1));
        extra->setTitle("extra" + std::to_string(i));
        // Eight more buttons with keys F5 to F12 make the line longer than 80 columns.
        extra->setKeyEquivalents({"F" + std::to_string(i + 5)});
        screen->view()->addSubview(extra);
    }
    std::string line = keyLine();
    // An ellipsis takes the place of what does not fit, but the help hint stays last.
    EXPECT_THAT(line, ::testing::EndsWith("… F1/? help"));
    EXPECT_LE(UITextWidth(line), 80);
}

TEST_F(Keys, ALineTooLongGivesUpTheObviousKeysFirstAndKeepsTheOrderOfTheRest) {
    auto add = [this](const char* key, const char* title, UIKeyHintRank rank) {
        // The command carries a rank that decides which hints give way first when the line is too
        // long.
        UIKeyCommand command{.name = title, .keys = {key}, .rank = rank};
        auto extra = std::make_shared<UIButton>(CGRectMake(1, 6, 5, 1));
        extra->setTitle(title);
        extra->setKeyCommand(command);
        screen->view()->addSubview(extra);
    };
    // Added in obvious, useful, essential order, so a kept hint's place depends on when it was
    // added, not on its rank.
    add("F5", "look around the whole list", UIKeyHintRank::obvious);
    add("F6", "tidy up everything", UIKeyHintRank::useful);
    add("F7", "Undo", UIKeyHintRank::essential);
    // All of them would take 96 columns. The essential ones and then the useful ones (quit
    // among them) take the room; the one obvious hint no longer fits.
    EXPECT_EQ(keyLine(),
              "e Edit  a/+ Add  o Visit  F6 tidy up everything  F7 Undo  q quit  … F1/? help");
}

TEST_F(Keys, TheHelpListsEveryKeyAndClosesWithEscape) {
    // Without a focused field, ? opens the help rather than being typed.
    key("?");
    ASSERT_TRUE(window().isShowingHelp());
    std::string shown = canvas().text();
    // The help lists the screen's keys and the global ones, such as the Ctrl-C/Ctrl-Q pair for
    // quit.
    for (const char* text : {"Keys", "e", "Edit", "a/+", "Add", "Ctrl-C/Ctrl-Q", "quit"}) {
        EXPECT_THAT(shown, ::testing::HasSubstr(text));
    }
    // While the help shows, the key line offers only the way out of it.
    EXPECT_EQ(keyLine(), "Esc close the help");
    key("e");  // the help is in front: nothing else hears the key
    EXPECT_TRUE(log.empty());
    key("Escape");
    EXPECT_FALSE(window().isShowingHelp());
    // F1 opens and closes the help in turn.
    key("F1");
    EXPECT_TRUE(window().isShowingHelp());
    key("F1");
    EXPECT_FALSE(window().isShowingHelp());
}

TEST_F(Keys, TabAndArrowsTapTheNextFieldInScreenOrder) {
    // Made out of order: the screen order decides.
    auto qty = addField(4, "qty");
    auto name = addField(2, "name");
    auto price = addField(3, "price");
    // With no field focused, Tab goes to the first field in screen order: name (y 2), then price
    // (3), then qty (4).
    key("Tab");
    EXPECT_TRUE(name->isFirstResponder());
    key("Down");
    EXPECT_TRUE(price->isFirstResponder());
    key("Tab");
    EXPECT_TRUE(qty->isFirstResponder());
    key("Down");  // the last field: stays
    EXPECT_TRUE(qty->isFirstResponder());
    key("Tab");  // Tab goes round
    EXPECT_TRUE(name->isFirstResponder());
    // Shift-Tab wraps from the first field back to the last.
    key("Shift-Tab");
    EXPECT_TRUE(qty->isFirstResponder());
    key("Up");
    EXPECT_TRUE(price->isFirstResponder());
    price->setHidden(true);
    key("Up");
    EXPECT_TRUE(name->isFirstResponder());
    key("Down");  // the hidden field is skipped
    EXPECT_TRUE(qty->isFirstResponder());
}

// A data source with no rows, so the table is empty around the field placed inside it.
struct NoRows : UITableViewDataSource {
    int tableViewNumberOfRowsInSection(UITableView&, int) override { return 0; }
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView&,
                                                                    NSIndexPath) override {
        return nullptr;
    }
};

TEST_F(Keys, ATableAroundTheFocusedFieldDoesNotTakeItsKeys) {
    NoRows rows;
    // The table covers rows 1 to 4 over columns 0 to 27 of the screen's view, so it encloses
    // inTable.
    auto table = std::make_shared<UITableView>(CGRectMake(0, 1, 28, 4), UITableViewStylePlain);
    table->setDataSource(&rows);
    screen->view()->addSubview(table);
    auto inTable = std::make_shared<UITextField>(CGRectMake(5, 0, 10, 1));
    table->addSubview(inTable);  // as a row's field lies inside the table
    auto below = addField(6, "below");
    screen->navigationItem().setRightBarButtonItem(item("Cancel", {"Escape"}, log));
    inTable->becomeFirstResponder();
    key("Down");
    // Down moves to the field below instead of being taken by the table, and Up comes back the
    // same way.
    EXPECT_TRUE(below->isFirstResponder());
    key("Up");
    EXPECT_TRUE(inTable->isFirstResponder());
    key("Escape");
    // Escape passes through the table to the bar item.
    EXPECT_THAT(log, ::testing::ElementsAre("Cancel"));
}

// Adds a toolbar at row 7 of the screen's view with two items. The first answers F2 and Alt-., the
// second F3, and both log their titles.
class Toolbar : public Keys {
  protected:
    void SetUp() override {
        Keys::SetUp();
        toolbar = std::make_shared<UIToolbar>(CGRectMake(0, 7, 80, 1));
        toolbar->setItems({item(".", {"F2", "Alt-."}, log), item(".99", {"F3"}, log)});
        screen->view()->addSubview(toolbar);
    }
    std::shared_ptr<UIToolbar> toolbar;
};

TEST_F(Toolbar, ItsButtonsWorkByTapAndKeyWhileVisible) {
    EXPECT_EQ(canvas().rowText(8), "  .   .99");  // in the window: the bar above moves it down
    // (2,8) lies over the . item.
    tapAt(2, 8);
    key("F3");
    key("Alt-.");
    EXPECT_THAT(log, ::testing::ElementsAre(".", ".99", "."));
    // The toolbar's items join the key line, with both of the first item's keys joined by a slash.
    EXPECT_THAT(keyLine(), ::testing::HasSubstr("F2/Alt-. .  F3 .99"));
}

TEST_F(Toolbar, ItsButtonsAreDeadWhileItCannotBeSeen) {
    // At alpha zero the toolbar takes neither taps nor keys, and its hints leave the key line.
    toolbar->setAlpha(0.0);
    tapAt(2, 8);
    key("F2");
    EXPECT_TRUE(log.empty());
    EXPECT_THAT(keyLine(), ::testing::Not(::testing::HasSubstr("F2")));
    // Fading in: a key for it waits until it shows at all, and then taps.
    UIView::beginAnimationsContext("", nullptr);
    UIView::setAnimationDuration(0.5);
    toolbar->setAlpha(1.0);
    UIView::commitAnimations();
    // The key comes at the start of the 0.5-second fade while the drawn alpha is still zero, so it
    // is held instead of dropped.
    key("F2");
    EXPECT_TRUE(log.empty());
    // After 0.05 seconds the toolbar shows at all, and the held F2 taps.
    advance(0.05);
    EXPECT_THAT(log, ::testing::ElementsAre("."));
    key("F2");
    EXPECT_THAT(log, ::testing::ElementsAre(".", "."));
    toolbar->removeFromSuperview();  // out of the window
    toolbar->setAlpha(1.0);
    // Out of the window, keyPressed refuses F2 and returns false even at full alpha.
    EXPECT_FALSE(toolbar->keyPressed("F2"));
}

TEST_F(Toolbar, AHiddenSuperviewHidesItToo) {
    // Hiding the screen's view makes the toolbar inside it count as not visible, so its keys are
    // dead too.
    screen->view()->setHidden(true);
    EXPECT_FALSE(toolbar->isVisibleOnScreen());
    key("F2");
    EXPECT_TRUE(log.empty());
}

}  // namespace
