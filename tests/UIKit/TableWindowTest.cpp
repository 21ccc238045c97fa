// The table in a window, driven by the events a screen sends: touches that land on a cell's
// labels reach the table, the mouse drags and swipes, the wheel, the keys the window offers to
// the table, text fields in rows (as in the item form), and the screen while a row slides out.

#include <gtest/gtest.h>

#include "Platform/UIKit/UIEvent.h"
#include "Platform/UIKit/UITextField.h"
#include "Platform/UIKit/UIWindow.h"
#include "TableTestSupport.h"

using namespace tabletest;

namespace {

class TableWindowTest : public VirtualClockTest {
  protected:
    // A window 30 wide and 8 high (and the line of keys), with the table below a 2-line view.
    void SetUp() override {
        VirtualClockTest::SetUp();
        window = std::make_shared<UIWindow>(CGRectMake(0, 0, 30, 8));
        window->makeKeyAndVisible();
        window->addSubview(std::make_shared<UIView>(CGRectMake(0, 0, 30, 2)));
    }
    void TearDown() override {
        table.reset();
        window.reset();
        VirtualClockTest::TearDown();
    }
    void show(TestSource& source, int rowHeight = 1) {
        table = std::make_shared<UITableView>(CGRectMake(0, 2, 30, 6), UITableViewStylePlain);
        table->setRowHeight(rowHeight);
        table->setDataSource(&source);
        table->setDelegate(&source);
        window->addSubview(table);
    }
    void send(UIEvent::Type type, int x, int y, int delta = 0) {
        UIEvent e;
        e.type = type;
        e.x = x;
        e.y = y;
        e.delta = delta;
        window->sendEvent(e);
    }
    void key(const std::string& name) {
        UIEvent e;
        e.type = UIEvent::Type::key;
        e.key = name;
        window->sendEvent(e);
    }
    Canvas screen() {
        Canvas canvas;
        window->render(canvas);
        return canvas;
    }
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UITableView> table;
};

TEST_F(TableWindowTest, TheTableShowsItsRowsWhenTheWindowDrawsIt) {
    TestSource source({titles(20)});
    source.style = UITableViewCellStyleSubtitle;
    show(source, 2);
    EXPECT_TRUE(source.asked.empty());
    Canvas c = screen();
    EXPECT_EQ(c.rowText(2), " Row 0");
    EXPECT_EQ(c.rowText(3), " detail Row 0");
    EXPECT_EQ(c.rowText(6), " Row 2");
    EXPECT_EQ(source.asked.size(), 3u);
    // The highlight shows on the first row: the table takes the keys.
    EXPECT_TRUE(c.at(5, 2).style.reverse);
    EXPECT_TRUE(c.at(5, 3).style.reverse);
    EXPECT_FALSE(c.at(5, 4).style.reverse);
}

TEST_F(TableWindowTest, ATapOnARowsTextSelectsTheRow) {
    TestSource source({titles(10)});
    show(source);
    screen();
    send(UIEvent::Type::touchDown, 2, 4);  // on the label of row 2
    send(UIEvent::Type::touchUp, 2, 4);
    EXPECT_EQ(source.selected, std::vector<NSIndexPath>{NSIndexPath(2, 0)});
    // The view above the table is not a row.
    send(UIEvent::Type::touchDown, 2, 1);
    send(UIEvent::Type::touchUp, 2, 1);
    EXPECT_EQ(source.selected.size(), 1u);
}

TEST_F(TableWindowTest, MouseDragsReorderAndSwipe) {
    TestSource source(oneSection({"a", "b", "c", "d"}));
    source.answersMove = true;
    source.answersCommit = true;
    show(source);
    table->setEditing(true);
    screen();
    send(UIEvent::Type::touchDown, 28, 2);  // the reorder control of "a"
    send(UIEvent::Type::touchMove, 20, 3);
    send(UIEvent::Type::touchMove, 20, 4);
    EXPECT_EQ(screen().rowText(4), "⊖  a" + std::string(24, ' ') + "≡");  // ≡ at 28
    send(UIEvent::Type::touchUp, 20, 4);
    ASSERT_EQ(source.moves.size(), 1u);
    EXPECT_EQ(source.moves[0], std::make_pair(NSIndexPath(0, 0), NSIndexPath(2, 0)));
    EXPECT_EQ(visibleTitles(*table), (std::vector<std::string>{"b", "c", "a", "d"}));

    table->setEditing(false);
    send(UIEvent::Type::touchDown, 20, 5);  // a drag leftwards across "d"
    send(UIEvent::Type::touchMove, 10, 5);
    send(UIEvent::Type::touchUp, 8, 5);
    EXPECT_EQ(table->rowShowingDeleteButton(), NSIndexPath(3, 0));
    EXPECT_EQ(screen().rowText(5), " d" + std::string(21, ' ') + "Delete");  // " Delete " from 22
    send(UIEvent::Type::touchDown, 25, 5);
    send(UIEvent::Type::touchUp, 25, 5);
    EXPECT_EQ(source.committed, std::vector<NSIndexPath>{NSIndexPath(3, 0)});
    EXPECT_TRUE(source.selected.empty());
}

TEST_F(TableWindowTest, TheWheelScrollsTheTableUnderIt) {
    TestSource source({titles(20)});
    show(source);
    screen();
    // Three notches, three one-line rows each.
    send(UIEvent::Type::scroll, 5, 4, 3);
    EXPECT_EQ(table->contentOffset(), 9);
    EXPECT_EQ(screen().rowText(2), " Row 9");
}

TEST_F(TableWindowTest, TheDeleteButtonKeepsItsColoursOnTheHighlightedRow) {
    TestSource source(oneSection({"a", "b", "c", "d"}));
    source.answersCommit = true;
    show(source);
    screen();
    key("End");
    key("d");
    ASSERT_EQ(table->rowShowingDeleteButton(), NSIndexPath(3, 0));
    const Canvas shown = screen();
    ASSERT_EQ(shown.rowText(5), " d" + std::string(21, ' ') + "Delete");
    // The row is in reverse video up to the button; the button is white on red, not reversed.
    EXPECT_TRUE(shown.at(1, 5).style.reverse);
    EXPECT_TRUE(shown.at(21, 5).style.reverse);
    for (int x = 22; x < 30; ++x) {
        const CellStyle& style = shown.at(x, 5).style;
        EXPECT_FALSE(style.reverse) << "column " << x;
        ASSERT_TRUE(style.background.has_value()) << "column " << x;
        EXPECT_GT(style.background->r, 0.8f) << "column " << x;
        EXPECT_LT(style.background->g, 0.2f) << "column " << x;
    }
    ASSERT_TRUE(shown.at(24, 5).style.foreground.has_value());
    EXPECT_EQ(shown.at(24, 5).style.foreground->g, 1.0f);
}

TEST_F(TableWindowTest, TheWindowOffersTheListKeysToTheTable) {
    TestSource source({titles(20)});
    source.answersCommit = true;
    show(source);
    screen();
    for (const char* k : {"Down", "j", "PageDown", "k", "Enter"}) {
        key(k);
    }
    EXPECT_EQ(source.selected, std::vector<NSIndexPath>{NSIndexPath(7, 0)});
    key("d");
    key("d");
    EXPECT_EQ(source.committed, std::vector<NSIndexPath>{NSIndexPath(7, 0)});
}

TEST_F(TableWindowTest, TextFieldsInRowsTakeTheirTapsAndTheKeys) {
    // As in the item form: a label at the left of each row and a field taking the rest.
    struct FormSource : TestSource {
        std::vector<std::shared_ptr<UITextField>> fields;
        std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& table,
                                                                        NSIndexPath p) override {
            auto cell = TestSource::tableViewCellForRowAtIndexPath(table, p);
            cell->setAccessoryView(fields.at(static_cast<size_t>(p.row())));
            return cell;
        }
    } source;
    source.sections = {{"Name:", "Price:", "Quantity:"}};
    for (int i = 0; i < 3; ++i) {
        source.fields.push_back(std::make_shared<UITextField>());
    }
    source.fields[1]->setText("1.99");
    show(source);
    Canvas before = screen();
    EXPECT_EQ(before.rowText(3), " Price: 1.99");
    EXPECT_EQ(source.fields[2]->frame(), CGRectMake(11, 0, 18, 1));

