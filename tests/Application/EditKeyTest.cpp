// Keys beside the described ones: F4 opens the highlighted product exactly as a tap in editing
// mode does, without editing mode; Esc leaves editing mode unless a Delete button or a carried
// row takes it; a key that a field's keyboard lacks says so on the message line; a maker's page
// that cannot be opened says so with its address.

#include <chrono>
#include <thread>

#include "tests/Application/AppTestSupport.h"

namespace apptest {
namespace {

class EditKeyTest : public AppTest {
  protected:
    std::string bottomLine() {
        std::string text = driver().screenText();
        return text.substr(text.rfind('\n') + 1);
    }
    bool hintShown(const std::string& keys, const std::string& what) {
        std::vector<UIKeyHint> hints = UIWindow::keyWindow()->keyHints();
        return std::find(hints.begin(), hints.end(), UIKeyHint{keys, what}) != hints.end();
    }
    std::string folder() {
        std::string log = browserLogPath();
        return log.substr(0, log.rfind('/'));
    }
};

// What an edit opened and what its Save stored, however it was opened.
struct EditRoad {
    int32_t editID = 0;
    std::vector<std::string> fields;
    bool formOnTop = false;
    bool nameFocused = false;
    std::string stored;
    bool editingAfter = false;
    std::optional<NSIndexPath> highlightedAfter;
    bool operator==(const EditRoad&) const = default;
};

std::ostream& operator<<(std::ostream& out, const EditRoad& r) {
    out << "{editID " << r.editID << ", fields";
    for (const auto& f : r.fields) {
        out << " [" << f << "]";
    }
    return out << ", form " << r.formOnTop << ", focus " << r.nameFocused << ", stored ["
               << r.stored << "], editing " << r.editingAfter << "}";
}

TEST_F(EditKeyTest, F4GoesTheWayOfATapInEditingModeAndLeavesTheModeAlone) {
    const std::string list = " \t1\t1.00\tA\nbought\t4\t2.50\tB\n \t3\t3.00\tC";
    auto road = [&](bool byKey) {
        seedStore(list);
        restart();
        if (byKey) {
            highlightRow(1);
            press("F4");
        } else {
            press("e");
            driver().tapRow(1);
            driver().advance(0.5);
        }
        EditRoad r;
        r.editID = start().editID();
        r.fields = {form().nameField()->text(), form().priceField()->text(),
                    form().qtyField()->text()};
        r.formOnTop = topController() == &form();
        r.nameFocused = form().nameField()->isFirstResponder();
        driver().type("utter");
        press("Ctrl-S");
        r.stored = stored().value_or("<none>");
        r.editingAfter = start().table()->isEditing();
        r.highlightedAfter = start().table()->highlightedRow();
        if (!byKey) {
            EXPECT_TRUE(r.editingAfter) << "a tap in editing mode leaves the mode on";
            r.editingAfter = false;  // the key never turned it on
        }
        return r;
    };
    launch();
    const EditRoad tapped = road(false);
    const EditRoad keyed = road(true);
    EXPECT_EQ(keyed, tapped);
    EXPECT_EQ(keyed.editID, 1);
    EXPECT_EQ(keyed.fields, (std::vector<std::string>{"B", "2.50", "4"}));
    EXPECT_EQ(keyed.stored, " \t1\t1.00\tA\n \t4\t2.50\tButter\n \t3\t3.00\tC");
    EXPECT_EQ(keyed.highlightedAfter, NSIndexPath(1, 0));
}

TEST_F(EditKeyTest, F4IsOnTheBottomLineAndInTheHelpOnlyWithAProduct) {
    launch();
    EXPECT_FALSE(hintShown("F4", "edit product"));
    press("F4");
    EXPECT_EQ(topController(), &start()) << "nothing to edit in an empty list";
    seedStore(kThreeEntries);
    restart();
    driver().key("Home");
    EXPECT_TRUE(hintShown("F4", "edit product"));
    press("F1");
    EXPECT_TRUE(shows("F4")) << screen();
    EXPECT_TRUE(shows("edit product")) << screen();
}

TEST_F(EditKeyTest, EscLeavesEditingModeUnlessADeleteButtonOrACarriedRowTakesIt) {
    seedStore(kThreeEntries);
    launch();
    press("e");
    ASSERT_TRUE(start().table()->isEditing());
    EXPECT_TRUE(hintShown("Esc", "Done"));

    // A Delete button shown: Esc hides it and the mode stays.
    driver().key("Home");
    press("d");
    ASSERT_TRUE(start().table()->rowShowingDeleteButton());
    EXPECT_FALSE(hintShown("Esc", "Done"));
    press("Escape");
    EXPECT_FALSE(start().table()->rowShowingDeleteButton());
    EXPECT_TRUE(start().table()->isEditing());

    // A row carried: Esc puts it back without a move and the mode stays.
    press("m");
    ASSERT_TRUE(start().table()->reorderingRow());
    press("Down");
    press("Escape");
    EXPECT_FALSE(start().table()->reorderingRow());
    EXPECT_TRUE(start().table()->isEditing());
    EXPECT_EQ(stored(), kThreeEntries);

    // Otherwise Esc is Done.
    press("Escape");
    EXPECT_FALSE(start().table()->isEditing());
    EXPECT_EQ(start().navigationItem().leftBarButtonItem(), start().editButton());
    EXPECT_FALSE(hintShown("Esc", "Done"));
    // And outside editing mode it does nothing.
    const std::string before = screen();
    press("Escape");
    EXPECT_FALSE(start().table()->isEditing());
    EXPECT_EQ(screen(), before);
}

struct RefusedCase {
    const char* name;
    bool quantity;  // else the price field
    const char* typed;
    const char* text;  // the field afterwards
    const char* message;
    const char* then = "1";  // a key the field takes next
};

class RefusedKeys : public EditKeyTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedKeys, SayWhyOnTheMessageLine) {
    launch();
    press("a");
    UITextField& field = GetParam().quantity ? *form().qtyField() : *form().priceField();
    driver().tap(field);
    driver().type(GetParam().typed);
    EXPECT_EQ(field.text(), GetParam().text);
    EXPECT_EQ(bottomLine(), GetParam().message);
    // The next key that the field takes also takes the message away.
    driver().key(GetParam().then);
    EXPECT_EQ(bottomLine().find(GetParam().message), std::string::npos) << bottomLine();
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedKeys,
                         ::testing::Values(RefusedCase{"LetterInQuantity", true, "2x", "2",
                                                       "Quantity takes whole numbers"},
                                           RefusedCase{"PointInQuantity", true, "2.", "2",
                                                       "Quantity takes whole numbers"},
                                           RefusedCase{"LetterInPrice", false, "2a", "2",
                                                       "Price takes digits, a point and a minus"},
                                           RefusedCase{"LetterAfterMinus", false, "-x", "-",
                                                       "Price takes digits, a point and a minus"}),
                         [](const auto& info) { return info.param.name; });

TEST_F(EditKeyTest, ThePriceRuleStillRefusesSilently) {
    launch();
    press("a");
    driver().tap(*form().priceField());
    const std::string keys = bottomLine();
    driver().type("1.234");
    EXPECT_EQ(form().priceField()->text(), "1.23");
    EXPECT_EQ(bottomLine(), keys);
    driver().paste("9");
    EXPECT_EQ(form().priceField()->text(), "1.23");
    EXPECT_EQ(bottomLine(), keys);
}

TEST_F(EditKeyTest, AMakersPageThatCannotBeOpenedShowsItsAddress) {
    seedStore(kThreeEntries);
    writeFile(folder() + "/bin/xdg-open", "#!/bin/sh\nexit 3\n", 0700);
    launch();
    const std::string expected = "Could not open " + std::string(Start::kMakerAddress);
    driver().key("o");
    // The browser is a real process: wait for it in real time, letting the run loop reap it.
    for (int i = 0; i < 500 && bottomLine() != expected; ++i) {
        driver().advance(0.0);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(bottomLine(), expected);
    EXPECT_EQ(stored(), kThreeEntries);
    driver().advance(UIApplication::kCouldNotOpenSeconds + 0.1);
    EXPECT_NE(bottomLine(), expected);
}

TEST_F(EditKeyTest, NoBrowserAtAllShowsTheAddressAtOnce) {
    seedStore(kThreeEntries);
    ::unlink((folder() + "/bin/xdg-open").c_str());
    ScopedEnvironment path("PATH", folder() + "/bin");
    launch();
    driver().key("o");
    EXPECT_EQ(bottomLine(), "Could not open " + std::string(Start::kMakerAddress));
}

}  // namespace
}  // namespace apptest
