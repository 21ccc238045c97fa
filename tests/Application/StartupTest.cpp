// Start-up: the main interface file, the first-run default, the list as stored, the interface
// files, and that ending the application writes nothing.

#include "tests/Application/AppTestSupport.h"

namespace apptest {
namespace {

using StartupTest = AppTest;

TEST_F(StartupTest, FirstStartStoresTheEmptyTextAndShowsThePlaceholder) {
    ASSERT_EQ(stored(), std::nullopt);
    launch();

    EXPECT_EQ(stored(), "");
    EXPECT_TRUE(shows("Cestovo"));
    EXPECT_TRUE(shows("Edit"));
    EXPECT_TRUE(shows("Add"));
    EXPECT_TRUE(shows("Your shopping list is empty."));
    EXPECT_TRUE(shows("Press a"));
    EXPECT_EQ(shownFigure("Overall cost:"), "0.00");
    EXPECT_EQ(shownFigure("Bought:"), "0%");
    EXPECT_TRUE(shownRows().empty());
    ASSERT_NE(driver().frontTable(), nullptr);
    EXPECT_EQ(driver().frontTable()->numberOfRowsInSection(0), 1);

    expectRestartShowsTheSame();
    EXPECT_TRUE(shows("Your shopping list is empty."));
}

TEST_F(StartupTest, StoredEntriesShowNumberedWithTheirDetailsMarksAndTotals) {
    const std::string text = "bought\t3\t2.50\tMilk\n \t2\t1.99\tBread";
    seedStore(text);
    const std::optional<std::string> fileBefore = readFile(storePath());
    launch();

    EXPECT_EQ(shownRows(), (std::vector<ShownRow>{
                               {"1. Milk", "Price: 2.50, Quantity: 3 (7.50)", true},
                               {"2. Bread", "Price: 1.99, Quantity: 2 (3.98)", false},
                           }));
    EXPECT_EQ(shownFigure("Overall cost:"), "11.48");
    EXPECT_EQ(shownFigure("Bought:"), "50%");
    EXPECT_FALSE(shows("Your shopping list is empty."));
    // A key that has a value is left as it is: the file is not even rewritten.
    EXPECT_EQ(readFile(storePath()), fileBefore);

    expectRestartShowsTheSame();
}

TEST_F(StartupTest, AStoredEmptyListIsReadWithoutWriting) {
    seedStore("");
    const ino_t before = storeInode();
    launch();
    EXPECT_TRUE(shows("Your shopping list is empty."));
    EXPECT_EQ(storeInode(), before);
    EXPECT_EQ(stored(), "");
}

TEST_F(StartupTest, TheWindowShowsTheListScreenAtTheRootOfTheNavigation) {
    launch();
    CestovoAppDelegate& appDelegate = delegate();
    ASSERT_NE(appDelegate.window(), nullptr);
    ASSERT_NE(appDelegate.navigationController(), nullptr);
    EXPECT_TRUE(appDelegate.window()->isKeyWindow());
    EXPECT_EQ(appDelegate.navigationController()->viewControllers().size(), 1U);
    EXPECT_EQ(topController(), &start());
    EXPECT_TRUE(
        appDelegate.navigationController()->view()->isDescendantOfView(appDelegate.window().get()));
    EXPECT_EQ(start().title(), "Cestovo");
    EXPECT_EQ(start().navigationItem().leftBarButtonItem(), start().editButton());
    EXPECT_EQ(start().navigationItem().rightBarButtonItem(), start().addButton());
    EXPECT_FALSE(start().table()->isEditing());
}

TEST_F(StartupTest, EndingTheApplicationWritesNothing) {
    seedStore(kThreeEntries);
    launch();
    driver().tapRow(1);
    driver().advance(0.5);
    const std::string afterTap = "bought\t2\t2.00\tB";
    ASSERT_EQ(stored(), " \t1\t1.00\tA\n" + afterTap + "\n \t3\t3.00\tC");
    const std::optional<std::string> file = readFile(storePath());
    const ino_t inode = storeInode();

    driver().terminate();
    EXPECT_EQ(storeInode(), inode);
    EXPECT_EQ(readFile(storePath()), file);
}

// The list screen and the form own one another in one direction only: when the application ends
// both go, also with a delayed reload and a delayed focus still to come, which then touch neither.
TEST_F(StartupTest, EndingTheApplicationFreesBothScreensWhateverTimersArePending) {
    seedStore(kThreeEntries);
    launch();
    press("a");
    press("Escape");
    press("e");
    highlightRow(0);
    driver().key("d");
    driver().key("d");  // a reload half a second from now
    driver().key("a");  // a focus a tenth of a second from now
    std::weak_ptr<Start> list = start().sharedSelf<Start>();
    std::weak_ptr<Form> item = form().sharedSelf<Form>();
    ASSERT_FALSE(list.expired());
    ASSERT_FALSE(item.expired());

    driver().terminate();
    EXPECT_TRUE(list.expired());
    EXPECT_TRUE(item.expired());
    EXPECT_EQ(stored(), " \t2\t2.00\tB\n \t3\t3.00\tC");

    NSUserDefaults::resetStandardUserDefaults();
    NSUserDefaults::unlockStore();
    driver().launch();
    driver().advance(1.0);
    EXPECT_EQ(titlesOf(shownRows()), (std::vector<std::string>{"1. B", "2. C"}));
}

// Every interface file loads with every outlet that its owner needs; the main one is loaded by
// each launch.
TEST_F(StartupTest, EveryInterfaceFileLoadsAndConnectsItsOwner) {
    const std::string* info = UIInterfaceFile("Info");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(nlohmann::json::parse(*info).at("NSMainNibFile"), "MainWindow");
    launch();

    auto list = std::make_shared<Start>();
    ASSERT_NO_THROW(UILoadInterfaceFile("Start", list));
    EXPECT_NE(list->table(), nullptr);
    EXPECT_NE(list->overall(), nullptr);
    EXPECT_NE(list->progress(), nullptr);
    EXPECT_NE(list->editButton(), nullptr);
    EXPECT_NE(list->doneButton(), nullptr);
    EXPECT_NE(list->addButton(), nullptr);
    EXPECT_NE(list->emptyList(), nullptr);
    EXPECT_EQ(list->table()->dataSource(), list.get());
    EXPECT_EQ(list->table()->delegate(), list.get());
    EXPECT_EQ(list->table()->rowHeight(), 2);

    auto item = std::make_shared<Form>();
    ASSERT_NO_THROW(UILoadInterfaceFile("Form", item));
    EXPECT_NE(item->table(), nullptr);
    EXPECT_NE(item->nameField(), nullptr);
    EXPECT_NE(item->qtyField(), nullptr);
    EXPECT_NE(item->priceField(), nullptr);
    EXPECT_NE(item->saveButton(), nullptr);
    EXPECT_NE(item->cancelButton(), nullptr);
    EXPECT_NE(item->decimalToolbar(), nullptr);
    EXPECT_EQ(item->table()->dataSource(), item.get());
    for (const auto& field : {item->nameField(), item->qtyField(), item->priceField()}) {
        EXPECT_EQ(field->delegate(), item.get());
        EXPECT_FALSE(field->placeholder().empty());
    }
    ASSERT_EQ(item->decimalToolbar()->items().size(), 2U);
    EXPECT_EQ(item->decimalToolbar()->items()[0]->title(), ".");
    EXPECT_EQ(item->decimalToolbar()->items()[1]->title(), ".99");
}

// With ads on, the banner takes the bottom of the window and the list stays whole above it.
class StartupWithAdsTest : public AppTest {
  protected:
    // The ads come from a file of one line.
    std::string adsSetting() const override { return adsFile_; }
    void SetUp() override {
        char pattern[] = "/tmp/cestovo-ads-XXXXXX";
        const int fd = mkstemp(pattern);
        ASSERT_GE(fd, 0);
        const std::string ad = "Fresh bread every morning";
        ASSERT_EQ(::write(fd, ad.data(), ad.size()), static_cast<ssize_t>(ad.size()));
        ::close(fd);
        adsFile_ = pattern;
        AppTest::SetUp();
    }
    void TearDown() override {
        AppTest::TearDown();
        ::unlink(adsFile_.c_str());
    }

