// The message line on the running application's screen, as tests and users read it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "AppTestSupport.h"

namespace apptest {
namespace {

class MessageOnScreen : public AppTest {
  protected:
    // Everything after the last newline of the screen text; with no newline at all, rfind gives
    // npos and npos + 1 wraps to 0, so the whole text comes back.
    std::string bottomLine() {
        std::string text = driver().screenText();
        return text.substr(text.rfind('\n') + 1);
    }
};

TEST_F(MessageOnScreen, ShowsOnTheBottomLineAndTheNextKeyStillActs) {
    seedStore(kThreeEntries);
    launch();
    // What the bottom line shows with no message, so the test can see it come back.
    std::string keys = bottomLine();
    UIApplication::sharedApplication().showMessage("Undone: A ticked off");
    EXPECT_EQ(bottomLine(), "Undone: A ticked off");
    press("a");
    EXPECT_EQ(topController(), &form());
    EXPECT_THAT(bottomLine(), ::testing::Not(::testing::HasSubstr("Undone")));
    press("Escape");
    EXPECT_EQ(bottomLine(), keys);
    UIApplication::sharedApplication().showMessage("Gone soon");
    // Past the message's lifetime the line returns to its usual text with no key pressed.
    driver().advance(UIWindow::kMessageSeconds + 0.1);
    EXPECT_EQ(bottomLine(), keys);
}

}  // namespace
}  // namespace apptest
