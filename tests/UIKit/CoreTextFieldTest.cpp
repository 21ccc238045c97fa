#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "CoreTestSupport.h"
#include "Platform/UIKit/UIText.h"
#include "Platform/UIKit/UITextField.h"

namespace {

// Records what the field offers and answers from a rule the test sets.
struct RecordingDelegate : UITextFieldDelegate {
    struct Edit {
        std::string before;
        NSRange range;
        std::string replacement;
        bool operator==(const Edit&) const = default;
    };
    std::vector<Edit> edits;
    std::vector<std::string> events;
    std::function<bool(const std::string&, const std::string&)> accepts = [](auto&, auto&) {
        return true;
    };
    bool allowBegin = true;

    bool textFieldShouldBeginEditing(UITextField&) override { return allowBegin; }
    void textFieldDidBeginEditing(UITextField& f) override {
        events.push_back("begin:" + f.placeholder());
    }
    void textFieldDidEndEditing(UITextField& f) override {
        events.push_back("end:" + f.placeholder());
    }
    bool textFieldShouldChangeCharactersInRangeReplacementString(UITextField& f, NSRange range,
                                                                 const std::string& r) override {
        edits.push_back({f.text(), range, r});
        return accepts(f.text(), r);
    }
    bool textFieldShouldReturn(UITextField& f) override {
        events.push_back("return:" + f.placeholder());
        return true;
    }
};

std::ostream& operator<<(std::ostream& os, const RecordingDelegate::Edit& e) {
    return os << "{\"" << e.before << "\" " << e.range.location << "+" << e.range.length << " \""
              << e.replacement << "\"}";
}

class TextField : public ToolkitTest {
  protected:
    void SetUp() override {
        ToolkitTest::SetUp();
        field = std::make_shared<UITextField>(CGRectMake(2, 1, 12, 1));
        field->setPlaceholder("name");
        field->setDelegate(&delegate);
        window(30, 6).addSubview(field);
    }
    void type(const std::string& text) {
        for (char c : text) {
            key(std::string(1, c));
        }
    }
    RecordingDelegate delegate;
    std::shared_ptr<UITextField> field;
};

TEST_F(TextField, EachTypedCharacterIsOneEditOfferedAtTheCursor) {
    ASSERT_TRUE(field->becomeFirstResponder());
    type("ab");
    key("Left");
    key("x");
    using E = RecordingDelegate::Edit;
    EXPECT_THAT(delegate.edits, ::testing::ElementsAre(E{"", {0, 0}, "a"}, E{"a", {1, 0}, "b"},
                                                       E{"ab", {1, 0}, "x"}));
    EXPECT_EQ(field->text(), "axb");
    EXPECT_EQ(field->cursor(), 2u);
}

TEST_F(TextField, RefusedEditsLeaveTheTextAndCursorAlone) {
    // The rule of a price field: nothing more once two digits follow the point.
    delegate.accepts = [](const std::string& before, const std::string& replacement) {
        auto point = before.find('.');
        return replacement.empty() || point == std::string::npos || before.size() - point - 1 < 2;
    };
    field->becomeFirstResponder();
    type("2.505");
    EXPECT_EQ(field->text(), "2.50");
    EXPECT_EQ(delegate.edits.size(), 5u);
    key("Backspace");
    EXPECT_EQ(field->text(), "2.5");
    EXPECT_EQ(delegate.edits.back(), (RecordingDelegate::Edit{"2.50", {3, 1}, ""}));
}

TEST_F(TextField, RangesCountUtf16UnitsOfMultiByteText) {
    field->setText("čaj🍎x");              // č: 2 bytes, 1 unit; 🍎: 4 bytes, 2 units
    EXPECT_TRUE(delegate.edits.empty());  // text set in code is never offered
    field->becomeFirstResponder();
    key("Left");
    key("Backspace");  // the apple: two units
    key("Home");
    key("Delete");  // č: one unit
    key("End");
    key("é");
    using E = RecordingDelegate::Edit;
    EXPECT_THAT(delegate.edits,
                ::testing::ElementsAre(E{"čaj🍎x", {3, 2}, ""}, E{"čajx", {0, 1}, ""},
                                       E{"ajx", {3, 0}, "é"}));
    EXPECT_EQ(field->text(), "ajxé");
}

TEST_F(TextField, ACombiningMarkGoesWithItsCharacter) {
    field->setText("e\xCC\x81!");  // e + combining acute, then "!"
    field->becomeFirstResponder();
    key("Left");
    key("Backspace");
    EXPECT_EQ(delegate.edits.back().range, NSMakeRange(0, 2));
    EXPECT_EQ(field->text(), "!");
}

// Backspace, Delete and the arrows take a flag, a joined emoji or a letter with its mark whole.
TEST_F(TextField, EditsAndMovesByCharactersAsSeen) {
    field->setText("Tea 🇯🇵");
    field->becomeFirstResponder();
    key("Backspace");
    EXPECT_EQ(field->text(), "Tea ");
    EXPECT_EQ(delegate.edits.back().range, NSMakeRange(4, 4));  // two indicators, two units each

    field->setText("a👩\u200D👧b");
    key("Home");
    key("Right");
    key("Delete");
    EXPECT_EQ(field->text(), "ab");
    key("End");
    key("Left");
    key("Left");
    EXPECT_EQ(field->cursor(), 0u);

    // The cursor set in code falls back to the start of the character it lands in.
    field->setText("x🇨🇿");
    field->setCursor(field->text().size() - 1);
    EXPECT_EQ(field->cursor(), 1u);
}

TEST_F(TextField, APasteIsOneEditAndLineBreaksBecomeSpaces) {
    field->setText("12");
    field->becomeFirstResponder();
    paste("345");
    ASSERT_EQ(delegate.edits.size(), 1u);
    EXPECT_EQ(delegate.edits[0].range, NSMakeRange(2, 0));
    EXPECT_EQ(delegate.edits[0].replacement, "345");
    paste("a\tb\r\nc\x1b");
    EXPECT_EQ(delegate.edits.back().replacement, "a b c");
    EXPECT_EQ(field->text(), "12345a b c");
}

TEST_F(TextField, EnterAsksShouldReturnAndFocusSendsDidBeginEditing) {
    auto other = std::make_shared<UITextField>(CGRectMake(2, 3, 12, 1));
    other->setPlaceholder("price");
    other->setDelegate(&delegate);
    window().addSubview(other);
    field->becomeFirstResponder();
    key("Enter");
    other->becomeFirstResponder();
    EXPECT_THAT(delegate.events,
                ::testing::ElementsAre("begin:name", "return:name", "end:name", "begin:price"));
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_EQ(window().firstResponder(), other.get());
}

TEST_F(TextField, ADelegateMayRefuseTheFocusAndAFieldOutsideAWindowCannotTakeIt) {
    delegate.allowBegin = false;
    EXPECT_FALSE(field->becomeFirstResponder());
    delegate.allowBegin = true;
    UITextField loose;
    EXPECT_FALSE(loose.becomeFirstResponder());
    EXPECT_TRUE(delegate.events.empty());
}

TEST_F(TextField, KeysGoNowhereWithoutTheFocusAndATapGivesIt) {
    key("a");
    EXPECT_TRUE(delegate.edits.empty());
    tapAt(3, 1);
    EXPECT_TRUE(field->isFirstResponder());
    key("a");
    EXPECT_EQ(field->text(), "a");
}

TEST_F(TextField, ANumberPadTypesDigitsOnly) {
    field->setKeyboardType(UIKeyboardTypeNumberPad);
    field->becomeFirstResponder();
    type("1a.2");
    EXPECT_EQ(field->text(), "12");
    field->setKeyboardType(UIKeyboardTypeDecimalPad);
    type(".5x");
    EXPECT_EQ(field->text(), "12.5");
}

TEST_F(TextField, TheDecimalPadTypesItsPointForACommaTypedOrPasted) {
    field->setKeyboardType(UIKeyboardTypeDecimalPad);
    field->becomeFirstResponder();
    type("2,4");
    paste("9,5,1");
    using E = RecordingDelegate::Edit;
    // The delegate is offered the point, never the comma.
    EXPECT_THAT(delegate.edits,
                ::testing::ElementsAre(E{"", {0, 0}, "2"}, E{"2", {1, 0}, "."},
                                       E{"2.", {2, 0}, "4"}, E{"2.4", {3, 0}, "9.5.1"}));
    EXPECT_EQ(field->text(), "2.49.5.1");
    // Other keyboards leave the comma alone.
    field->setText("");
    field->setKeyboardType(UIKeyboardTypeNumbersAndPunctuation);
    type("2,4");
    paste(",9");
    EXPECT_EQ(field->text(), "2,4,9");
    field->setText("");
    field->setKeyboardType(UIKeyboardTypeNumberPad);
    type("2,4");
    paste(",9");
    EXPECT_EQ(field->text(), "24,9");
}

TEST_F(TextField, ShowsThePlaceholderDimAndTheCursorInReverse) {
    Canvas c = canvas();
    EXPECT_EQ(c.rowText(1), "  name");
    EXPECT_TRUE(c.at(2, 1).style.dim);
    field->becomeFirstResponder();
    field->setText("milk");
    field->setCursor(1);
    c = canvas();
    EXPECT_EQ(c.rowText(1), "  milk");
    EXPECT_FALSE(c.at(2, 1).style.reverse);
    EXPECT_TRUE(c.at(3, 1).style.reverse);
    // A long text scrolls so that the cursor at its end stays in the field.
    field->setText("a very long product name");
    EXPECT_EQ(canvas().rowText(1), "  roduct name");  // and the cursor after it
}

// A focused empty field shows its placeholder with the cursor on the placeholder's first
// character, which stays that character (it once became "…" for any placeholder of two or more).
TEST_F(TextField, AFocusedEmptyFieldShowsThePlaceholdersFirstCharacterUnderTheCursor) {
    struct Case {
        const char* placeholder;
        const char* row;          // the screen's row with the field at column 2
        const char* underCursor;  // the glyph in the cursor's cell
    };
    for (const Case& c :
         {Case{"what to buy", "  what to buy", "w"},
          Case{"a very long product name", "  a very long\u2026", "a"},
          Case{"e\u0301t\u00e9", "  e\u0301t\u00e9", "e\u0301"},
          Case{"\u65e5\u672c", "  \u65e5\u672c", "\u65e5"}, Case{"x", "  x", "x"}}) {
        SCOPED_TRACE(c.placeholder);
        field->setPlaceholder(c.placeholder);
        ASSERT_TRUE(field->becomeFirstResponder());
        Canvas drawn = canvas();
        EXPECT_EQ(drawn.rowText(1), c.row);
        EXPECT_EQ(drawn.at(2, 1).glyph, c.underCursor);
        EXPECT_TRUE(drawn.at(2, 1).style.reverse);
        EXPECT_TRUE(drawn.at(2, 1).style.dim);
        // Only the cursor's cells are reversed: the rest of the placeholder is not.
        EXPECT_FALSE(drawn.at(2 + UITextWidth(c.underCursor), 1).style.reverse);
    }
}

TEST_F(TextField, AFieldThatLeavesTheWindowGivesUpTheFocus) {
    field->becomeFirstResponder();
    field->removeFromSuperview();
    EXPECT_EQ(window().firstResponder(), nullptr);
    EXPECT_THAT(delegate.events, ::testing::ElementsAre("begin:name", "end:name"));
}

}  // namespace
