/*
 * Keeps one process-wide list of key commands. It is seeded with the toolkit's own and grown by
 * UIKeyTable::add, which both UIKeyCommands and UIKeyCommandAction call. add() keeps the list
 * grouped by scope in UIKeyScope's order, and lookups, dispatch and help all read it in list
 * order. perform() and collectHints() use only commands that carry appliesTo, and for perform an
 * action too. rows() and helpText() turn the commands that have a sentence into help's rows and
 * the `--help` text.
 */
#include "Platform/UIKit/UIKeyCommand.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <stdexcept>
#include <utility>

#include "Platform/UIKit/UIKitInternal.h"
#include "Platform/UIKit/UIText.h"
#include "Platform/UIKit/UIViewController.h"

namespace {

namespace N = UIKeyCommandName;
using S = UIKeyScope;

// The toolkit's own commands. The letters are here and nowhere else.
std::list<UIKeyCommand> toolkitCommands() {
    // rows() groups conditions by string equality, so every command under one condition must use
    // exactly the same text.
    const std::string carrying = "while a row is picked up";
    const std::string deleteShows = "while a Delete button shows";
    const std::string searching = "while a search is open";
    // None of these sets appliesTo or action, so perform() and collectHints() pass over them.
    // Those with no `does` are described by the command just before them.
    return {
        {.name = N::quit,
         .keys = {UIKey::ctrlC, UIKey::ctrlQ},
         .does = "ends the application",
         .hints = {{UIKey::ctrlQ, "quit"}}},
        {.name = N::help,
         .keys = {UIKey::f1, UIKey::questionMark},
         .does = "shows every key of the screen (? is text while a field has the focus)",
         .hints = {{"F1/?", "help"}}},

        {.name = N::listUp,
         .where = S::list,
         .keys = {UIKey::up, "k"},
         .shownKeys = "Up/Down, k/j",
         .does = "moves the highlight between rows",
         .hints = {{"↑↓", "move"}},
         .rank = UIKeyHintRank::obvious},
        {.name = N::listDown, .where = S::list, .keys = {UIKey::down, "j"}},
        {.name = N::listPageUp,
         .where = S::list,
         .keys = {UIKey::pageUp},
         .shownKeys = "PgUp/PgDn, Home/End",
         .does = "moves the highlight by a page, to the first or last row",
         .hints = {{"PgUp/PgDn", "page"}, {"Home/End", "first/last"}},
         .rank = UIKeyHintRank::obvious},
        {.name = N::listPageDown, .where = S::list, .keys = {UIKey::pageDown}},
        {.name = N::listFirst, .where = S::list, .keys = {UIKey::home}},
        {.name = N::listLast, .where = S::list, .keys = {UIKey::end}},
        {.name = N::listSelect,
         .where = S::list,
         .keys = {UIKey::enter, UIKey::space},
         .does = "taps the highlighted row",
         .hints = {{UIKey::enter, "select"}},
         .rank = UIKeyHintRank::useful},
        {.name = N::listDelete,
         .where = S::list,
         .keys = {"d", UIKey::deleteForward},
         .does = "shows the highlighted row's Delete button (in editing mode, as its delete "
                 "control does)",
         .hints = {{"d", "delete"}}},
        {.name = N::listConfirmDelete,
         .where = S::list,
         .when = deleteShows,
         .keys = {UIKey::enter, "d", UIKey::deleteForward},
         .does = "taps Delete",
         .hints = {{"Enter/d", "Delete"}}},
        {.name = N::listKeepRow,
         .where = S::list,
         .when = deleteShows,
         .keys = {UIKey::escape},
         .does = "hides the Delete button (so does a move)",
         .hints = {{"Esc", "keep"}}},
        {.name = N::listQuit,
         .where = S::list,
         .keys = {"q"},
         .does = "ends the application",
         .hints = {{"q", "quit"}},
         .rank = UIKeyHintRank::useful},

        // The prompt on the bottom line (UIWindow::beginPrompt), which the list opens to search.
        {.name = N::searchEdit,
         .where = S::list,
         .when = searching,
         .keys = {UIKey::backspace},
         .shownKeys = "typing, Backspace, paste",
         .does = "edits what the bottom line asks for"},
        {.name = N::searchEnd,
         .where = S::list,
         .when = searching,
         .keys = {UIKey::enter, UIKey::escape},
         .does = "closes the bottom line's question (another key closes it too, and does what "
                 "it does)"},

        {.name = N::listPickUp,
         .where = S::listEditing,
         .keys = {"m"},
         .does = "picks the highlighted row up by its reorder control",
         .hints = {{"m", "move row"}}},
        {.name = N::listCarry,
         .where = S::listEditing,
         .when = carrying,
         .keys = {UIKey::up, UIKey::down, "k", "j", UIKey::pageUp, UIKey::pageDown, UIKey::home,
                  UIKey::end},
         .shownKeys = "Up/Down, k/j, PgUp/PgDn, Home/End",
         .does = "carries it",
         .hints = {{"↑↓", "carry"}}},
        {.name = N::listDrop,
         .where = S::listEditing,
         .when = carrying,
         .keys = {UIKey::enter, "m"},
         .does = "drops it: one move from where it was to where it lands",
         .hints = {{"Enter/m", "drop"}}},
        {.name = N::listPutBack,
         .where = S::listEditing,
         .when = carrying,
         .keys = {UIKey::escape},
         .does = "puts it back without a move",
         .hints = {{"Esc", "put back"}}},

        {.name = N::formEdit,
         .where = S::form,
         .keys = {UIKey::backspace, UIKey::deleteForward, UIKey::left, UIKey::right, UIKey::home,
                  UIKey::end},
         .shownKeys = "typing, Backspace, Delete, Left/Right, Home/End, paste",
         .does = "edits the focused field at its cursor"},
        {.name = N::formNext,
         .where = S::form,
         .keys = {UIKey::tab, UIKey::down},
         .does = "taps the next field",
         .hints = {{"Tab/Shift-Tab", "field"}}},
        {.name = N::formPrevious,
         .where = S::form,
         .keys = {UIKey::shiftTab, UIKey::up},
         .does = "taps the previous field"},
        {.name = N::formReturn,
         .where = S::form,
         .keys = {UIKey::enter},
         .does = "the return key of the focused field"},

        {.name = N::helpClose,
         .where = S::help,
         .keys = {UIKey::escape, UIKey::f1, UIKey::questionMark, UIKey::enter, "q"},
         .does = "closes the help",
         .hints = {{"Esc", "close the help"}}},
    };
}

// Whoever shows a command's hints shows them at the command's worth.
void rankHints(UIKeyCommand& command) {
    // Overwrites any rank written on a hint, so a hint always carries its command's rank.
    for (UIKeyHint& hint : command.hints) {
        hint.rank = command.rank;
    }
}

std::list<UIKeyCommand>& table() {
    // Never destroyed: registrations run at static initialisation in any order, and a key may
    // still be looked up while other statics are torn down.
    static auto* commands = [] {
        // Runs once, on the first call, so the toolkit's commands are in the list before any
        // registration adds to it.
        auto* all = new std::list<UIKeyCommand>(toolkitCommands());
        for (UIKeyCommand& command : *all) {
            rankHints(command);
        }
        return all;
    }();
    return *commands;
}

UIKeyCommand* findMutable(std::string_view name) {
    // A linear search returning the first command with the name, which add() keeps unique.
    for (UIKeyCommand& command : table()) {
        if (command.name == name) {
            return &command;
        }
    }
    return nullptr;
}

std::string shownKey(const std::string& key) {
    // How a single key is written in help: Escape as Esc, the space as Space, and any other key by
    // its name.
    if (key == UIKey::escape) {
        return "Esc";
    }
    if (key == UIKey::space) {
        return "Space";
    }
    return key;
}

// Words of `text` on lines of at most `width` columns; the lines after the first start with
// `indent` spaces.
std::string wrapped(const std::string& text, int first, int width, int indent) {
    std::string out;
    // `first` is the column the first line starts at. Wrapping is greedy: a word that would pass
    // `width` starts a new line unless the line is still empty, so an over-long word stands alone.
    // At first 27 and width 35, "taps the row" puts "taps" ending at 31 and "the" at 35; "row"
    // would reach 39, so it moves to a new line and ends at column 30.
    int column = first;
    size_t at = 0;
    bool lineEmpty = true;
    while (at < text.size()) {
        size_t space = text.find(' ', at);
        std::string word =
            text.substr(at, space == std::string::npos ? std::string::npos : space - at);
        at = space == std::string::npos ? text.size() : space + 1;
        // Measured with UITextWidth rather than in bytes, since words may hold characters such as
        // ↑.
        int w = UITextWidth(word);
        if (!lineEmpty && column + 1 + w > width) {
            out += "\n" + std::string(static_cast<size_t>(indent), ' ');
            column = indent;
            lineEmpty = true;
        }
        if (!lineEmpty) {
            out += ' ';
            ++column;
        }
        out += word;
        column += w;
        lineEmpty = false;
    }
    return out;
}

}  // namespace