  private:
    std::string adsFile_;
};

TEST_F(StartupWithAdsTest, TheAdShowsBelowTheListScreen) {
    seedStore(kThreeEntries);
    launch();
    const std::vector<std::string> all = lines();
    // The screen's last line shows the keys; the ad takes the window's bottom lines above it.
    ASSERT_GE(all.size(), 4U);
    bool adAtBottom = false;
    for (size_t i = all.size() - 3; i < all.size(); ++i) {
        adAtBottom = adAtBottom || all[i].find("Fresh bread every morning") != std::string::npos;
    }
    EXPECT_TRUE(adAtBottom) << screen();
    EXPECT_EQ(shownRows().size(), 3U);
    EXPECT_TRUE(shows("Cestovo"));

    // The navigation controller's view ends where the ad host begins.
    const CGRect navigation = delegate().navigationController()->view()->frame();
    const CGRect window = delegate().window()->frame();
    EXPECT_LE(CGRectGetMaxY(navigation), CGRectGetMaxY(window) - 1);

    // A larger terminal: the ad stays at the bottom, the list takes the room above it.
    driver().resize(100, 40);
    driver().advance(0.1);
    const std::vector<std::string> larger = lines();
    ASSERT_EQ(larger.size(), 40U);
    EXPECT_NE((larger[37] + larger[38]).find("Fresh bread every morning"), std::string::npos)
        << screen();
    EXPECT_NE(larger.front().find("[Add]"), std::string::npos) << larger.front();
    EXPECT_EQ(larger.front().size(), 100U);
    EXPECT_EQ(shownRows().size(), 3U);

    // The smallest usable terminal still shows both figures whole.
    driver().resize(40, 12);
    driver().advance(0.1);
    driver().tapRow(0);
    driver().advance(0.5);
    EXPECT_EQ(shownFigure("Overall cost:"), "14.00") << screen();
    EXPECT_EQ(shownFigure("Bought:"), "33%") << screen();
}

}  // namespace
}  // namespace apptest
