// Orders of steps that the end state alone would not show: each test looks at the moment a
// step happens.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "AppTestSupport.h"

namespace apptest {
namespace {

class Orders : public AppTest {
  protected:
    void TearDown() override {
        NSUserDefaults::setFailureInjector({});
        AppTest::TearDown();
    }
    // Calls `look` when the store starts writing its file, and lets the write go on.
    void atEveryWrite(std::function<void()> look) {
        NSUserDefaults::setFailureInjector([look](NSUserDefaults::WriteStep step) {
            if (step == NSUserDefaults::WriteStep::CreateTemporary) {
                look();
            }
            return 0;
        });
    }
};

TEST_F(Orders, TheLabelsShowTheNewTotalsBeforeTheListIsWritten) {
    seedStore(kThreeEntries);
    launch();
    std::vector<std::string> progressAtWrite;
    std::vector<std::string> overallAtWrite;
    atEveryWrite([&] {
        progressAtWrite.push_back(start().progress()->text());
        overallAtWrite.push_back(start().overall()->text());
    });
    driver().tapRow(0);  // ticks A off
    driver().advance(0.5);
    EXPECT_THAT(progressAtWrite, ::testing::ElementsAre("33%"));
    highlightRow(1);
    press("d");
    press("d");  // deletes B
    EXPECT_THAT(overallAtWrite, ::testing::ElementsAre("14.00", "10.00"));
}

TEST_F(Orders, SavePopsTheFormBeforeTheListTakesTheValues) {
    launch();
    std::vector<UIViewController*> onTopAtWrite;
    press("a");
    driver().type("Milk");
    atEveryWrite([&] { onTopAtWrite.push_back(topController()); });
    press("Ctrl-S");
    ASSERT_EQ(onTopAtWrite.size(), 1u);
    EXPECT_EQ(onTopAtWrite[0], &start());
}

TEST_F(Orders, AMemoryWarningUnderTheListUnloadsTheFormWhichComesBackWithItsToolbarHidden) {
    launch();
    press("a");
    driver().tap(*form().priceField());
    driver().advance(0.5);
    ASSERT_EQ(form().decimalToolbar()->alpha(), 1.0);
    press("Escape");
    ASSERT_EQ(topController(), &start());
    std::shared_ptr<UIToolbar> oldToolbar = form().decimalToolbar();

    UIApplication::sharedApplication().didReceiveMemoryWarning();
    EXPECT_FALSE(form().isViewLoaded());

    press("a");
    EXPECT_TRUE(form().isViewLoaded());
    ASSERT_TRUE(form().decimalToolbar());
    EXPECT_NE(form().decimalToolbar(), oldToolbar);  // made anew from the interface file
    EXPECT_EQ(form().decimalToolbar()->alpha(), 0.0);
    EXPECT_TRUE(form().nameField()->isFirstResponder());
}

}  // namespace
}  // namespace apptest
