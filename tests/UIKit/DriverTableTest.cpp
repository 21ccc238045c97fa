/*
 * Runs a fifty-row table screen under a 40 by 12 headless driver to check the driver's tap, wheel
 * and drag actions. Interface files registered before any test make a window, the screen and a
 * delegate, and tie the screen's one table to the screen as its view, data source and delegate.
 * SetUp points Info at the main file and launches, so the delegate puts the screen in the window;
 * TearDown terminates and restores Info. Tests act through the driver and read back the rows the
 * screen recorded and the drawn text.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Platform/Foundation/NSRunLoop.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIHeadlessDriver.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UINib.h"
#include "Platform/UIKit/UINibConnections.h"
#include "Platform/UIKit/UITableView.h"
#include "Platform/UIKit/UIWindow.h"

namespace {

// A screen of fifty rows, as the driver's table actions meet it.
struct DriverRows : UIViewController, UITableViewDataSource, UITableViewDelegate {
    DriverRows() : UIViewController("DriverRowsScreen") {}
    std::vector<int> selected;
    std::vector<int> deleted;
    // Row count the table asks for; the commit handler lowers it, so the count already matches
    // when the table deletes the row.
    int rows = 50;
    std::shared_ptr<UITableView> table;

    int tableViewNumberOfRowsInSection(UITableView&, int) override { return rows; }
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& t,
                                                                    NSIndexPath path) override {
        // Reuses a queued cell with the identifier "Row" and makes one only when none is free.
        auto cell = t.dequeueReusableCellWithIdentifier("Row");
        if (!cell) {
            cell = std::make_shared<UITableViewCell>(UITableViewCellStyleDefault, "Row");
        }
        cell->textLabel()->setText("Row " + std::to_string(path.row()));
        return cell;
    }
    bool respondsToCommitEditingStyle() const override { return true; }
    void tableViewCommitEditingStyleForRowAtIndexPath(UITableView& t, UITableViewCellEditingStyle,
                                                      NSIndexPath path) override {
        // Records the row, then lowers the count before asking the table to delete it; deleting
        // row 2 of 50 leaves 49, and row 3 moves up into its place.
        deleted.push_back(path.row());
        --rows;
        t.deleteRowsAtIndexPathsWithRowAnimation({path}, UITableViewRowAnimationLeft);
    }
    void tableViewDidSelectRowAtIndexPath(UITableView& t, NSIndexPath path) override {
        selected.push_back(path.row());
        t.deselectRowAtIndexPathAnimated(path, true);
    }
};

// The delegate puts the root controller's view straight into the window.
struct DriverRowsDelegate : NSObject, UIApplicationDelegate {
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<DriverRows> rows;
    void applicationDidFinishLaunching(UIApplication&) override {
        rows->view()->setFrame(window->bounds());
        window->addSubview(rows->view());
        window->makeKeyAndVisible();
    }
};

UI_REGISTER_CLASS(DriverRows);
UI_REGISTER_CLASS(DriverRowsDelegate);

// Runs at static initialization, before any test, and registers both files and the outlet tables
// that map outlet names to members.
const bool registered = [] {
    UIRegisterInterfaceFile("DriverRowsMain", R"({
      "objects": [
        {"id": "window", "class": "UIWindow"},
        {"id": "rows", "class": "DriverRows"},
        {"id": "delegate", "class": "DriverRowsDelegate"}
      ],
      "outlets": [
        {"object": "delegate", "outlet": "window", "to": "window"},
        {"object": "delegate", "outlet": "rows", "to": "rows"},
        {"object": "Application", "outlet": "delegate", "to": "delegate"}
      ]
    })");
    UIRegisterInterfaceFile("DriverRowsScreen", R"({
      "objects": [{"id": "table", "class": "UITableView", "properties": {"frame": [0, 0, 40, 9]}}],
      "outlets": [
        {"object": "File's Owner", "outlet": "view", "to": "table"},
        {"object": "File's Owner", "outlet": "table", "to": "table"},
        {"object": "table", "outlet": "dataSource", "to": "File's Owner"},
        {"object": "table", "outlet": "delegate", "to": "File's Owner"}
      ]
    })");
    return UIRegisterNibOutlets<DriverRows>({{"table", &DriverRows::table}}) &&
           UIRegisterNibOutlets<DriverRowsDelegate>({
               {"window", &DriverRowsDelegate::window},
               {"rows", &DriverRowsDelegate::rows},
           });
}();

class DriverTable : public ::testing::Test {
  protected:
    void SetUp() override {
        // Keeps the current Info file so TearDown can put it back; launch reads the main file's
        // name from Info.
        saved = *UIInterfaceFile("Info");
        UIRegisterInterfaceFile("Info", R"({"NSMainNibFile": "DriverRowsMain"})");
        driver.launch();
    }
    void TearDown() override {
        driver.terminate();
        UIRegisterInterfaceFile("Info", saved);
    }
    DriverRows& rows() {
        return *dynamic_cast<DriverRowsDelegate*>(UIApplication::sharedApplication().delegate())
                    ->rows;
    }
    std::string saved;
    UIHeadlessDriver driver{40, 12};
};

TEST_F(DriverTable, TapRowScrollsTheRowIntoViewAndTapsIt) {
    ASSERT_EQ(driver.frontTable(), rows().table.get());
    // Row 30 lies below the visible lines, so the tap must scroll first; afterwards Row 0 is no
    // longer drawn.
    driver.tapRow(30);
    EXPECT_THAT(rows().selected, ::testing::ElementsAre(30));
    EXPECT_THAT(driver.screenText(), ::testing::HasSubstr("Row 30"));
    EXPECT_THAT(driver.screenText(), ::testing::Not(::testing::HasSubstr("Row 0\n")));
    EXPECT_THROW(driver.tapRow(50), std::invalid_argument);
}

TEST_F(DriverTable, TheWheelScrollsWhatIsUnderIt) {
    // Five notches of three one-line rows each.
    driver.scroll(5, 3, 5);
    EXPECT_EQ(rows().table->contentOffset(), 15);
    // The canvas's top line now shows the row at offset 15, with one space before its text.
    EXPECT_EQ(driver.canvas().rowText(0), " Row 15");
}

TEST_F(DriverTable, ADragLeftAcrossARowIsTheSwipeThatRevealsDelete) {
    driver.drag(30, 2, 10, 2);
    ASSERT_EQ(rows().table->rowShowingDeleteButton(), NSIndexPath(2, 0));
    EXPECT_THAT(driver.canvas().rowText(2), ::testing::EndsWith("Delete"));
    driver.key("Enter");
    EXPECT_THAT(rows().deleted, ::testing::ElementsAre(2));
    driver.advance(0.3);
    EXPECT_EQ(driver.canvas().rowText(2), " Row 3");
}

}  // namespace