    // A tap on the field focuses it and selects no row.
    send(UIEvent::Type::touchDown, 15, 3);
    send(UIEvent::Type::touchUp, 15, 3);
    EXPECT_TRUE(source.fields[1]->isFirstResponder());
    EXPECT_TRUE(source.selected.empty());
    // While a field has the keys, the table shows no highlight and offers no keys.
    Canvas editing = screen();
    EXPECT_FALSE(editing.at(3, 2).style.reverse);
    std::vector<UIKeyHint> hints;
    table->collectKeyHints(hints);
    EXPECT_TRUE(hints.empty());
    key("Enter");
    EXPECT_TRUE(source.selected.empty());
    // A tap on the label selects the row.
    send(UIEvent::Type::touchDown, 2, 4);
    send(UIEvent::Type::touchUp, 2, 4);
    EXPECT_EQ(source.selected, std::vector<NSIndexPath>{NSIndexPath(2, 0)});
    // Reloading hands every field to whichever cell shows its row.
    table->reloadData();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(source.fields[static_cast<size_t>(i)]->superview(),
                  table->cellForRowAtIndexPath(NSIndexPath(i, 0)).get());
    }
    EXPECT_EQ(screen().rowText(3), " Price: 1.99");
}

TEST_F(TableWindowTest, TheScreenShowsARowSlidingOutThenTheRowsClosingUp) {
    TestSource source(oneSection({"apple", "banana split", "cherry"}));
    source.answersCommit = true;
    show(source);
    screen();
    key("Down");
    key("d");
    key("Enter");
    EXPECT_TRUE(UIView::hasRunningAnimations());  // the screen keeps being redrawn
    NSRunLoop::mainRunLoop().advance(0.05);
    Canvas early = screen();
    EXPECT_EQ(early.rowText(2), " apple");
    EXPECT_EQ(early.rowText(3), "na split");  // 5 of the 30 columns gone to the left
    EXPECT_EQ(early.rowText(4), " cherry");
    NSRunLoop::mainRunLoop().advance(0.25);
    Canvas done = screen();
    EXPECT_EQ(done.rowText(3), " cherry");
    EXPECT_EQ(done.rowText(4), "");
    EXPECT_FALSE(UIView::hasRunningAnimations());
}

}  // namespace
