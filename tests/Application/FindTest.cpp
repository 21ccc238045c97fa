// `/` finds a product by a piece of its name on the bottom line; n and N go on to the next and
// previous one, round the ends of the list; a paste on the list screen adds one product a line.

#include "Classes/ListPrintout.h"
#include "ListData/ListStore.h"
#include "ListData/PastedList.h"
#include "tests/Application/AppTestSupport.h"

namespace apptest {
namespace {

// Rows 1 and 3 hold "milk".
const std::string kShop =
    " \t1\t2.25\tBread\n \t2\t1.50\tMilk\n \t12\t0.30\tEggs\n \t1\t1.90\tOat milk\n \t1\t3.00\tTea";

class FindTest : public AppTest {
  protected:
    std::string bottomLine() {
        std::string text = screen();
        return text.substr(text.rfind('\n') + 1);
    }
    std::optional<int> highlighted() {
        std::optional<NSIndexPath> row = start().table()->highlightedRow();
        if (!row) {
            return std::nullopt;
        }
        return row->row();
    }
    void search(const std::string& text) {
        driver().key("/");
        driver().type(text);
    }
};

TEST_F(FindTest, TypingMovesTheHighlightToTheFirstMatchAndSaysWhenNoneMatches) {
    seedStore(kShop);
    launch();
    highlightRow(4);
    driver().key("/");
    EXPECT_EQ(bottomLine().substr(0, 1), "/");
    driver().type("MIL");
    EXPECT_EQ(highlighted(), 1);
    EXPECT_EQ(bottomLine().substr(0, 4), "/MIL") << bottomLine();
    driver().type("x");
    EXPECT_NE(bottomLine().find("No product matches"), std::string::npos) << bottomLine();
    EXPECT_EQ(highlighted(), 1);  // where the last match left it
    driver().key("Backspace");
    EXPECT_EQ(bottomLine().find("No product matches"), std::string::npos) << bottomLine();
    driver().key("Enter");
    EXPECT_FALSE(UIWindow::keyWindow()->isPrompting());
    EXPECT_EQ(highlighted(), 1);
    EXPECT_EQ(start().lastSearch(), "MIL");
    EXPECT_EQ(stored(), kShop);
}

TEST_F(FindTest, NextAndPreviousGoRoundTheEnds) {
    seedStore(kShop);
    launch();
    search("milk");
    driver().key("Escape");
    ASSERT_EQ(highlighted(), 1);
    driver().key("n");
    EXPECT_EQ(highlighted(), 3);
    EXPECT_EQ(start().lastMessage(), "");
    driver().key("n");
    EXPECT_EQ(highlighted(), 1);
    EXPECT_EQ(start().lastMessage(), "Search went on from the top");
    driver().key("N");
    EXPECT_EQ(highlighted(), 3);
    EXPECT_EQ(start().lastMessage(), "Search went on from the bottom");
    driver().key("N");
    EXPECT_EQ(highlighted(), 1);
    // A list that no longer holds a match says so.
    driver().key("/");
    driver().type("coffee");
    driver().key("Enter");
    driver().key("n");
    EXPECT_EQ(start().lastMessage(), "No product matches");
    EXPECT_EQ(highlighted(), 1);
}

// While the search is open, letters are its text, not the list's keys; another key ends it and
// does what it does.
TEST_F(FindTest, TheSearchTakesTheListsLettersUntilItEnds) {
    seedStore(kShop);
    launch();
    search("adq?e");
    EXPECT_TRUE(driver().isRunning());
    EXPECT_EQ(topController(), &start());
    EXPECT_FALSE(start().table()->isEditing());
    EXPECT_FALSE(UIWindow::keyWindow()->isShowingHelp());
    EXPECT_EQ(UIWindow::keyWindow()->promptText(), "adq?e");
    // Backspace on an empty search ends it.
    for (int i = 0; i < 6; ++i) {
        driver().key("Backspace");
    }
    EXPECT_FALSE(UIWindow::keyWindow()->isPrompting());

    search("eggs");
    ASSERT_EQ(highlighted(), 2);
    driver().key("Down");
    EXPECT_FALSE(UIWindow::keyWindow()->isPrompting());
    EXPECT_EQ(highlighted(), 3);
    // A paste while it is open is typed into it.
    driver().key("/");
    driver().paste("oat\nmilk");
    EXPECT_EQ(UIWindow::keyWindow()->promptText(), "oat milk");
    EXPECT_EQ(highlighted(), 3);
    EXPECT_EQ(stored(), kShop);
}

TEST_F(FindTest, AnEmptyListMatchesNothing) {
    launch();
    search("milk");
    EXPECT_NE(bottomLine().find("No product matches"), std::string::npos) << bottomLine();
}

// --- A pasted list ----------------------------------------------------------------------------

TEST_F(FindTest, APastedListIsOneChangeAndOneUndoStep) {
    seedStore(kThreeEntries);
    launch();
    driver().paste("Milk\n\n[x] 2 x Eggs 0.30\r\n- [ ] Jam (1 x 2.50 = 2.50)\n");
    const std::string added =
        kThreeEntries + "\n \t0\t0.00\tMilk\nbought\t2\t0.30\tEggs\n \t1\t2.50\tJam";
    EXPECT_EQ(stored(), added);
    EXPECT_EQ(start().lastMessage(), "3 products added — u undoes");
    EXPECT_EQ(highlighted(), 3);  // the first one added
    EXPECT_EQ(start().history().undoCount(), 1u);

    press("u");
    EXPECT_EQ(stored(), kThreeEntries);
    EXPECT_EQ(start().lastMessage(), "Undone: 3 products added");
    press("Ctrl-R");
    EXPECT_EQ(stored(), added);
    // The step survives a restart.
    restart();
    press("u");
    EXPECT_EQ(stored(), kThreeEntries);
}

TEST_F(FindTest, APasteOfOneLineOrOfNothing) {
    launch();
    driver().paste("  Rye bread  ");
    EXPECT_EQ(stored(), " \t0\t0.00\tRye bread");
    EXPECT_EQ(start().lastMessage(), "Rye bread added — u undoes");
    driver().paste("\n \n\t\n");
    EXPECT_EQ(start().lastMessage(), "Nothing added: the paste holds no product");
    EXPECT_EQ(stored(), " \t0\t0.00\tRye bread");
}

TEST_F(FindTest, APasteInAFieldStaysInTheField) {
    seedStore(kThreeEntries);
    launch();
    press("a");
    driver().paste("Milk\nBread");
    EXPECT_EQ(form().nameField()->text(), "Milk Bread");
    press("Escape");
    EXPECT_EQ(stored(), kThreeEntries);
}

// What `--print` writes, pasted back into an empty list, is the list it was written from.
class PrintedListPastedBack : public AppTest,
                              public ::testing::WithParamInterface<ListPrintoutFormat> {};

TEST_P(PrintedListPastedBack, RestoresIt) {
    const std::string list =
        "bought\t2\t1.49\tMilk\n \t1\t-2.50\tCoupon\n \t0\t0.00\t\n \t12\t0.30\t日本茶\n"
        " \t3\t1234.50\tFish & *chips* [big] #1\n \t1\t0.99\tVitamin C 500";
    const std::string printout = listPrintout(productsFromText(list), GetParam());
    EXPECT_EQ(textFromProducts(productsFromPastedText(printout)), list) << printout;

    launch();
    driver().paste(printout);
    EXPECT_EQ(stored(), list) << printout;
}

INSTANTIATE_TEST_SUITE_P(Formats, PrintedListPastedBack,
                         ::testing::Values(ListPrintoutFormat::text, ListPrintoutFormat::markdown),
                         [](const auto& info) {
                             return info.param == ListPrintoutFormat::text ? "Text" : "Markdown";
                         });

}  // namespace
}  // namespace apptest
