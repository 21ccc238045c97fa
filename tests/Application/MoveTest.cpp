// Moving a row in editing mode: stored at once in the new order, renumbered half a second later.

#include "tests/Application/AppTestSupport.h"

namespace apptest {
namespace {

// One move on the three seeded rows: from and to are row indices, storedAfter is the store text
// right after Enter, and the two title lists are the rows as shown before and after the delayed
// reload.
struct MoveCase {
    int from;
    int to;
    std::string storedAfter;
    std::vector<std::string> titlesAtOnce;  // the rows keep their numbers
    std::vector<std::string> titlesLater;   // renumbered by the delayed reload
};

class MoveTest : public AppTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(MoveTest, IsStoredAtOnceAndRenumberedLater) {
    const MoveCase& move = GetParam();
    seedStore(kThreeEntries);
    launch();
    press("e");
    highlightRow(move.from);
    driver().key("m");
    const std::string carry = move.to > move.from ? "Down" : "Up";
    // One carry key per row crossed: from 0 to 2 presses Down twice, and from 2 to 0 presses Up
    // twice.
    for (int i = 0; i < std::abs(move.to - move.from); ++i) {
        driver().key(carry);
    }
    driver().key("Enter");

    // Checked before any time passes, so the new order must already be written when Enter returns.
    EXPECT_EQ(stored(), move.storedAfter);
    // At 0.45 s the half-second reload is still due; the next 0.1 s brings the total to 0.55 s,
    // past it.
    driver().advance(0.45);
    EXPECT_EQ(titlesOf(shownRows()), move.titlesAtOnce);
    driver().advance(0.1);
    EXPECT_EQ(titlesOf(shownRows()), move.titlesLater);
    EXPECT_TRUE(start().table()->isEditing());

    // Leaves editing mode before the restart compares screens.
    press("e");
    expectRestartShowsTheSame();
}

INSTANTIATE_TEST_SUITE_P(ThreeEntries, MoveTest,
                         ::testing::Values(MoveCase{0,
                                                    2,
                                                    " \t2\t2.00\tB\n \t3\t3.00\tC\n \t1\t1.00\tA",
                                                    {"2. B", "3. C", "1. A"},
                                                    {"1. B", "2. C", "3. A"}},
                                           MoveCase{2,
                                                    0,
                                                    " \t3\t3.00\tC\n \t1\t1.00\tA\n \t2\t2.00\tB",
                                                    {"3. C", "1. A", "2. B"},
                                                    {"1. C", "2. A", "3. B"}},
                                           MoveCase{1,
                                                    2,
                                                    " \t1\t1.00\tA\n \t3\t3.00\tC\n \t2\t2.00\tB",
                                                    {"1. A", "3. C", "2. B"},
                                                    {"1. A", "2. C", "3. B"}}),
                         [](const ::testing::TestParamInfo<MoveCase>& info) {
                             // Names such as From0To2, distinct because no two cases share both
                             // indices.
                             return "From" + std::to_string(info.param.from) + "To" +
                                    std::to_string(info.param.to);
                         });

}  // namespace
}  // namespace apptest
