// UITableViewCell on its own: the initialisers and styles, where its labels, accessory and
// controls go, what a touch on each part means, and how it draws.

#include <gtest/gtest.h>

#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UISymbol.h"
#include "TableTestSupport.h"

using namespace tabletest;

namespace {

class TableCellTest : public VirtualClockTest {};

// Builds a cell with reuse identifier "Cell" and a frame at the origin, so a render has exactly
// width columns and height lines to fill.
std::shared_ptr<UITableViewCell> makeCell(UITableViewCellStyle style, int width, int height) {
    auto cell = std::make_shared<UITableViewCell>(style, "Cell");
    cell->setFrame(CGRectMake(0, 0, width, height));
    return cell;
}

// The frame initialiser must give the Default style with no detail label, blue selection and no
// accessory. The style initialiser must make a dim detail label. Both labels hang from the
// contentView, not from the cell itself.
TEST_F(TableCellTest, BothInitialisersAndTheStyles) {
    UITableViewCell byFrame(CGRectZero, "Cell");
    EXPECT_EQ(byFrame.style(), UITableViewCellStyleDefault);
    EXPECT_EQ(byFrame.reuseIdentifier(), "Cell");
    EXPECT_NE(byFrame.textLabel(), nullptr);
    EXPECT_EQ(byFrame.detailTextLabel(), nullptr);
    EXPECT_EQ(byFrame.textLabel()->superview(), byFrame.contentView().get());
    EXPECT_EQ(byFrame.selectionStyle(), UITableViewCellSelectionStyleBlue);
    EXPECT_EQ(byFrame.accessoryType(), UITableViewCellAccessoryNone);

    UITableViewCell subtitle(UITableViewCellStyleSubtitle, "Other");
    EXPECT_EQ(subtitle.style(), UITableViewCellStyleSubtitle);
    EXPECT_EQ(subtitle.reuseIdentifier(), "Other");
    // ASSERT, not EXPECT, because the next two lines dereference the detail label.
    ASSERT_NE(subtitle.detailTextLabel(), nullptr);
    EXPECT_TRUE(subtitle.detailTextLabel()->isDim());
    EXPECT_EQ(subtitle.detailTextLabel()->superview(), subtitle.contentView().get());
}

TEST_F(TableCellTest, SubtitleRowsShowTheTitleAndADimDetailLineBelow) {
    auto cell = makeCell(UITableViewCellStyleSubtitle, 30, 2);
    cell->textLabel()->setText("1. Milk");
    cell->detailTextLabel()->setText("2 × 1.20 = 2.40");
    Canvas canvas = render(*cell);
    EXPECT_EQ(canvas.rowText(0), " 1. Milk");
    EXPECT_EQ(canvas.rowText(1), " 2 × 1.20 = 2.40");
    // canvas.at takes the column first, then the line: (1, 1) is the detail's first glyph and (1,
    // 0) is the title's.
    EXPECT_TRUE(canvas.at(1, 1).style.dim);
    EXPECT_FALSE(canvas.at(1, 0).style.dim);
    // A checked row is done: its title fades as well, and the checkmark stands at the right.
    cell->setAccessoryType(UITableViewCellAccessoryCheckmark);
    canvas = render(*cell);
    // Worked on 30 columns: the title fills columns 1–7 and column 8 is blank. Dots run over
    // columns 9–26, column 27 is blank and the mark stands at 28 (width − 2). The last column, 29,
    // stays empty.
    EXPECT_EQ(canvas.rowText(0), " 1. Milk ·················· ✓");
    EXPECT_EQ(canvas.rowText(1), " 2 × 1.20 = 2.40");
    EXPECT_TRUE(canvas.at(1, 1).style.dim);
    EXPECT_TRUE(canvas.at(1, 0).style.dim);
    EXPECT_EQ(canvas.at(28, 0).glyph, "✓");
    EXPECT_FALSE(canvas.at(28, 0).style.dim);
    // Dim follows the accessory at each render: clearing the checkmark brings the title back
    // undimmed.
    cell->setAccessoryType(UITableViewCellAccessoryNone);
    EXPECT_FALSE(render(*cell).at(1, 0).style.dim);
}

// Dots lead from a bought row's text to its checkmark, so that the mark reads with its row at any
// width and without dim; a row not bought, or whose text comes close to the mark, has none.
TEST_F(TableCellTest, DotsLeadFromABoughtRowsTextToItsCheckmark) {
    struct Case {
        int width;
        bool ascii;
        const char* line;
    };
    // The mark always stands at width − 2 and the dots start at column 9. At 24 columns they fill
    // 9–20, which is twelve dots. At 15 they fill 9–11. At 14 only columns 9–10 are free, so the
    // dots are left out. In ASCII mode the dot becomes '.' and the mark becomes 'x'.
    const Case cases[] = {
        {24, false, " 1. Milk ············ ✓"},
        {24, true, " 1. Milk ............ x"},
        {15, false, " 1. Milk ··· ✓"},
        {14, false, " 1. Milk    ✓"},  // two dots would only crowd the mark
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The setting is turned back off at the end of each pass, so the next case and the later
        // tests start without it. A failed EXPECT does not stop the pass, so the reset still runs.
        UISetASCIIOnly(c.ascii);
        auto cell = makeCell(UITableViewCellStyleSubtitle, c.width, 2);
        cell->textLabel()->setText("1. Milk");
        cell->detailTextLabel()->setText("2 x 1.50");
        cell->setAccessoryType(UITableViewCellAccessoryCheckmark);
        Canvas canvas = render(*cell);
        EXPECT_EQ(canvas.rowText(0), c.line);
        EXPECT_EQ(canvas.rowText(1), " 2 x 1.50") << "the detail line has no dots";
        // The dots fade as a bought row's text does; the mark itself does not.
        EXPECT_EQ(canvas.at(9, 0).style.dim, canvas.at(9, 0).glyph != " ");
        // width − 2 is the mark's column in every case, and the mark is never dim.
        EXPECT_FALSE(canvas.at(c.width - 2, 0).style.dim);
        cell->setAccessoryType(UITableViewCellAccessoryNone);
        EXPECT_EQ(render(*cell).rowText(0), " 1. Milk") << "not bought: no dots";
        UISetASCIIOnly(false);
    }
}

// On 16 columns the text without an accessory may reach column 14. With the checkmark at 14 it
// stops at 12, so "Strawberrie" plus "…" fits and no dots are drawn.
TEST_F(TableCellTest, NamesWiderThanTheRowEndWithAnEllipsis) {
    struct Case {
        UITableViewCellAccessoryType accessory;
        const char* line;
    };
    for (Case c : {Case{UITableViewCellAccessoryNone, " Strawberries,…"},
                   Case{UITableViewCellAccessoryCheckmark, " Strawberrie… ✓"}}) {
        auto cell = makeCell(UITableViewCellStyleDefault, 16, 1);
        cell->textLabel()->setText("Strawberries, frozen");
        cell->setAccessoryType(c.accessory);
        EXPECT_EQ(render(*cell).rowText(0), c.line);
    }
    // Wide characters take their true width and are never cut in half.
    auto cell = makeCell(UITableViewCellStyleDefault, 10, 1);
    cell->textLabel()->setText("寿司寿司寿司");
    EXPECT_EQ(render(*cell).rowText(0), " 寿司寿…");
}

TEST_F(TableCellTest, AnAccessoryViewTakesTheWidthLeftByTheLabel) {
    // The rule the frames show: the content view is two columns wider than the label text, capped
    // at half the row. The accessory view runs from there to the last column but one, and its own
    // 5×1 frame is ignored.
    auto cell = makeCell(UITableViewCellStyleDefault, 30, 1);
    cell->textLabel()->setText("Name:");
    auto field = std::make_shared<UIView>(CGRectMake(0, 0, 5, 1));
    cell->setAccessoryView(field);
    // The accessory view becomes a subview of the cell itself, not of the contentView.
    EXPECT_EQ(field->superview(), cell.get());
    // "Name:" has five characters, so the content view is 7 wide and the field starts at 7. It is
    // 22 wide, ending before column 29.
    EXPECT_EQ(field->frame(), CGRectMake(7, 0, 22, 1));
    EXPECT_EQ(cell->contentView()->frame(), CGRectMake(0, 0, 7, 1));
    // A longer label takes more, up to half the row.
    cell->textLabel()->setText("Quantity:");
    // The text change alone is not read back until layoutSubviews runs, so the test lays out again
    // before each check.
    cell->layoutSubviews();
    // "Quantity:" has nine characters, so the content view is 11 wide and the field is 30 − 1 − 11
    // = 18 wide.
    EXPECT_EQ(field->frame(), CGRectMake(11, 0, 18, 1));
    cell->textLabel()->setText("A label much longer than half of the row");
    cell->layoutSubviews();
    // The long label would need more than half the row, so the content view stops at 15 and the
    // field gets 14.
    EXPECT_EQ(field->frame(), CGRectMake(15, 0, 14, 1));
    // Taken away: the view leaves the cell.
    cell->setAccessoryView(nullptr);
    EXPECT_EQ(field->superview(), nullptr);
}

// Replacing or clearing a cell's accessory view detaches the old view only while that cell is
// still its superview. A view already taken over by another cell stays with that cell.
TEST_F(TableCellTest, AnAccessoryViewHandedToAnotherCellStaysThere) {
    // The item form gives the same field to whichever cell shows its row.
    auto first = makeCell(UITableViewCellStyleDefault, 30, 1);
    auto second = makeCell(UITableViewCellStyleDefault, 30, 1);
    auto field = std::make_shared<UIView>();
    auto other = std::make_shared<UIView>();
    first->setAccessoryView(field);
    second->setAccessoryView(field);
    EXPECT_EQ(field->superview(), second.get());
    first->setAccessoryView(other);
    EXPECT_EQ(field->superview(), second.get());
    EXPECT_EQ(other->superview(), first.get());
    first->setAccessoryView(nullptr);
    EXPECT_EQ(field->superview(), second.get());
}

// One cell is reused for every case, so each case sets all four flags again. Every point is tried
// on both lines, since each part spans the whole row height.
TEST_F(TableCellTest, ATouchFindsThePartOfTheRowItLandsOn) {
    auto cell = makeCell(UITableViewCellStyleDefault, 20, 2);
    struct Case {
        bool editing, deleteControl, reorderControl, deleteButton;
        int x;
        UITableViewCellPart part;
    };
    using P = UITableViewCellPart;
    // On 20 columns the delete control takes columns 0–1 and the reorder control takes 17–19. The
    // Delete button takes 12–19, so it covers the reorder control. The Delete button shows even
    // outside editing mode, and with the delete control off, column 0 belongs to the content.
    const Case cases[] = {
        {false, true, true, false, 0, P::content},  // controls show only in editing mode
        {false, true, true, false, 19, P::content},
        {true, true, true, false, 0, P::deleteControl},
        {true, true, true, false, 1, P::deleteControl},
        {true, true, true, false, 2, P::content},
        {true, true, true, false, 17, P::reorderControl},
        {true, true, true, false, 19, P::reorderControl},
        {true, true, true, false, 16, P::content},
        {true, true, true, true, 12, P::deleteButton},  // the button covers the reorder control
        {true, true, true, true, 19, P::deleteButton},
        {true, true, true, true, 11, P::content},
        {false, false, false, true, 13, P::deleteButton},
        {true, false, true, false, 0, P::content},
    };
    for (const Case& c : cases) {
        cell->setEditing(c.editing);
        cell->setShowsDeleteControl(c.deleteControl);
        cell->setShowsReorderControl(c.reorderControl);
        cell->setShowsDeleteButton(c.deleteButton);
        for (double y : {0.0, 1.0}) {
            EXPECT_EQ(cell->partAtPoint(CGPointMake(c.x, y)), c.part)
                << "x " << c.x << " editing " << c.editing << " button " << c.deleteButton;
        }
    }
}

// On 20 columns the Delete button fills columns 12–19, with "Delete" at 13–18. The checkmark moves
// left to column 10, so only three dots fit between the text and the mark.
TEST_F(TableCellTest, TheDeleteButtonIsRedOverTheWholeRowHeight) {
    auto cell = makeCell(UITableViewCellStyleSubtitle, 20, 2);
    cell->textLabel()->setText("Milk");
    cell->setAccessoryType(UITableViewCellAccessoryCheckmark);
    cell->setShowsDeleteButton(true);
    Canvas canvas = render(*cell);
    EXPECT_EQ(canvas.rowText(0), " Milk ··· ✓  Delete");
    for (int y : {0, 1}) {
        for (int x = 12; x < 20; ++x) {
            // ASSERT because the next line dereferences the optional background.
            ASSERT_TRUE(canvas.at(x, y).style.background.has_value()) << x << "," << y;
            // Only the red channel is checked: above one half counts as red.
            EXPECT_GT(canvas.at(x, y).style.background->r, 0.5f);
        }
    }
    EXPECT_TRUE(canvas.at(13, 0).style.bold);
}

// Blue and Gray selection both tint the row and None does not. Columns 0, 1 and 9 cover the blank
// edges as well as the text, so the tint spans the whole width.
TEST_F(TableCellTest, SelectionTintsTheRowByItsStyle) {
    struct Case {
        UITableViewCellSelectionStyle style;
        bool tinted;
    };
    for (Case c : {Case{UITableViewCellSelectionStyleBlue, true},
                   Case{UITableViewCellSelectionStyleGray, true},
                   Case{UITableViewCellSelectionStyleNone, false}}) {
        auto cell = makeCell(UITableViewCellStyleDefault, 10, 1);
        cell->textLabel()->setText("Tea");
        cell->setSelectionStyle(c.style);
        cell->setSelected(true);
        Canvas canvas = render(*cell);
        EXPECT_EQ(canvas.rowText(0), " Tea");
        for (int x : {0, 1, 9}) {
            EXPECT_EQ(canvas.at(x, 0).style.background.has_value(), c.tinted) << c.style;
        }
        cell->setSelected(false);
        // Deselecting must remove the tint again at the next render.
        EXPECT_FALSE(render(*cell).at(1, 0).style.background.has_value());
    }
}

TEST_F(TableCellTest, DetailBesideTheTitleInTheValueStyles) {
    auto cell = makeCell(UITableViewCellStyleValue1, 20, 1);
    cell->textLabel()->setText("Total");
    cell->detailTextLabel()->setText("12.40");
    // The detail is right-aligned to end at column 18, one column short of the edge as the
    // checkmark is. The eight blanks between columns 6 and 13 are left without dots.
    EXPECT_EQ(render(*cell).rowText(0), " Total        12.40");
}

}  // namespace
