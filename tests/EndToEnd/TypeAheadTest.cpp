// Typing ahead at a real terminal: "a" and a whole entry sent at once, without waiting for the
// form to slide in or for its name field to take the focus, arrive whole and in order; keys sent
// right after Save act on the list once it is back; the toolbar's keys wait for the toolbar.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EndToEndSupport.h"

namespace e2e {
namespace {

constexpr double kWait = 15.0;

struct Size {
    int width;
    int height;
};

class TypeAhead : public ::testing::TestWithParam<Size> {
  protected:
    void SetUp() override {
        if (!TmuxSession::available()) {
            GTEST_SKIP() << "tmux is not installed";
        }
    }
    Home home;
};

TEST_P(TypeAhead, AnEntryTypedWithoutAPauseArrivesWhole) {
    Home::Launch how;
    how.width = GetParam().width;
    how.height = GetParam().height;
    auto session = home.launch(how);
    std::string screen;
    ASSERT_TRUE(session->waitFor("Your shopping list is empty.", kWait, &screen)) << screen;

    // One tmux command: the keys reach the terminal back to back.
    session->sendKeys({"a", "Milk and bread", "Tab", "2,49", "Tab", "3", "C-s"});
    const std::vector<Entry> one = {{false, 3, "2.49", "Milk and bread"}};
    ASSERT_TRUE(waitForEntries(*session, one, kWait, &screen)) << screen;
    EXPECT_EQ(home.storedList().value_or("<no store>"), " \t3\t2.49\tMilk and bread");

    // A second one, and a tick of the first row sent right behind its Save.
    session->sendKeys({"a", "Tea", "Tab", "1.5", "Tab", "2", "C-s", "Home", "Enter"});
    const std::vector<Entry> two = {{true, 3, "2.49", "Milk and bread"}, {false, 2, "1.50", "Tea"}};
    ASSERT_TRUE(waitForEntries(*session, two, kWait, &screen)) << screen;
    EXPECT_EQ(home.storedList().value_or("<no store>"), storedText(two));

    // Name, Enter, price, the toolbar's ".99" key, Tab, quantity, Ctrl-S: F3 waits for the
    // toolbar that the Enter into the price field brings.
    session->sendKeys({"a", "Coffee", "Enter", "8", "F3", "Tab", "2", "C-s"});
    const std::vector<Entry> three = {two[0], two[1], {false, 2, "8.99", "Coffee"}};
    // Three products do not all fit at 40x12, so the store is what is compared whole, and the
    // screen must show the new one.
    ASSERT_TRUE(session->waitUntil(
        [&](const std::string& shown) {
            return home.storedList() == storedText(three) &&
                   shown.find("Coffee") != std::string::npos;
        },
        kWait, &screen))
        << screen << "\nstored: " << home.storedList().value_or("<no store>");
}

INSTANTIATE_TEST_SUITE_P(Sizes, TypeAhead, ::testing::Values(Size{40, 12}, Size{200, 60}),
                         [](const auto& info) {
                             return std::to_string(info.param.width) + "x" +
                                    std::to_string(info.param.height);
                         });

}  // namespace
}  // namespace e2e
