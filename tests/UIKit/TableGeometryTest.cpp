// The arithmetic of where a table's rows lie, on its own: each case draws the content line by
// line, and every question the table asks of its geometry is checked against that drawing.

#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <string>
#include <vector>

#include "Platform/UIKit/UITableViewGeometry.h"

namespace {

// One token a line of content: "H" header, "F" footer, "-" the blank line between sections,
// "s:r" a line of row r of section s, "L<i>" a line of leaving row i.
struct GeometryCase {
    // The name is printed by SCOPED_TRACE, and lines holds one token per content line.
    const char* name;
    UITableViewGeometry geometry;
    std::vector<std::string> lines;
};

// In the cases below, each leaving entry reads as a section and the row index it stands before.
// Header and footer heights apply once to the whole table, and the gap is the number of blank
// lines between neighbouring sections.
UITableViewGeometry make(std::vector<int> counts, int rowHeight = 1, int header = 0, int footer = 0,
                         int gap = 0, std::vector<UITableViewLeavingRow> leaving = {}) {
    UITableViewGeometry g;
    g.rowCounts = std::move(counts);
    g.rowHeight = rowHeight;
    g.headerHeight = header;
    g.footerHeight = footer;
    g.sectionGap = gap;
    g.leaving = std::move(leaving);
    return g;
}

// The grouped case shows that an empty section still has a gap on each side: 2 rows, gap, nothing,
// gap, 1 row. Leaving rows at a section's end come before the gap; a leaving row at a section's
// start comes after it.
const GeometryCase kCases[] = {
    {"one section, nothing around it", make({3}), {"0:0", "0:1", "0:2"}},
    {"rows two lines high between a header and a footer",
     make({2}, 2, 1, 2),
     {"H", "0:0", "0:0", "0:1", "0:1", "F", "F"}},
    {"grouped sections, one of them empty",
     make({2, 0, 1}, 1, 0, 0, 1),
     {"0:0", "0:1", "-", "-", "2:0"}},
    {"leaving rows hold their places among the rows",
     make({3}, 1, 0, 0, 0, {{0, 0}, {0, 2}}),
     {"L0", "0:0", "0:1", "L1", "0:2"}},
    {"leaving rows side by side, at a section's end and another's start",
     make({1, 2}, 1, 1, 0, 1, {{0, 1}, {0, 1}, {1, 0}}),
     {"H", "0:0", "L0", "L1", "-", "L2", "1:0", "1:1"}},
    {"leaving rows two lines high",
     make({2}, 2, 0, 1, 0, {{0, 1}}),
     {"0:0", "0:0", "L0", "L0", "0:1", "0:1", "F"}},
    {"no sections at all", make({}, 1, 2, 1), {"H", "H", "F"}},
};

// What the drawing says is at each line, as the geometry names it.
struct Expected {
    // kind stays none for header, footer and gap lines. leaving is the index into
    // geometry.leaving, and top is the row's first content line.
    UITableViewSlot::Kind kind = UITableViewSlot::Kind::none;
    NSIndexPath indexPath;
    size_t leaving = 0;
    int top = 0;
};

std::vector<Expected> read(const std::vector<std::string>& lines) {
    std::vector<Expected> out;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& token = lines[i];
        Expected e;
        const bool continues = i > 0 && lines[i - 1] == token;
        if (token[0] == 'L') {
            e.kind = UITableViewSlot::Kind::leaving;
            e.leaving = std::stoul(token.substr(1));
        } else if (token.find(':') != std::string::npos) {
            e.kind = UITableViewSlot::Kind::row;
            // The section stands before the colon and the row after it, while NSIndexPath wants
            // the row first.
            e.indexPath = NSIndexPath(std::stoi(token.substr(token.find(':') + 1)),
                                      std::stoi(token.substr(0, token.find(':'))));
        }
        if (e.kind != UITableViewSlot::Kind::none) {
            e.top = continues ? out.back().top : static_cast<int>(i);
        }
        out.push_back(e);
    }
    return out;
}

