/*
 * Gives the table view's tests a fake data source and delegate, plus helpers that build a table
 * and read back what it shows. TestSource answers every table query from either a list of titled
 * sections or, in huge mode, a generated single section. Public fields let a test change the
 * answers. The vectors and counters record each call so the test can check them afterwards.
 * makeTable hands one source to a new table as both its data source and its delegate, and
 * visibleTitles and render read the results back.
 */
#pragma once

// Small data sources and helpers for the table view's tests: rows are plain titles, every call
// the table makes is recorded.

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "CoreTestSupport.h"
#include "Platform/Foundation/NSRunLoop.h"
#include "Platform/UIKit/Canvas.h"
#include "Platform/UIKit/UITableView.h"
#include "Platform/UIKit/UITableViewCell.h"

namespace tabletest {

// Counts how often the table prepared it for reuse.
class CountingCell : public UITableViewCell {
  public:
    CountingCell(UITableViewCellStyle style, std::string identifier)
        : UITableViewCell(style, std::move(identifier)) {}
    // Each call adds one, so a cell made fresh by the source starts at 0.
    void prepareForReuse() override { ++reuses; }
    int reuses = 0;
};

// For example, titles(3) gives "Row 0", "Row 1" and "Row 2", and any n of 0 or less gives an empty
// list.
inline std::vector<std::string> titles(int n, const std::string& prefix = "Row ") {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) {
        out.push_back(prefix + std::to_string(i));
    }
    return out;
}

// Wraps the rows as the only section, so oneSection({"a", "b"}) is one section of two rows.
inline std::vector<std::vector<std::string>> oneSection(std::initializer_list<std::string> rows) {
    return {std::vector<std::string>(rows)};
}

class TestSource : public UITableViewDataSource, public UITableViewDelegate {
  public:
    TestSource() = default;
    explicit TestSource(std::vector<std::vector<std::string>> s) : sections(std::move(s)) {}
    // One section of `rows` rows whose titles are made when asked for (for very long tables).
    static TestSource huge(int rows) {
        TestSource source;
        source.hugeRows = rows;
        return source;
    }

