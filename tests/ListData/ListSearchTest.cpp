/*
 * Tests the search over entry names: substring matching that ignores case and accents, the folded
 * lower-case text that searchFolded writes, and stepping to the next or previous matching row with
 * wrap-around at the ends. plain reduces a found row to a row index and a wrapped flag, so each
 * expected result can be written as a pair.
 */
#include "ListData/ListSearch.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

struct MatchCase {
    const char* query;
    const char* name;
    bool matches;
};

class SearchMatch : public testing::TestWithParam<MatchCase> {};

// A query matches when it appears as one unbroken run in the name once both are folded. That is
// why "milk" misses "Mil k": the space is kept.
TEST_P(SearchMatch, IgnoresCaseAndAccents) {
    EXPECT_EQ(ListSearch(GetParam().query).matches(GetParam().name), GetParam().matches)
        << '"' << GetParam().query << "\" in \"" << GetParam().name << '"';
}

// Folding can turn one letter into two, so "strasse" finds "Straße" and "oeuf" finds "Œuf".
INSTANTIATE_TEST_SUITE_P(
    Examples, SearchMatch,
    testing::Values(MatchCase{"milk", "Milk", true}, MatchCase{"MILK", "oat milk", true},
                    MatchCase{"ilk", "Milk", true}, MatchCase{"milk", "Mil k", false},
                    MatchCase{"", "Milk", false},  // an empty search finds nothing
                    MatchCase{"kava", "Káva", true}, MatchCase{"káva", "KAVA", true},
                    MatchCase{"mleko", "MLÉKO", true}, MatchCase{"cesnek", "Česnek", true},
                    MatchCase{"zeli", "ZELÍ", true}, MatchCase{"rizek", "Řízek", true},
                    MatchCase{"strasse", "Straße", true}, MatchCase{"oeuf", "Œuf", true},
                    // A letter written with a combining mark matches the one written whole.
                    MatchCase{"café", "cafe\xCC\x81", true}, MatchCase{"хлеб", "ХЛЕБ", true},
                    MatchCase{"ёж", "Еж", true}, MatchCase{"μελι", "ΜΈΛΙ", true},
                    // Different letters stay different.
                    MatchCase{"e", "a", false}, MatchCase{"n", "Ŋ", true},
                    MatchCase{"l", "ł", true},
                    // Invalid bytes are compared as they are, never matched by a letter.
                    MatchCase{"a", "\xFF", false}, MatchCase{"\xFF", "x\xFFy", true}));

// Marks and case are dropped, Æ becomes "ae" and Þ becomes "th". A sign that is not a letter, such
// as ×, is kept as written.
TEST(SearchFolded, WritesPlainLowerCase) {
    EXPECT_EQ(searchFolded("Žluťoučký KŮŇ"), "zlutoucky kun");
    EXPECT_EQ(searchFolded("Ærø ÞORN"), "aero thorn");
    EXPECT_EQ(searchFolded("2 × 3"), "2 × 3");
}

// Only the names matter here; each product gets quantity 1 and price 1.00 and is not bought.
std::vector<Product> named(std::vector<const char*> names) {
    std::vector<Product> products;
    for (const char* name : names) {
        products.push_back(Product{name, 1, 1.0f, false});
    }
    return products;
}

using Found = std::optional<ListSearch::Found>;

// A search that found nothing stays nullopt, so a missing result compares unequal to any pair.
std::optional<std::pair<std::size_t, bool>> plain(const Found& found) {
    if (!found) {
        return std::nullopt;
    }
    return std::pair{found->row, found->wrapped};
}

// Rows 1, 3 and 4 match "milk".
const std::vector<Product> kList = named({"Bread", "Milk", "Eggs", "Oat milk", "MILK 2%", "Tea"});

struct StepCase {
    const char* name;
    std::size_t from;
    bool forwards;
    std::optional<std::pair<std::size_t, bool>> found;  // row, went round an end
};

class SearchSteps : public testing::TestWithParam<StepCase> {};

// The search starts next to `from` and skips `from` itself. A `from` past the end (99) stands for
// no highlighted row: the search then starts at the top going forwards or at the bottom going
// backwards, and wrapped stays false.
TEST_P(SearchSteps, GoRoundTheEnds) {
    EXPECT_EQ(plain(ListSearch("milk").next(kList, GetParam().from, GetParam().forwards)),
              GetParam().found);
}

INSTANTIATE_TEST_SUITE_P(
    Examples, SearchSteps,
    testing::Values(StepCase{"NextFromAMatch", 1, true, std::pair{3u, false}},
                    StepCase{"NextFromBetween", 2, true, std::pair{3u, false}},
                    StepCase{"NextFromTheLastMatchWraps", 4, true, std::pair{1u, true}},
                    StepCase{"NextFromTheEndWraps", 5, true, std::pair{1u, true}},
                    StepCase{"PreviousFromAMatch", 3, false, std::pair{1u, false}},
                    StepCase{"PreviousFromTheFirstMatchWraps", 1, false, std::pair{4u, true}},
                    StepCase{"PreviousFromTheTopWraps", 0, false, std::pair{4u, true}},
                    // No highlighted row: from the top, or from the bottom, without going round.
                    StepCase{"NextFromNowhere", 99, true, std::pair{1u, false}},
                    StepCase{"PreviousFromNowhere", 99, false, std::pair{4u, false}}),
    [](const auto& info) { return info.param.name; });

// When the only match is the current row, it is found again after going round, with wrapped set.
// first returns the first match without wrapping. An empty query, a query with no match or an
// empty list gives nothing.
TEST(ListSearch, ASingleMatchIsFoundAgainAndNoMatchIsNothing) {
    const std::vector<Product> list = named({"Bread", "Jam", "Tea"});
    EXPECT_EQ(plain(ListSearch("JAM").next(list, 1, true)), (std::pair{std::size_t{1}, true}));
    EXPECT_EQ(plain(ListSearch("jam").next(list, 1, false)), (std::pair{std::size_t{1}, true}));
    EXPECT_EQ(plain(ListSearch("jam").first(list)), (std::pair{std::size_t{1}, false}));
    EXPECT_FALSE(ListSearch("coffee").first(list));
    EXPECT_FALSE(ListSearch("coffee").next(list, 0, true));
    EXPECT_FALSE(ListSearch("").first(list));
    EXPECT_FALSE(ListSearch("jam").next({}, 0, true));
}

}  // namespace