std::string_view UIKeyScopeName(UIKeyScope scope) {
    switch (scope) {
        case UIKeyScope::everywhere:
            return "everywhere";
        case UIKeyScope::list:
            return "list";
        case UIKeyScope::listEditing:
            return "list, editing mode";
        case UIKeyScope::form:
            return "form";
        case UIKeyScope::help:
            return "help";
    }
    // Reached only for a value outside the enum's five.
    return "";
}

bool UIKeyCommand::handles(std::string_view key) const {
    // An exact match, so "K" does not count as a command bound to "k".
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

std::string UIKeyCommand::keysText() const {
    // A written form wins. Otherwise the keys are joined, so {Escape, " "} gives "Esc, Space".
    if (!shownKeys.empty()) {
        return shownKeys;
    }
    std::string text;
    for (const std::string& key : keys) {
        if (!text.empty()) {
            text += ", ";
        }
        text += shownKey(key);
    }
    return text;
}

const std::list<UIKeyCommand>& UIKeyTable::commands() {
    return table();
}

const UIKeyCommand* UIKeyTable::find(std::string_view name) {
    return findMutable(name);
}

const UIKeyCommand& UIKeyTable::command(std::string_view name) {
    if (const UIKeyCommand* found = find(name)) {
        return *found;
    }
    throw std::out_of_range("no key command \"" + std::string(name) + "\"");
}

bool UIKeyTable::handles(std::string_view name, std::string_view key) {
    return command(name).handles(key);
}

void UIKeyTable::add(UIKeyCommand command) {
    // Names must be unique, the toolkit's included, because find() and interface files pick a
    // command by its name alone.
    if (command.name.empty() || find(command.name) != nullptr) {
        throw std::invalid_argument("key command \"" + command.name +
                                    "\": no name, or the name is taken");
    }
    if (command.keys.empty()) {
        throw std::invalid_argument("key command \"" + command.name + "\" has no keys");
    }
    // Ranked before insertion, as table() ranks the toolkit's commands.
    rankHints(command);
    std::list<UIKeyCommand>& all = table();
    // Inserted before the first command of a later scope. A new list command thus goes after every
    // list command already there and ahead of list.pickUp, the first listEditing one, so the table
    // stays grouped by scope.
    auto after = std::find_if(all.begin(), all.end(), [&](const UIKeyCommand& c) {
        return static_cast<int>(c.where) > static_cast<int>(command.where);
    });
    all.insert(after, std::move(command));
}

void UIKeyTable::describe(std::string_view name, std::string does) {
    UIKeyCommand* found = findMutable(name);
    if (found == nullptr) {
        throw std::out_of_range("no key command \"" + std::string(name) + "\" to describe");
    }
    // A command whose `does` was empty is listed on its own from now on, since rows() lists every
    // command that has a sentence.
    found->does = std::move(does);
}

bool UIKeyTable::perform(UIViewController& controller, std::string_view key) {
    for (const UIKeyCommand& command : table()) {
        // Table order decides between commands that share a key, and a command lacking an action
        // or appliesTo never runs.
        if (command.action && command.handles(key) && command.appliesTo &&
            command.appliesTo(controller)) {
            // The action may pop or release the controller's screen.
            std::shared_ptr<NSObject> keep = controller.sharedSelf();
            command.action(controller);
            return true;
        }
    }
    return false;
}

void UIKeyTable::collectHints(const UIViewController& controller, std::vector<UIKeyHint>& hints) {
    for (const UIKeyCommand& command : table()) {
        // Appends after whatever `hints` already holds, in table order.
        if (command.appliesTo && command.appliesTo(controller)) {
            hints.insert(hints.end(), command.hints.begin(), command.hints.end());
        }
    }
}

std::vector<UIKeyTable::Row> UIKeyTable::rows() {
    // By scope; within one, what always applies first, then each condition's commands together
    // in the order the conditions first come.
    std::vector<const UIKeyCommand*> listed;
    // Each distinct condition in the order it first appears; its index becomes its sort key.
    std::vector<std::string> conditions;
    for (const UIKeyCommand& command : table()) {
        // Commands without a sentence, such as list.down, are left out, and the row before them
        // speaks for them.
        if (command.does.empty()) {
            continue;
        }
        listed.push_back(&command);
        if (std::find(conditions.begin(), conditions.end(), command.when) == conditions.end()) {
            conditions.push_back(command.when);
        }
    }
    auto order = [&](const UIKeyCommand* c) {
        // No condition sorts as -1, ahead of every condition's index.
        long condition =
            c->when.empty()
                ? -1
                : std::find(conditions.begin(), conditions.end(), c->when) - conditions.begin();
        return std::pair{static_cast<int>(c->where), condition};
    };
    // Stable, so commands of equal scope and condition keep their table order. In the list scope
    // this gives the unconditional rows, then "while a Delete button shows", then "while a search
    // is open".
    std::stable_sort(
        listed.begin(), listed.end(),
        [&](const UIKeyCommand* a, const UIKeyCommand* b) { return order(a) < order(b); });
    std::vector<Row> rows;
    for (const UIKeyCommand* listedCommand : listed) {
        const UIKeyCommand& command = *listedCommand;
        std::string where(UIKeyScopeName(command.where));
        if (!command.when.empty()) {
            where += ", " + command.when;
        }
        rows.push_back({std::move(where), command.keysText(), command.does});
    }
    return rows;
}

std::string UIKeyTable::helpText(int width) {
    constexpr int kKeysColumn = 27;
    std::string text;
    std::string heading;
    for (const Row& row : rows()) {
        // A heading line each time `where` changes, with its first letter upper-cased, as in
        // "List, while a search is open".
        if (row.where != heading) {
            heading = row.where;
            std::string shown = heading;
            shown[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(shown[0])));
            text += "  " + shown + "\n";
        }
        std::string line = "    " + row.keys;
        int column = UITextWidth(line);
        // Keys 26 or more columns wide leave no room before the sentence's column 27, so they get
        // a line of their own and the sentence starts a new line padded to column 27. "
        // Up/Down, k/j" is 16 wide, so it is padded with 11 spaces instead.
        if (column + 1 > kKeysColumn - 1) {
            text += line + "\n";
            line.clear();
            column = 0;
        }
        line += std::string(static_cast<size_t>(kKeysColumn - column), ' ');
        // The sentence continues from column 27 and wraps back to it.
        text += line + wrapped(row.does, kKeysColumn, width, kKeysColumn) + "\n";
    }
    return text;
}

UIKeyCommands::UIKeyCommands(std::initializer_list<UIKeyCommand> commands) {
    for (const UIKeyCommand& command : commands) {
        // Each command is copied into the table by add(), which throws on a taken name or empty
        // keys. For a global, as the header declares them, an exception here ends the program
        // during static initialisation.
        UIKeyTable::add(command);
    }
}
