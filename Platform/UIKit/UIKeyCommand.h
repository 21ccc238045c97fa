#pragma once

#include <functional>
#include <initializer_list>
#include <list>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/UIKit/UIKey.h"
#include "Platform/UIKit/UIKeyHint.h"

class UIViewController;

// The one table of key commands. Every key that does something is a command here: its keys,
// what it does, where and when it applies, and what the bottom line shows for it. The toolkit's
// key handling asks the table which keys a command has; the bottom line, the F1 help, `--help`
// and README's key table are all written from it (a test holds README to it).
//
// Adding a command of the application's own, for the list screen (in the controller's .cpp):
//
//     const UIKeyCommandAction<Start> undoKey{
//         {.name = "list.undo",
//          .where = UIKeyScope::list,
//          .keys = {"u"},
//          .does = "undoes the last change to the list",
//          .hints = {{"u", "undo"}}},
//         &Start::undo,       // runs on the key while Start is the screen on top
//         &Start::canUndo};   // optional: applies (and shows on the bottom line) only while true
//
// That one definition puts the key on the bottom line while it applies, in F1 help, in
// `cestovo --help` and in the rows README must show: add the row to README's key table too.
// Keys the toolkit already gives the same screen (toolkitCommands() in UIKeyCommand.cpp)
// cannot be taken: a test refuses two commands that apply at once with a key in common.
//
// A button or bar button of an interface file takes its keys from a command by name
// ("keyCommand": "list.add"); such a command is declared without an action through
// UIKeyCommands, and the button's title is its hint.

// Where a command applies, as help and README name it.
enum class UIKeyScope { everywhere, list, listEditing, form, help };
// "everywhere", "list", "list, editing mode", "form", "help".
std::string_view UIKeyScopeName(UIKeyScope scope);

struct UIKeyCommand {
    // Unique; interface files and the toolkit name the command by it ("list.add").
    std::string name{};
    UIKeyScope where = UIKeyScope::everywhere;
    // A further condition, as help and README say it: "while a Delete button shows".
    std::string when{};
    // Key names as UIEvent delivers them (constants of UIKey.h, or the printable character).
    std::vector<std::string> keys{};
    // How help and README write the keys; empty: the keys joined with ", " ("a, +").
    std::string shownKeys{};
    // Help's and README's sentence. Empty: the command is described together with the one just
    // before it in the table (Down with Up) and not listed on its own.
    std::string does{};
    // What the bottom line shows while the command applies (a command may show none, or two).
    std::vector<UIKeyHint> hints{};
    // The worth of those hints, and of the hint of a button that takes this command's keys.
    UIKeyHintRank rank = UIKeyHintRank::essential;

    // Set by UIKeyCommandAction: whether the command applies to a controller on screen now, and
    // what it does to it.
    std::function<bool(const UIViewController&)> appliesTo{};
    std::function<void(UIViewController&)> action{};

    bool handles(std::string_view key) const;
    std::string keysText() const;
};

// The names of the toolkit's own commands, for the code that dispatches them.
namespace UIKeyCommandName {
inline constexpr char quit[] = "quit";
inline constexpr char help[] = "help";
inline constexpr char listQuit[] = "list.quit";
inline constexpr char listUp[] = "list.up";
inline constexpr char listDown[] = "list.down";
inline constexpr char listPageUp[] = "list.pageUp";
inline constexpr char listPageDown[] = "list.pageDown";
inline constexpr char listFirst[] = "list.first";
inline constexpr char listLast[] = "list.last";
inline constexpr char listSelect[] = "list.select";
inline constexpr char listDelete[] = "list.delete";
inline constexpr char listConfirmDelete[] = "list.confirmDelete";
inline constexpr char listKeepRow[] = "list.keepRow";
inline constexpr char listPickUp[] = "list.pickUp";
inline constexpr char listCarry[] = "list.carry";
inline constexpr char listDrop[] = "list.drop";
inline constexpr char listPutBack[] = "list.putBack";
inline constexpr char searchEdit[] = "list.searchEdit";
inline constexpr char searchEnd[] = "list.searchEnd";
inline constexpr char formEdit[] = "form.edit";
inline constexpr char formNext[] = "form.next";
inline constexpr char formPrevious[] = "form.previous";
inline constexpr char formReturn[] = "form.return";
inline constexpr char helpClose[] = "help.close";
}  // namespace UIKeyCommandName

namespace UIKeyTable {
// Every command, grouped by scope (in UIKeyScope's order), in the order each was added within
// its scope: the toolkit's first, then the application's.
const std::list<UIKeyCommand>& commands();
const UIKeyCommand* find(std::string_view name);
// The named command; std::out_of_range naming it when there is none.
const UIKeyCommand& command(std::string_view name);
// Whether the named command's keys hold this key.
bool handles(std::string_view name, std::string_view key);

// Adds a command (std::invalid_argument for a name already taken, or no keys).
void add(UIKeyCommand command);
// Lets the application say what a toolkit command means on its screen ("taps the highlighted
// row: marks it bought or not").
void describe(std::string_view name, std::string does);

// Runs the first command that has this key and applies to the controller; false when none.
bool perform(UIViewController& controller, std::string_view key);
// The hints of the commands that apply to the controller now.
void collectHints(const UIViewController& controller, std::vector<UIKeyHint>& hints);

// The rows that help and README list: where (with the when), keys, does.
struct Row {
    std::string where;
    std::string keys;
    std::string does;
    bool operator==(const Row&) const = default;
};
std::vector<Row> rows();
// The key section of `--help`, each line at most `width` columns where the words allow.
std::string helpText(int width = 79);
}  // namespace UIKeyTable

// Declares commands whose keys a button of an interface file takes ("keyCommand"), at static
// initialisation, so that `--help` knows them before any interface file loads:
//     const UIKeyCommands startKeys{{.name = "list.add", .where = UIKeyScope::list, ...}};
struct UIKeyCommands {
    UIKeyCommands(std::initializer_list<UIKeyCommand> commands);
};

// Declares a command that runs an action of a view controller while the controller's view is
// on screen (not during a transition), and while `applies` says so when it is given.
template <class Controller>
struct UIKeyCommandAction {
    UIKeyCommandAction(UIKeyCommand command, void (Controller::*action)(),
                       bool (Controller::*applies)() const = nullptr) {
        command.appliesTo = [applies](const UIViewController& controller) {
            const auto* typed = dynamic_cast<const Controller*>(&controller);
            return typed != nullptr && (applies == nullptr || (typed->*applies)());
        };
        command.action = [action](UIViewController& controller) {
            (dynamic_cast<Controller&>(controller).*action)();
        };
        UIKeyTable::add(std::move(command));
    }
};
