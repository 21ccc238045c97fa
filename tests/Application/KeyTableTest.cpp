// The application's key table as a whole: README says what it holds, no key means two things at
// once, and the help on screen lists quit once.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "AppTestSupport.h"
#include "Platform/UIKit/UIKeyCommand.h"

namespace apptest {
namespace {

std::string trimmed(std::string text) {
    size_t first = text.find_first_not_of(' ');
    size_t last = text.find_last_not_of(' ');
    return first == std::string::npos ? "" : text.substr(first, last - first + 1);
}

// The rows of README's table under the header "| Where | Key | Does |".
std::vector<UIKeyTable::Row> readmeKeyTable(const std::string& readme) {
    std::istringstream in(readme);
    std::vector<UIKeyTable::Row> rows;
    bool inTable = false;
    for (std::string line; std::getline(in, line);) {
        if (line == "| Where | Key | Does |") {
            inTable = true;
            std::getline(in, line);  // the separator
            continue;
        }
        if (!inTable) {
            continue;
        }
        if (!line.starts_with("|")) {
            break;
        }
        std::vector<std::string> cells;
        size_t at = 1;
        while (at < line.size()) {
            size_t bar = line.find(" |", at);
            if (bar == std::string::npos) {
                break;
            }
            cells.push_back(trimmed(line.substr(at, bar - at)));
            at = bar + 2;
        }
        if (cells.size() != 3) {
            ADD_FAILURE() << "not three cells: " << line;
            continue;
        }
        rows.push_back({cells[0], cells[1], cells[2]});
    }
    return rows;
}

std::string shown(const std::vector<UIKeyTable::Row>& rows) {
    std::string text;
    for (const auto& row : rows) {
        text += "| " + row.where + " | " + row.keys + " | " + row.does + " |\n";
    }
    return text;
}

TEST(KeyTable, ReadmesKeyTableIsTheTable) {
    std::optional<std::string> readme = readFile(CESTOVO_README);
    ASSERT_TRUE(readme) << CESTOVO_README;
    std::vector<UIKeyTable::Row> written = readmeKeyTable(*readme);
    ASSERT_FALSE(written.empty()) << "no key table in " << CESTOVO_README;
    // Shown as README rows, so that a failure shows the lines to paste.
    EXPECT_EQ(shown(written), shown(UIKeyTable::rows()));
}

TEST(KeyTable, NoKeyDoesTwoThingsAtOnce) {
    // Two commands apply at once when their scopes meet (editing mode is still the list, and
    // what applies everywhere meets every screen but the help in front of it) and neither has
    // a condition the other lacks.
    auto meet = [](UIKeyScope a, UIKeyScope b) {
        auto listy = [](UIKeyScope s) {
            return s == UIKeyScope::list || s == UIKeyScope::listEditing;
        };
        if (a == b || (listy(a) && listy(b))) {
            return true;
        }
        if (a == UIKeyScope::help || b == UIKeyScope::help) {
            return false;
        }
        return a == UIKeyScope::everywhere || b == UIKeyScope::everywhere;
    };
    const auto& all = UIKeyTable::commands();
    for (auto a = all.begin(); a != all.end(); ++a) {
        for (auto b = std::next(a); b != all.end(); ++b) {
            if (!meet(a->where, b->where) || a->when != b->when) {
                continue;
            }
            for (const std::string& key : a->keys) {
                EXPECT_FALSE(b->handles(key))
                    << "\"" << key << "\" is a key of " << a->name << " and of " << b->name;
            }
        }
    }
}

class KeysOnScreen : public AppTest {};

TEST_F(KeysOnScreen, TheHelpOfEachScreenListsQuitOnce) {
    seedStore(kThreeEntries);
    launch();
    auto quits = [this] {
        std::string text = driver().screenText();
        size_t count = 0;
        for (size_t at = text.find(" quit"); at != std::string::npos;
             at = text.find(" quit", at + 1)) {
            ++count;
        }
        return count;
    };
    press("F1");
    EXPECT_EQ(quits(), 1u) << driver().screenText();
    EXPECT_THAT(driver().screenText(), ::testing::ContainsRegex("q/Ctrl-C/Ctrl-Q +quit"));
    press("Escape");
    press("a");
    ASSERT_EQ(topController(), &form());
    press("F1");
    EXPECT_EQ(quits(), 1u) << driver().screenText();
    EXPECT_THAT(driver().screenText(), ::testing::ContainsRegex("│ Ctrl-C/Ctrl-Q +quit"));
}

TEST_F(KeysOnScreen, AddsByItsKeysOnlyFromTheList) {
    launch();
    press("+");
    ASSERT_EQ(topController(), &form());
    driver().type("Tea");
    press("a");  // text in the form, not a second form
    EXPECT_EQ(form().nameField()->text(), "Teaa");
    press("Escape");
    ASSERT_EQ(topController(), &start());
    press("a");
    EXPECT_EQ(topController(), &form());
    EXPECT_EQ(form().nameField()->text(), "");
}

}  // namespace
}  // namespace apptest
