// The message line: a short text on the bottom line in place of the keys, gone after its time,
// at the next key or when a newer one comes, with nothing left scheduled afterwards.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "CoreTestSupport.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UISymbol.h"
#include "Platform/UIKit/UIText.h"

namespace {

using ::testing::HasSubstr;

// Puts a button with key o in a 40 by 10 window, then notes the timer count and the key line, so
// each test compares against the state with no message up.
class MessageLine : public ToolkitTest {
  protected:
    void SetUp() override {
        ToolkitTest::SetUp();
        auto button = std::make_shared<UIButton>(CGRectMake(1, 1, 10, 1));
        button->setTitle("Go");
        button->setKeyEquivalents({"o"});
        button->addTargetAction([this] { ++taps; });
        window(40, 10).addSubview(button);
        timersBefore = NSRunLoop::mainRunLoop().scheduledTimerCount();
        keys = keyLine();
    }
    std::string keyLine() { return canvas().rowText(10); }
    size_t timersNow() const { return NSRunLoop::mainRunLoop().scheduledTimerCount(); }

    int taps = 0;
    size_t timersBefore = 0;
    std::string keys;
};

TEST_F(MessageLine, StandsInPlaceOfTheKeysUntilItsTimeIsUp) {
    ASSERT_THAT(keys, HasSubstr("o Go"));
    window().showMessage("Undone: Milk ticked off");
    EXPECT_EQ(keyLine(), "Undone: Milk ticked off");
    EXPECT_EQ(window().message(), "Undone: Milk ticked off");
    // A shown message schedules exactly one timer.
    EXPECT_EQ(timersNow(), timersBefore + 1);
    // Just short of kMessageSeconds the message is still up; 0.02 seconds later it is gone along
    // with its timer.
    advance(UIWindow::kMessageSeconds - 0.01);
    EXPECT_EQ(keyLine(), "Undone: Milk ticked off");
    advance(0.02);
    EXPECT_EQ(keyLine(), keys);
    EXPECT_EQ(window().message(), "");
    EXPECT_EQ(timersNow(), timersBefore);
}

TEST_F(MessageLine, GoesAtTheNextKeyWhichStillDoesItsWork) {
    window().showMessage("Quantity takes whole numbers");
    // The key that takes the message away also taps the button, and the message's timer goes too.
    key("o");
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(keyLine(), keys);
    EXPECT_EQ(timersNow(), timersBefore);
    key("x");  // nobody's key, and no message to take away: nothing happens
    EXPECT_EQ(keyLine(), keys);
}

TEST_F(MessageLine, ANewerMessageReplacesTheOlderAndHasItsOwnTime) {
    window().showMessage("first", 2.0);
    advance(1.5);
    // Shown at 1.5 seconds, the second message replaces the first one's timer rather than adding
    // one.
    window().showMessage("second", 2.0);
    EXPECT_EQ(timersNow(), timersBefore + 1);
    advance(1.0);  // past the first one's end
    EXPECT_EQ(keyLine(), "second");
    // At 3.6 seconds the second has passed its own end at 3.5, and the line shows the keys again.
    advance(1.1);
    EXPECT_EQ(keyLine(), keys);
    EXPECT_EQ(timersNow(), timersBefore);
}

TEST_F(MessageLine, IsCutToTheWidthAndShowsNoControlCharacters) {
    window().showMessage("Could not open https://example.com/a/very/long/address/indeed");
    std::string line = keyLine();
    EXPECT_LE(UITextWidth(line), 40);
    EXPECT_THAT(line, ::testing::StartsWith("Could not open https://"));
    // Cut to the window's 40 columns, ending with an ellipsis.
    EXPECT_THAT(line, ::testing::EndsWith("…"));
    window().showMessage("tab\there\nand\x1b[31mthere");
    line = keyLine();
    // Tab, newline and escape are all gone from the shown line.
    EXPECT_EQ(line.find_first_of("\t\n\x1b"), std::string::npos) << line;
    EXPECT_THAT(line, ::testing::StartsWith("tab"));
}

TEST_F(MessageLine, AnEmptyTextOrAClosedWindowLeavesNothingScheduled) {
    window().showMessage("soon gone");
    // An empty text takes the current message away and cancels its timer.
    window().showMessage("");
    EXPECT_EQ(keyLine(), keys);
    EXPECT_EQ(timersNow(), timersBefore);
    auto other = std::make_shared<UIWindow>(CGRectMake(0, 0, 40, 10));
    other->showMessage("outlives its window?");
    ASSERT_EQ(timersNow(), timersBefore + 1);
    other.reset();  // the window goes with its message still up
    // Destroying the window cancels its timer, so waiting twice the message time afterwards fires
    // nothing.
    EXPECT_EQ(timersNow(), timersBefore);
    advance(UIWindow::kMessageSeconds * 2);  // and nothing fires into it
}

TEST_F(MessageLine, TheApplicationShowsItOnTheKeyWindow) {
    // The application passes the message to the key window, the fixture's window here.
    UIApplication::sharedApplication().showMessage("Saved");
    EXPECT_EQ(keyLine(), "Saved");
}

TEST_F(MessageLine, ItsDashesReadAsDashesOnAScreenWithoutUnicode) {
    const std::string text = "2 bought products removed — u undoes";
    window().showMessage(text);
    EXPECT_EQ(keyLine(), text);
    // ASCII-only drawing turns the dash into a hyphen; it is switched back before checking, so a
    // failed expectation cannot leave it on for other tests.
    UISetASCIIOnly(true);
    std::string ascii = keyLine();
    UISetASCIIOnly(false);
    EXPECT_EQ(ascii, "2 bought products removed - u undoes");
}

}  // namespace