TEST(TableGeometry, EveryLineAndEveryRowIsWhereTheDrawingPutsIt) {
    for (const GeometryCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const UITableViewGeometry& g = c.geometry;
        const std::vector<Expected> expected = read(c.lines);
        EXPECT_EQ(g.contentHeight(), static_cast<int>(c.lines.size()));
        // The footer fills the last footerHeight lines of the content.
        EXPECT_EQ(g.footerTop(), static_cast<int>(c.lines.size()) - g.footerHeight);

        std::map<NSIndexPath, int> rowTops;
        std::map<size_t, int> leavingTops;
        for (size_t line = 0; line < expected.size(); ++line) {
            const Expected& e = expected[line];
            const UITableViewSlot slot = g.slotAtContentLine(static_cast<int>(line));
            ASSERT_EQ(slot.kind, e.kind) << "line " << line;
            if (e.kind == UITableViewSlot::Kind::none) {
                continue;
            }
            EXPECT_EQ(slot.top, e.top) << "line " << line;
            if (e.kind == UITableViewSlot::Kind::row) {
                EXPECT_EQ(slot.indexPath, e.indexPath) << "line " << line;
                // emplace keeps the first entry, and any later line of the same row carries the
                // same top.
                rowTops.emplace(e.indexPath, e.top);
            } else {
                EXPECT_EQ(slot.leaving, e.leaving) << "line " << line;
                leavingTops.emplace(e.leaving, e.top);
            }
        }
        // Lines just outside the content, −1 and contentHeight, belong to nothing.
        EXPECT_EQ(g.slotAtContentLine(-1).kind, UITableViewSlot::Kind::none);
        EXPECT_EQ(g.slotAtContentLine(g.contentHeight()).kind, UITableViewSlot::Kind::none);

        // Each row, in order: its top, its flat index both ways.
        int flat = 0;
        for (size_t s = 0; s < g.rowCounts.size(); ++s) {
            for (int r = 0; r < g.rowCounts[s]; ++r, ++flat) {
                const NSIndexPath p(r, static_cast<int>(s));
                EXPECT_TRUE(g.isValid(p));
                EXPECT_EQ(g.rowTop(p), rowTops.at(p)) << "row " << r << " of " << s;
                EXPECT_EQ(g.flatIndex(p), flat);
                EXPECT_EQ(g.indexPathForFlatIndex(flat), p);
            }
        }
        EXPECT_EQ(g.totalRows(), flat);
        EXPECT_EQ(g.hasRows(), flat > 0);
        EXPECT_EQ(rowTops.size(), static_cast<size_t>(flat)) << "every row is drawn";
        // ASSERT because the loop below reads with at(), which throws on a missing key.
        ASSERT_EQ(leavingTops.size(), g.leaving.size()) << "every leaving row is drawn";
        for (size_t i = 0; i < g.leaving.size(); ++i) {
            EXPECT_EQ(g.leavingRowTop(i), leavingTops.at(i)) << "leaving row " << i;
        }

        // With a height of 2, the largest offset is the line count less 2, never below 0: for the
        // seven-line case it is 5.
        EXPECT_EQ(g.maxContentOffset(2), std::max(0, static_cast<int>(c.lines.size()) - 2));
        EXPECT_EQ(g.maxContentOffset(100), 0);
    }
}

TEST(TableGeometry, OnlyRowsThatAreThereAreValid) {
    const UITableViewGeometry g = make({2, 0, 1});
    // This rejects negative rows and sections, a row one past a section's end, any row of the
    // empty section 1, row 1 of the one-row section 2, and section 3, which is not there.
    const NSIndexPath notThere[] = {
        NSIndexPath(-1, 0), NSIndexPath(2, 0), NSIndexPath(0, 1),
        NSIndexPath(1, 2),  NSIndexPath(0, 3), NSIndexPath(0, -1),
    };
    for (NSIndexPath p : notThere) {
        EXPECT_FALSE(g.isValid(p)) << "row " << p.row() << " of section " << p.section();
    }
    EXPECT_TRUE(g.isValid(NSIndexPath(0, 2)));
    EXPECT_FALSE(make({0, 0}).hasRows());
}

TEST(TableGeometry, SumsTooLargeForAnIntStopAtTheLargest) {
    // Two sections of two billion rows, two lines each, add up to far more than INT_MAX. Totals,
    // heights and section tops stop at INT_MAX instead of wrapping.
    const UITableViewGeometry g = make({2'000'000'000, 2'000'000'000}, 2, 5, 5, 1);
    EXPECT_EQ(g.totalRows(), INT_MAX);
    EXPECT_EQ(g.contentHeight(), INT_MAX);
    EXPECT_EQ(g.sectionTop(1), INT_MAX);
    // INT_MAX − 1 lies after the five header lines and well inside section 0's four billion lines,
    // so it is still a row.
    EXPECT_EQ(g.slotAtContentLine(INT_MAX - 1).kind, UITableViewSlot::Kind::row);
}

}  // namespace