    int numberOfSectionsInTableView(UITableView&) override {
        // Any hugeRows of 0 or more means a single section and ignores sections; 0 gives one empty
        // section.
        return hugeRows >= 0 ? 1 : static_cast<int>(sections.size());
    }
    int tableViewNumberOfRowsInSection(UITableView&, int section) override {
        // Counted in both modes, so a test can see how often the table re-asked for row counts.
        ++countQueries;
        if (hugeRows >= 0) {
            return hugeRows;
        }
        // at() throws std::out_of_range for a section index outside the list.
        return static_cast<int>(sections.at(static_cast<size_t>(section)).size());
    }
    std::string title(NSIndexPath p) const {
        if (hugeRows >= 0) {
            // Built from the row alone, so row 5 is "Row 5" in huge mode.
            return "Row " + std::to_string(p.row());
        }
        return sections.at(static_cast<size_t>(p.section())).at(static_cast<size_t>(p.row()));
    }
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& table,
                                                                    NSIndexPath p) override {
        asked.push_back(p);
        // A set identifierFor chooses a reuse identifier per index path; otherwise every row
        // shares identifier.
        const std::string& id = identifierFor ? identifierFor(p) : identifier;
        auto cell = table.dequeueReusableCellWithIdentifier(id);
        // A reused cell must carry the identifier it was dequeued with; only when none is
        // available is a new CountingCell made and created bumped.
        if (cell) {
            EXPECT_EQ(cell->reuseIdentifier(), id);
        } else {
            cell = std::make_shared<CountingCell>(style, id);
            ++created;
        }
        cell->textLabel()->setText(title(p));
        // Only cell styles that have a detail label get the second line, for example "detail Row
        // 0".
        if (cell->detailTextLabel()) {
            cell->detailTextLabel()->setText("detail " + title(p));
        }
        return cell;
    }
    bool tableViewCanEditRowAtIndexPath(UITableView&, NSIndexPath p) override {
        return canEdit ? canEdit(p) : true;
    }
    bool tableViewCanMoveRowAtIndexPath(UITableView&, NSIndexPath p) override {
        return canMove ? canMove(p) : true;
    }
    // Both default to false, so the table sees no commit or move handling unless a test turns it
    // on.
    bool respondsToCommitEditingStyle() const override { return answersCommit; }
    bool respondsToMoveRow() const override { return answersMove; }
    void tableViewCommitEditingStyleForRowAtIndexPath(UITableView& table,
                                                      UITableViewCellEditingStyle style,
                                                      NSIndexPath p) override {
        committed.push_back(p);
        committedStyles.push_back(style);
        if (removeOnCommit) {
            // The row leaves the model before the table is told to delete it, so the next row
            // count the table asks for already matches.
            auto& rows = sections.at(static_cast<size_t>(p.section()));
            rows.erase(rows.begin() + p.row());
            table.deleteRowsAtIndexPathsWithRowAnimation({p}, UITableViewRowAnimationLeft);
        }
    }
    void tableViewMoveRowAtIndexPathToIndexPath(UITableView&, NSIndexPath from,
                                                NSIndexPath to) override {
        moves.emplace_back(from, to);
        auto& rows = sections.at(static_cast<size_t>(from.section()));
        // Copied before the erase; moving row 0 to 2 in a, b, c, d yields b, c, a, d. The rows
        // stay in from's section, whatever section to names.
        std::string moved = rows.at(static_cast<size_t>(from.row()));
        rows.erase(rows.begin() + from.row());
        rows.insert(rows.begin() + to.row(), moved);
    }
    void tableViewDidSelectRowAtIndexPath(UITableView& table, NSIndexPath p) override {
        selected.push_back(p);
        // Lets a test act from inside the selection callback, for instance by changing the table.
        if (onSelect) {
            onSelect(table, p);
        }
    }

    std::vector<std::vector<std::string>> sections;
    // The value -1 means huge mode is off.
    int hugeRows = -1;
    UITableViewCellStyle style = UITableViewCellStyleDefault;
    std::string identifier = "Row";
    std::function<std::string(NSIndexPath)> identifierFor;
    bool answersCommit = false;
    bool answersMove = false;
    bool removeOnCommit = true;
    std::function<bool(NSIndexPath)> canEdit;
    std::function<bool(NSIndexPath)> canMove;
    std::function<void(UITableView&, NSIndexPath)> onSelect;

    // Index paths in the order the table asked for cells.
    std::vector<NSIndexPath> asked;
    std::vector<NSIndexPath> selected;
    std::vector<NSIndexPath> committed;
    std::vector<UITableViewCellEditingStyle> committedStyles;
    std::vector<std::pair<NSIndexPath, NSIndexPath>> moves;
    // Cells the source made itself, as opposed to ones it got back from the reuse queue.
    int created = 0;
    int countQueries = 0;
};

inline std::shared_ptr<UITableView> makeTable(TestSource& source, int width = 40, int height = 10,
                                              UITableViewStyle style = UITableViewStylePlain) {
    auto table = std::make_shared<UITableView>(CGRectMake(0, 0, width, height), style);
    table->setDataSource(&source);
    table->setDelegate(&source);
    return table;
}

// The titles of the visible rows, top to bottom.
inline std::vector<std::string> visibleTitles(const UITableView& table) {
    std::vector<std::string> out;
    for (const auto& cell : table.visibleCells()) {
        out.push_back(cell->textLabel()->text());
    }
    return out;
}

// The view as the screen would show it, on a canvas of its own size.
inline Canvas render(UIView& view) {
    Canvas canvas(static_cast<int>(view.frame().size.width),
                  static_cast<int>(view.frame().size.height));
    // The offset cancels the view's origin, so a view at (5, 3) draws with its top-left corner at
    // canvas (0, 0).
    view.drawInto(canvas, CGPointMake(-view.frame().origin.x, -view.frame().origin.y),
                  canvas.bounds(), 1.0);
    return canvas;
}

// The middle of a row in the table's coordinates, at column x.
inline CGPoint pointInRow(const UITableView& table, NSIndexPath p, int x) {
    CGRect r = table.rectForRowAtIndexPath(p);
    return CGPointMake(x, r.origin.y);
}

// The toolkit's virtual-clock fixture (CoreTestSupport.h), under the name the table tests use.
using ::VirtualClockTest;

}  // namespace tabletest
