// A second deletion or move inside the half second before the first one's delayed reload: each
// is stored at once, the screen shows the stored order after each, and once the reloads have come
// the running numbers are right.

#include <regex>
#include <string>
#include <vector>

#include "tests/Application/AppTestSupport.h"

namespace apptest {
namespace {

const std::string kFourEntries = " \t1\t1.00\tA\n \t2\t2.00\tB\n \t3\t3.00\tC\n \t4\t4.00\tD";

struct Step {
    bool remove;  // a deletion, or else a move
    int from;
    int to;  // for a move
    std::string storedAfter;
    std::vector<std::string> namesAfter;  // shown, top to bottom, before any renumbering
    std::string costAfter;
};

struct ReloadWindowCase {
    const char* name;
    Step first;
    Step second;
    std::vector<std::string> titlesAtLast;
};

class ReloadWindowTest : public AppTest, public ::testing::WithParamInterface<ReloadWindowCase> {
  protected:
    void take(const Step& step) {
        highlightRow(step.from);
        if (step.remove) {
            driver().key("d");
            driver().key("d");
            return;
        }
        driver().key("m");
        for (int i = step.from; i != step.to; i += step.to > step.from ? 1 : -1) {
            driver().key(step.to > step.from ? "Down" : "Up");
        }
        driver().key("Enter");
    }

    // The names shown, without their numbers; anything else on a row's line (such as a leaving
    // row's reorder control drawn over it) makes a name that does not match.
    std::vector<std::string> shownNames() {
        static const std::regex numbered(R"(^\d+\. )");
        std::vector<std::string> names;
        for (const std::string& title : titlesOf(shownRows())) {
            names.push_back(std::regex_replace(title, numbered, ""));
        }
        return names;
    }

    void expectAfter(const Step& step, const char* which) {
        EXPECT_EQ(stored(), step.storedAfter) << which << " change, stored at once";
        driver().advance(0.15);  // a deleted row has mostly slid out; no reload has come yet
        EXPECT_EQ(shownNames(), step.namesAfter) << which << " change\n" << screen();
        EXPECT_EQ(shownFigure("Overall cost:"), step.costAfter) << which << " change";
    }
};

TEST_P(ReloadWindowTest, BothChangesAreStoredAndShownAndRenumberedOnce) {
    const ReloadWindowCase& c = GetParam();
    seedStore(kFourEntries);
    launch();
    press("e");

    take(c.first);
    expectAfter(c.first, "the first");
    driver().advance(0.05);  // 0.2 s after the first change: its reload is still to come
    take(c.second);
    expectAfter(c.second, "the second");

    driver().advance(1.0);
    EXPECT_EQ(titlesOf(shownRows()), c.titlesAtLast) << screen();
    EXPECT_EQ(stored(), c.second.storedAfter);
    EXPECT_FALSE(shows("Delete")) << screen();
    EXPECT_TRUE(start().table()->isEditing());
    press("e");
    expectRestartShowsTheSame();
}

INSTANTIATE_TEST_SUITE_P(
    FourEntries, ReloadWindowTest,
    ::testing::Values(
        ReloadWindowCase{
            "DeleteThenDelete",
            {true, 0, 0, " \t2\t2.00\tB\n \t3\t3.00\tC\n \t4\t4.00\tD", {"B", "C", "D"}, "29.00"},
            {true, 0, 0, " \t3\t3.00\tC\n \t4\t4.00\tD", {"C", "D"}, "25.00"},
            {"1. C", "2. D"}},
        ReloadWindowCase{"MoveThenMove",
                         {false,
                          3,
                          0,
                          " \t4\t4.00\tD\n \t1\t1.00\tA\n \t2\t2.00\tB\n \t3\t3.00\tC",
                          {"D", "A", "B", "C"},
                          "30.00"},
                         {false,
                          1,
                          3,
                          " \t4\t4.00\tD\n \t2\t2.00\tB\n \t3\t3.00\tC\n \t1\t1.00\tA",
                          {"D", "B", "C", "A"},
                          "30.00"},
                         {"1. D", "2. B", "3. C", "4. A"}},
        ReloadWindowCase{
            "DeleteThenMove",
            {true, 1, 0, " \t1\t1.00\tA\n \t3\t3.00\tC\n \t4\t4.00\tD", {"A", "C", "D"}, "26.00"},
            {false, 2, 0, " \t4\t4.00\tD\n \t1\t1.00\tA\n \t3\t3.00\tC", {"D", "A", "C"}, "26.00"},
            {"1. D", "2. A", "3. C"}},
        ReloadWindowCase{
            "MoveThenDelete",
            {false,
             0,
             2,
             " \t2\t2.00\tB\n \t3\t3.00\tC\n \t1\t1.00\tA\n \t4\t4.00\tD",
             {"B", "C", "A", "D"},
             "30.00"},
            {true, 3, 0, " \t2\t2.00\tB\n \t3\t3.00\tC\n \t1\t1.00\tA", {"B", "C", "A"}, "14.00"},
            {"1. B", "2. C", "3. A"}}),
    [](const ::testing::TestParamInfo<ReloadWindowCase>& info) { return info.param.name; });

}  // namespace
}  // namespace apptest
