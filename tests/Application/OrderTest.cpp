// Orders of steps that the end state alone would not show: each test looks at the moment a
// step happens.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "Platform/Foundation/NSRunLoop.h"
#include "Platform/UIKit/UIApplicationSession.h"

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

// A deletion leaves a reload of the table for half a second later, and the timer holds the table
// till then. The screens that go before it unhook themselves, so the reload that comes after them
// asks none of them (under the sanitizers a call into a freed screen stops the test).
TEST_F(Orders, ADelayedReloadFiresAfterTheScreensAreGoneAndCallsNoneOfThem) {
    seedStore(kThreeEntries);
    launch();
    highlightRow(1);
    driver().key("d");
    driver().key("d");  // deletes B; the table's reload is due half a second from now
    ASSERT_EQ(stored(), " \t1\t1.00\tA\n \t3\t3.00\tC");
    std::weak_ptr<UIViewController> list = delegate().navigationController()->viewControllers()[0];
    std::weak_ptr<UITableView> table = start().table();

    // The screens go; the run loop and its timers stay.
    UIApplicationSession::current()->terminate();
    ASSERT_TRUE(list.expired());
    {
        std::shared_ptr<UITableView> pending = table.lock();
        ASSERT_TRUE(pending) << "the reload to come holds the table";
        EXPECT_EQ(pending->dataSource(), nullptr);
        EXPECT_EQ(pending->delegate(), nullptr);
    }
    NSRunLoop::mainRunLoop().advance(0.4);  // the deleted row has left; the reload is still due
    EXPECT_FALSE(table.expired()) << "the reload has come too early";
    NSRunLoop::mainRunLoop().advance(0.2);  // the reload comes and lets the table go
    EXPECT_TRUE(table.expired()) << "the reload has not come";
    EXPECT_EQ(stored(), " \t1\t1.00\tA\n \t3\t3.00\tC");
}

struct RefusedDeletion {
    const char* name;
    const char* productsDB;  // nothing: no store yet, the list shows its placeholder row
    UITableViewCellEditingStyle style;
    int row;
};

class RefusedDeletions : public Orders, public ::testing::WithParamInterface<RefusedDeletion> {};

// The list screen tells its table of a deletion only once the model has removed the row: told of a
// row that is still counted, the table would stop the program. A request the model refuses
// changes nothing on the table, starts no reload and writes nothing.
TEST_P(RefusedDeletions, ReachNoTable) {
    const RefusedDeletion& c = GetParam();
    if (c.productsDB != nullptr) {
        seedStore(c.productsDB);
    }
    launch();
    const std::string screenBefore = screen();
    const std::optional<std::string> storedBefore = stored();
    const ino_t storeBefore = storeInode();
    int writes = 0;
    atEveryWrite([&] { ++writes; });
    UITableView& table = *start().table();
    const int rowsBefore = table.numberOfRowsInSection(0);
    const size_t timersBefore = NSRunLoop::mainRunLoop().scheduledTimerCount();

    EXPECT_NO_THROW(start().tableViewCommitEditingStyleForRowAtIndexPath(table, c.style,
                                                                         NSIndexPath(c.row, 0)));
    EXPECT_EQ(table.numberOfRowsLeaving(), 0u);
    EXPECT_EQ(table.numberOfRowsInSection(0), rowsBefore);
    EXPECT_EQ(NSRunLoop::mainRunLoop().scheduledTimerCount(), timersBefore) << "a reload is due";
    EXPECT_EQ(writes, 0);

    driver().advance(1.0);
    EXPECT_EQ(screen(), screenBefore);
    EXPECT_EQ(writes, 0);
    EXPECT_EQ(stored(), storedBefore);
    EXPECT_EQ(storeInode(), storeBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Orders, RefusedDeletions,
    ::testing::Values(
        RefusedDeletion{"InsertStyle", kThreeEntries.c_str(), UITableViewCellEditingStyleInsert, 1},
        RefusedDeletion{"NoStyle", kThreeEntries.c_str(), UITableViewCellEditingStyleNone, 1},
        RefusedDeletion{"RowPastTheEnd", kThreeEntries.c_str(), UITableViewCellEditingStyleDelete,
                        3},
        RefusedDeletion{"RowBeforeTheFirst", kThreeEntries.c_str(),
                        UITableViewCellEditingStyleDelete, -1},
        RefusedDeletion{"PlaceholderRow", nullptr, UITableViewCellEditingStyleDelete, 0}),
    [](const ::testing::TestParamInfo<RefusedDeletion>& info) { return info.param.name; });

}  // namespace
}  // namespace apptest
