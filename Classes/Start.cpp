#include "Classes/Start.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <optional>
#include <utility>

#include "Classes/ListPrintout.h"
#include "Classes/SharedFolder.h"
#include "Form.h"
#include "ListData/ListSearch.h"
#include "ListData/ListStore.h"
#include "ListData/ListSync.h"
#include "ListData/PastedList.h"
#include "ListData/Totals.h"
#include "Platform/Foundation/FileSystem.h"
#include "Platform/Foundation/FolderWatch.h"
#include "Platform/Foundation/NSLog.h"
#include "Platform/Foundation/NSUserDefaults.h"
#include "Platform/Foundation/PageBuffer.h"
#include "Platform/UIKit/UIDevice.h"
#include "Platform/UIKit/UIKeyCommand.h"
#include "Platform/UIKit/UINibConnections.h"
#include "Platform/UIKit/UIPasteboard.h"

UI_REGISTER_CLASS(Start);

// The list screen's keys. Buttons of Start.json take theirs by name ("keyCommand").
namespace {
const UIKeyCommands startKeyCommands{
    {.name = "list.edit",
     .where = UIKeyScope::list,
     .keys = {"e"},
     .does = "Edit / Done: switches editing mode"},
    {.name = "list.portfolio",
     .where = UIKeyScope::list,
     .keys = {"o"},
     .does = "opens the maker's web page",
     .rank = UIKeyHintRank::useful},
    // The buttons under the footer, for the mouse, take these.
    {.name = "list.undo",
     .where = UIKeyScope::list,
     .keys = {"u"},
     .does = "undoes the last change to the list"},
    {.name = "list.redo",
     .where = UIKeyScope::list,
     .keys = {UIKey::ctrlR},
     .does = "redoes what was undone",
     .rank = UIKeyHintRank::useful},
    {.name = "list.removeBought",
     .where = UIKeyScope::list,
     .keys = {"c"},
     .does = "removes every bought product, as one change"},
    {.name = "list.untickAll",
     .where = UIKeyScope::list,
     .keys = {"U"},
     .does = "unticks every product, as one change",
     .rank = UIKeyHintRank::useful},
    {.name = "list.copy",
     .where = UIKeyScope::list,
     .keys = {"y"},
     .does = "copies the list as plain text to the clipboard"},
    // Not a key: a paste arrives as one piece of text, which Start::pasteText takes.
    {.name = "list.paste",
     .where = UIKeyScope::list,
     .keys = {UIKey::paste},
     .does = "adds one product a line, as one change; a line as --print writes it keeps its "
             "quantity, price and mark"},
};
const UIKeyCommandAction<Start> findKeyCommand{
    {.name = "list.find",
     .where = UIKeyScope::list,
     .keys = {"/"},
     .does = "finds a product: the highlight goes to the first one whose name holds what is "
             "typed on the bottom line, whatever its case and accents",
     .hints = {{"/", "find"}},
     .rank = UIKeyHintRank::useful},
    &Start::beginSearch,
    &Start::canSearch};
const UIKeyCommandAction<Start> findNextKeyCommand{
    {.name = "list.findNext",
     .where = UIKeyScope::list,
     .keys = {"n"},
     .shownKeys = "n, N",
     .does = "goes to the next or previous product that the last search finds, round the ends "
             "of the list",
     .hints = {{"n/N", "next/previous"}},
     .rank = UIKeyHintRank::useful},
    &Start::findNext,
    &Start::hasSearch};
const UIKeyCommandAction<Start> findPreviousKeyCommand{
    {.name = "list.findPrevious", .where = UIKeyScope::list, .keys = {"N"}},
    &Start::findPrevious,
    &Start::hasSearch};
const UIKeyCommandAction<Start> addKeyCommand{{.name = "list.add",
                                               .where = UIKeyScope::list,
                                               .keys = {"a", "+"},
                                               .does = "adds a product",
                                               .hints = {{"a/+", "Add"}}},
                                              &Start::addItem};
// Beside the described keys: one key to edit without editing mode, and Esc to leave it.
const UIKeyCommandAction<Start> editProductKeyCommand{
    {.name = "list.editProduct",
     .where = UIKeyScope::list,
     .keys = {UIKey::f4},
     .does = "opens the highlighted product in the form, as a tap in editing mode does; the "
             "list stays in its mode",
     .hints = {{"F4", "edit product"}},
     .rank = UIKeyHintRank::useful},
    &Start::editHighlightedProduct,
    &Start::hasHighlightedProduct};
const UIKeyCommandAction<Start> leaveEditingKeyCommand{
    {.name = "list.leaveEditing",
     .where = UIKeyScope::listEditing,
     .when = "while no Delete button shows and no row is picked up",
     .keys = {UIKey::escape},
     .does = "leaves editing mode, as Done does",
     .hints = {{"Esc", "Done"}},
     .rank = UIKeyHintRank::useful},
    &Start::editTable,
    &Start::canLeaveEditingByEscape};
const bool startKeysDescribed = [] {
    UIKeyTable::describe(UIKeyCommandName::searchEdit,
                         "edits the search; the highlight goes to the first product that "
                         "matches");
    UIKeyTable::describe(UIKeyCommandName::searchEnd,
                         "ends the search, the highlight where it is (another key ends it too, "
                         "and does what it does)");
    UIKeyTable::describe(UIKeyCommandName::listSelect,
                         "taps the highlighted row: marks it bought or not (in editing mode: "
                         "opens it in the form)");
    return true;
}();

// The last part of a path: what the message line has room for. The log names the whole path.
std::string fileName(const std::string& path) {
    return path.substr(path.rfind('/') + 1);
}

// A word about the stored list that the user must not miss, said where the window may not show yet
// (the first screen) or where the event under way goes on to say what it did: it comes after
// both, and stays until the next key.
void showNotice(std::string text) {
    NSTimer::scheduledTimerWithTimeInterval(0.0, [text = std::move(text)] {
        if (UIWindow* window = UIWindow::keyWindow()) {
            window->showMessage(text, UIWindow::kUntilNextKey);
        } else {
            NSLog("%s", text.c_str());
        }
    });
}

// Undo can start afresh, the list cannot: a history that the file holds as anything but a text is
// kept aside alone, and the list is read.
const bool historyExpendable = NSUserDefaults::declareExpendableKey(Start::kHistoryKey);
}  // namespace

// What the interface file "Start" connects: its outlets (the screen's own fields) and its actions.
const bool Start::nibOutlets_ = UIRegisterNibOutlets<Start>({
    {"table", &Start::table_},
    {"editButton", &Start::editButton_},
    {"doneButton", &Start::doneButton_},
    {"addButton", &Start::addButton_},
    {"form",
     [](Start& start, const UINibOutletValue& to) {
         start.form_ = to.as<Form>();
         start.form_->setStart(start.sharedSelf<Start>());
     }},
    {"overall", &Start::overall_},
    {"progress", &Start::progress_},
    {"leftToBuy", &Start::leftToBuy_},
    {"header", &Start::header_},
    {"footer", &Start::footer_},
    {"emptyList", &Start::emptyList_},
});
namespace {
const bool kNibActions = UIRegisterNibActions<Start>({
    {"addItem", &Start::addItem},
    {"editTable", &Start::editTable},
    {"openPortfolio", &Start::openPortfolio},
    {"undo", &Start::undo},
    {"redo", &Start::redo},
    {"removeBought", &Start::removeBought},
    {"untickAll", &Start::untickAll},
    {"copyList", &Start::copyList},
});
}  // namespace

Start::Start() : UIViewController("Start") {
    model_.onChange = [this] { modelChanged(); };
    model_.recordsHistory = keepsHistory_;
    // Each change in the history says which copy of the list made it: where the list is shared
    // between devices, undo takes back only this one's.
    const UIDevice& device = UIDevice::currentDevice();
    model_.device = device.name() + " " + device.identifierForVendor();
}

Start::~Start() {
    // The table may outlive this screen in a delayed reload; it must not call back into it.
    if (table_) {
        if (table_->dataSource() == this) {
            table_->setDataSource(nullptr);
        }
        if (table_->delegate() == this) {
            table_->setDelegate(nullptr);
        }
    }
    if (form_) {
        form_->setStart(nullptr);
    }
}

void Start::viewDidLoad() {
    setTitle("Cestovo");
    navigationItem().setRightBarButtonItem(addButton_);
    navigationItem().setLeftBarButtonItem(editButton_);
    model_.products.clear();
    if (table_) {
        table_->setAllowsSelectionDuringEditing(true);
    }

    // First-run default: the key gets a value on the very first start only.
    NSUserDefaults& defaults = NSUserDefaults::standardUserDefaults();
    if (!defaults.hasObjectForKey(kProductsKey)) {
        defaults.setObjectForKey("", kProductsKey);
        saveStore();
    }

    if (table_) {
        table_->setTableFooterView(footer_);
        table_->setTableHeaderView(header_);
    }
    rebuildProductsArray();
    rebuildOverallAndProgress();
    watchStoreFolder();
    UIViewController::viewDidLoad();

    // A stored file that could not be read has been moved aside: without a word the list would
    // seem simply empty.
    if (const std::string aside = defaults.takeMovedAside(); !aside.empty()) {
        showNotice("Could not read the list; kept it in " + fileName(aside));
    }
}

void Start::editTable() {
    if (!table_) {
        return;
    }
    table_->setEditing(!table_->isEditing());
    navigationItem().setLeftBarButtonItem(table_->isEditing() ? doneButton_ : editButton_, false);
}

void Start::formOnDemand() {
    if (form_) {
        return;
    }
    form_ = std::make_shared<Form>();
    form_->setStart(sharedSelf<Start>());
}

void Start::showForm(const FormValues& values) {
    if (UINavigationController* navigation = navigationController()) {
        navigation->pushViewControllerAnimated(form_, true);
    }
    form_->autofill(values.name, values.quantity, values.price);
}

void Start::addItem() {
    formOnDemand();
    const FormValues empty = model_.addItem();
    showForm(empty);
}

void Start::openPortfolio() {
    if (std::optional<NSURL> url = NSURL::URLWithString(kMakerAddress)) {
        UIApplication::sharedApplication().openURL(*url);
    }
}

void Start::modelChanged() {
    if (holdRebuild_) {
        rebuildPending_ = true;
        return;
    }
    rebuildDatabase();
}

void Start::rebuildDatabase() {
    rebuildOverallAndProgress();
    // Never over a version not seen: a list another device put in the store's place since it
    // was last read or written is merged with this change before the change is written.
    takeInOutsideChange(/*beforeWrite=*/true);
    writeDatabase();
}

void Start::writeDatabase(bool synchronizeNow) {
    NSUserDefaults& defaults = NSUserDefaults::standardUserDefaults();
    // The list goes to the store in pieces that the store escapes as they come: a long list is
    // never held as a whole text beside the one the store keeps, and its file is written while
    // the list is encoded. The history's fingerprint of the list is taken from the same pieces,
    // as the store keeps them (never invalid UTF-8).
    ListTextFingerprint fingerprint;
    defaults.setObjectForKeyInPieces(
        kProductsKey,
        [&](const DefaultsJSON::PieceSink& sink) {
            textFromProductsInPieces(model_.products, sink);
        },
        [&](std::string_view piece) { fingerprint.add(piece); }, synchronizeNow);
    // The history goes into the same write as the list: after any crash both are old or both
    // are new.
    if (model_.recordsHistory) {
        // The newest change names the list it led to, which a merge with another device's
        // version walks back through.
        model_.history.noteStored(fingerprint.value());
        defaults.setObjectForKey(model_.history.text(fingerprint.value()), kHistoryKey);
    }
    // Only after a merge: a list never shared carries no base, and a tick writes none.
    if (base_ && std::exchange(baseChanged_, false)) {
        defaults.setObjectForKey(textFromProducts(*base_), kBaseKey);
    }
    if (synchronizeNow) {
        saveStore();
    }
}

void Start::watchStoreFolder() {
    const std::string& path = NSUserDefaults::standardUserDefaults().path();
    if (path.empty()) {
        return;
    }
    const std::string folder = FileSystem::parentOf(path);
    if (SharedFolder::isSynced(folder)) {
        if (std::string why = SharedFolder::keepOwnFilesHome(path); !why.empty()) {
            NSLog("The spare and temporary files may be carried to other devices: %s", why.c_str());
        }
    }
    std::weak_ptr<Start> self = sharedSelf<Start>();
    watch_ = std::make_unique<FolderWatch>(folder, [self](const std::vector<std::string>& names) {
        if (std::shared_ptr<Start> start = self.lock()) {
            start->storeFolderChanged(names);
        }
    });
    takeInConflictCopies();
}

void Start::storeFolderChanged(const std::vector<std::string>& names) {
    const std::string& path = NSUserDefaults::standardUserDefaults().path();
    const std::string storeName = path.substr(path.find_last_of('/') + 1);
    bool store = false;
    bool copies = false;
    for (const std::string& name : names) {
        // An empty name: events were lost, anything may have changed.
        store = store || name.empty() || name == storeName;
        copies = copies || name.empty() || SharedFolder::isConflictCopy(path, name);
        if (name == ".stfolder") {
            SharedFolder::keepOwnFilesHome(path);
        }
    }
    // This device's own writes leave the file it wrote in place: they are never taken in.
    if (store && takeInOutsideChange(/*beforeWrite=*/false)) {
        // Shown before it is flushed: the durable write took a fifth of the time until the list
        // showed at 100,000 entries (bench_process, "change from elsewhere shown"). It is in the
        // store's copy at once, so a quit in between saves it, and any write checks first.
        writeDatabase(/*synchronizeNow=*/false);
        NSTimer::scheduledTimerWithTimeInterval(0.001, [] { saveStore(); });
    }
    if (copies) {
        takeInConflictCopies();
    }
}

namespace {

// A version of the list as a store's file holds it, for a merge.
struct StoredVersion {
    std::vector<Product> list;
    std::vector<std::string> skipped;  // its lines that hold no product
    uint64_t fingerprint = 0;
    ListHistory history;
    ListVersion version() const { return ListVersion{list, fingerprint, history}; }
};

StoredVersion storedVersion(const std::optional<std::string>& listText,
                            const std::optional<std::string>& historyText) {
    StoredVersion stored;
    const std::string text = listText.value_or(std::string());
    stored.list = productsFromText(text, stored.skipped);
    stored.fingerprint = listTextFingerprint(text);
    std::string why;
    if (historyText) {
        if (std::optional<ListHistory> history =
                ListHistory::fromText(*historyText, stored.fingerprint, &why)) {
            stored.history = std::move(*history);
        }
    }
    return stored;
}

}  // namespace

bool Start::takeInOutsideChange(bool beforeWrite) {
    NSUserDefaults& defaults = NSUserDefaults::standardUserDefaults();
    // A delivery removes the old file a moment before it renames the new one in.
    constexpr double kDeliveryWait = 0.5;
    if (defaults.fileInPlace(beforeWrite ? kDeliveryWait : 0) != SaveFile::InPlace::Replaced) {
        return false;
    }
    // A change that could not be saved is in the list here, not in the file read now.
    const bool unsaved = defaults.hasUnsavedChanges();
    std::string why;
    switch (defaults.reloadFromDisk(why)) {
        case NSUserDefaults::ReadResult::Read:
            break;
        case NSUserDefaults::ReadResult::Missing:
            return false;
        case NSUserDefaults::ReadResult::Unreadable: {
            // This device's list takes its place, once a copy of it is kept beside the store:
            // nothing another device wrote is lost, and the file in place is readable again.
            std::ifstream file(defaults.path(), std::ios::binary);
            std::string bytes((std::istreambuf_iterator<char>(file)),
                              std::istreambuf_iterator<char>());
            defaults.keepAsideBeforeWriting("unreadable-from-elsewhere", std::move(bytes),
                                            "the list from another device");
            showMessage("The list from another device could not be read: " + why);
            return true;
        }
    }
    const StoredVersion theirs =
        storedVersion(defaults.objectForKey(kProductsKey), defaults.objectForKey(kHistoryKey));
    keepLinesAside(theirs.skipped);
    if (!base_) {
        if (std::optional<std::string> base = defaults.objectForKey(kBaseKey)) {
            base_ = productsFromText(*base);
        }
    }
    const Marks marks = currentMarks();
    const TakenIn taken = takeIn(model_, theirs.version(), base_);
    base_ = taken.base;
    baseChanged_ = true;
    if (taken.how == TakenIn::How::nothingNew) {
        // The file holds this very list, or one that this device went on from.
        return !taken.sameList || unsaved;
    }
    showTakenIn(marks);
    showMessage(std::string(kUpdatedMessage));
    // A list taken as it is, is the file in place already: written back, it would only travel
    // back to where it came from and cross the next change made there. The mark of the update
    // goes with the next change made here.
    return taken.how == TakenIn::How::merged || unsaved;
}

Start::Marks Start::currentMarks() const {
    Marks marks;
    if (hasHighlightedProduct()) {
        marks.highlightedRow = static_cast<std::size_t>(table_->highlightedRow()->row());
        marks.highlighted = model_.products[marks.highlightedRow];
    }
    if (model_.editID >= 0 && static_cast<std::size_t>(model_.editID) < model_.products.size()) {
        marks.editing = model_.products[static_cast<std::size_t>(model_.editID)];
    }
    return marks;
}

void Start::showTakenIn(const Marks& marks) {
    if (marks.editing) {
        // The form stays open on its product wherever the merge put it; a product deleted
        // elsewhere while it was being edited is added back when the form is saved.
        const std::optional<std::size_t> row =
            sameProductIn(model_.products, *marks.editing, static_cast<std::size_t>(model_.editID));
        model_.editID = row ? static_cast<int32_t>(*row) : -1;
    }
    settleTable();
    showWholeList();
    rebuildOverallAndProgress();
    if (marks.highlighted && !model_.products.empty()) {
        const std::optional<std::size_t> row =
            sameProductIn(model_.products, *marks.highlighted, marks.highlightedRow);
        highlight(row ? *row : std::min(marks.highlightedRow, model_.products.size() - 1));
    }
}

void Start::takeInConflictCopies() {
    const std::string path = NSUserDefaults::standardUserDefaults().path();
    if (path.empty()) {
        return;
    }
    for (const std::string& copy : SharedFolder::conflictCopies(path)) {
        DefaultsJSON::Object values;
        std::string why;
        const NSUserDefaults::ReadResult read =
            NSUserDefaults::readWithoutChanging(copy, values, why);
        if (read == NSUserDefaults::ReadResult::Missing) {
            continue;
        }
        const std::string name = copy.substr(copy.find_last_of('/') + 1);
        if (read == NSUserDefaults::ReadResult::Unreadable) {
            if (std::find(unreadableCopies_.begin(), unreadableCopies_.end(), copy) ==
                unreadableCopies_.end()) {
                unreadableCopies_.push_back(copy);
                NSLog("The copy of the list %s cannot be read (%s); it is kept", copy.c_str(),
                      why.c_str());
                showMessage("A copy of the list could not be read and is kept: " + name);
            }
            continue;
        }
        auto value = [&](std::string_view key) -> std::optional<std::string> {
            const auto found = values.find(key);
            return found == values.end() ? std::nullopt : std::optional(found->second);
        };
        // The list in place first, so that the copy is merged into the newest list there is.
        const bool outside = takeInOutsideChange(/*beforeWrite=*/true);
        const StoredVersion theirs = storedVersion(value(kProductsKey), value(kHistoryKey));
        keepLinesAside(theirs.skipped);
        const Marks marks = currentMarks();
        const TakenIn taken = takeIn(model_, theirs.version(), base_);
        if (taken.how != TakenIn::How::nothingNew) {
            base_ = taken.base;
            baseChanged_ = true;
            showTakenIn(marks);
            showMessage(std::string(kUpdatedMessage));
        }
        // A copy that brings only lines that hold no product is written too, which keeps them
        // aside before the copy goes.
        if (taken.how != TakenIn::How::nothingNew || outside || !theirs.skipped.empty()) {
            writeDatabase();
        }
        // The copy goes only once what it held is stored.
        if (NSUserDefaults::standardUserDefaults().hasUnsavedChanges()) {
            continue;
        }
        if (unlink(copy.c_str()) != 0 && errno != ENOENT) {
            NSLog("The copy of the list %s was merged in but could not be removed: %s",
                  copy.c_str(), FileSystem::errorText(errno).c_str());
        }
    }
}

// Lines of a stored text that hold no product (a hand edit) are no part of the list, and the next
// write of the list would drop them for good: the store keeps them in a file of their own before
// it writes. Lines found since the last write that kept any go together.
void Start::keepLinesAside(const std::vector<std::string>& lines) {
    if (lines.empty()) {
        return;
    }
    NSUserDefaults& defaults = NSUserDefaults::standardUserDefaults();
    if (!defaults.keepsTextAsideBeforeWriting()) {
        linesAside_.clear();  // a write has kept them aside
    }
    linesAside_.insert(linesAside_.end(), lines.begin(), lines.end());
    std::string text;
    for (const std::string& line : linesAside_) {
        text += line;
        text += '\n';
    }
    defaults.keepAsideBeforeWriting(
        "unreadable-lines", std::move(text),
        std::to_string(linesAside_.size()) +
            (linesAside_.size() == 1 ? " unreadable line" : " unreadable lines"));
}

bool Start::saveStore() {
    NSUserDefaults& defaults = NSUserDefaults::standardUserDefaults();
    const bool saved = defaults.synchronize();
    const std::string& reason = defaults.failureReason();
    UIApplication::sharedApplication().setStandingMessage(saved ? std::string()
                                                          : reason.empty()
                                                              ? std::string("Not saved")
                                                              : "Not saved: " + reason);
    if (const std::optional<NSUserDefaults::KeptAside> kept = defaults.takeKeptAside()) {
        showNotice(kept->what + " kept in " + fileName(kept->path));
    }
    return saved;
}

void Start::loadHistory(uint64_t listFingerprint,
                        const std::function<uint64_t()>& sizeFirstFingerprint) {
    model_.history.clear();
    if (!model_.recordsHistory) {
        return;
    }
    NSUserDefaults& defaults = NSUserDefaults::standardUserDefaults();
    std::optional<std::string> stored = defaults.objectForKey(kHistoryKey);
    if (!stored) {
        return;
    }
    const uint64_t fingerprint =
        ListHistory::sizeFirstFingerprint(*stored) ? sizeFirstFingerprint() : listFingerprint;
    std::string why;
    if (std::optional<ListHistory> history = ListHistory::fromText(*stored, fingerprint, &why)) {
        model_.history = std::move(*history);
        return;
    }
    // The list is read whatever became of its history; the history starts empty.
    defaults.keepValueAside(kHistoryKey, "the undo history " + why);
}

void Start::rebuildProductsArray() {
    model_.products.clear();
    NSUserDefaults& defaults = NSUserDefaults::standardUserDefaults();
    // The stored text is counted where it is kept, so that the list is allocated once, at its
    // size, its pages made ready at once, and then comes over in pieces: a big list is never held
    // as a whole plain text. The history's fingerprint of the list is taken from the same pieces.
    const std::optional<NSUserDefaults::TextCounts> counts =
        defaults.countLineFeedsAndTabs(kProductsKey);
    const bool stored = counts && counts->bytes > 0;
    ProductsTextReader reader;
    ListTextFingerprint fingerprint;
    std::size_t storedBytes = 0;
    if (stored) {
        reader.expect(counts->lineFeeds, counts->tabs);
        const std::span<std::byte> room = reader.room();
        preparePages(room.data(), room.size());
        defaults.objectForKeyInPieces(kProductsKey, [&](std::string_view piece) {
            reader.read(piece);
            fingerprint.add(piece);
            storedBytes += piece.size();
        });
    }
    loadHistory(fingerprint.value(), [&] {
        ListTextFingerprint older = ListTextFingerprint::sizeFirst(storedBytes);
        defaults.objectForKeyInPieces(kProductsKey,
                                      [&](std::string_view piece) { older.add(piece); });
        return older.value();
    });
    if (!stored) {
        return;
    }
    // The decoded list takes the place of the empty one whole: a big list is never held twice.
    model_.products = reader.finish();
    keepLinesAside(reader.takeSkippedLines());
    if (table_) {
        table_->reloadData();
    }
}

void Start::rebuildOverallAndProgress() {
    ListFigures figures = listFigures(model_.products);
    if (overall_) {
        overall_->setText(std::move(figures.overall));
    }
    if (progress_) {
        progress_->setText(std::move(figures.progress));
    }
    if (leftToBuy_) {
        leftToBuy_->setText(std::move(figures.leftToBuy));
    }
    if (header_) {
        header_->setNeedsLayout();  // a longer figure moves the ones after it
    }
}

void Start::settleTable() {
    // A row being carried or a Delete button showing names a row of the list as it was; once
    // the whole list may change under them they would name another one.
    if (table_) {
        if (table_->reorderingRow()) {
            table_->cancelReorder();
        }
        table_->hideDeleteButton();
    }
}

void Start::showWholeList() {
    if (table_) {
        table_->reloadData();
    }
}

void Start::showMessage(std::string text) {
    lastMessage_ = text;
    UIApplication::sharedApplication().showMessage(std::move(text));
}

void Start::changeWholeList(const std::function<WholeListChange()>& change) {
    settleTable();
    const WholeListChange made = change();
    if (made.changed) {
        showWholeList();
    }
    showMessage(made.message);
}

namespace {

// What an undo or a redo says: "Undone: ...", "Nothing to undo", ...
std::string stepMessage(const ListModel::Step& step, const std::string& done,
                        const std::string& verb) {
    if (step.done) {
        return done + ": " + step.words;
    }
    if (step.reachedUpdate) {
        return "Nothing more to " + verb + ": the list was updated from another device";
    }
    return "Nothing to " + verb +
           (step.historyDropped ? ": the list was changed outside Cestovo" : "");
}

// What a change of every bought product says: how many it changed, and the way back.
std::string boughtMessage(std::size_t count, const char* one, const char* many) {
    if (count == 0) {
        return "No bought products";
    }
    return std::to_string(count) + (count == 1 ? one : many) + " — u undoes";
}

}  // namespace

void Start::undo() {
    changeWholeList([this] {
        const ListModel::Step step = model_.undo();
        return WholeListChange{step.done, stepMessage(step, "Undone", "undo")};
    });
}

void Start::redo() {
    changeWholeList([this] {
        const ListModel::Step step = model_.redo();
        return WholeListChange{step.done, stepMessage(step, "Redone", "redo")};
    });
}

void Start::removeBought() {
    changeWholeList([this] {
        const std::size_t removed = model_.removeBought();
        return WholeListChange{removed > 0, boughtMessage(removed, " bought product removed",
                                                          " bought products removed")};
    });
}

void Start::untickAll() {
    changeWholeList([this] {
        const std::size_t unticked = model_.untickAll();
        return WholeListChange{unticked > 0,
                               boughtMessage(unticked, " product unticked", " products unticked")};
    });
}

void Start::copyList() {
    const std::size_t count = model_.products.size();
    std::weak_ptr<Start> self = sharedSelf<Start>();
    UIPasteboard::generalPasteboard().setString(
        listPrintout(model_.products, ListPrintoutFormat::text),
        [self, count](const std::string& how) {
            std::shared_ptr<Start> start = self.lock();
            if (!start) {
                return;
            }
            if (how.empty()) {
                start->showMessage("The list could not be copied: no clipboard was found");
                return;
            }
            start->showMessage(std::string(count == 0 ? "The empty list" : "The list") +
                               (count == 0   ? std::string()
                                : count == 1 ? std::string(" of 1 product")
                                             : " of " + std::to_string(count) + " products") +
                               " copied " + how);
        });
}

bool Start::canSearch() const {
    return table_ && !table_->reorderingRow();
}

bool Start::hasSearch() const {
    return canSearch() && !lastSearch_.empty();
}

void Start::highlight(std::size_t row) {
    if (table_) {
        table_->setHighlightedRow(NSIndexPath(static_cast<int32_t>(row), 0));
    }
}

void Start::beginSearch() {
    UIWindow* window = view() ? view()->window() : nullptr;
    if (window == nullptr) {
        return;
    }
    std::weak_ptr<Start> self = sharedSelf<Start>();
    window->beginPrompt({.lead = "/",
                         .changed =
                             [self](const std::string& text) {
                                 if (std::shared_ptr<Start> start = self.lock()) {
                                     start->searchChanged(text);
                                 }
                             },
                         .ended = {}});
}

void Start::searchChanged(const std::string& text) {
    UIWindow* window = view() ? view()->window() : nullptr;
    if (text.empty()) {
        if (window != nullptr) {
            window->setPromptNote("");
        }
        return;
    }
    lastSearch_ = text;
    const std::optional<ListSearch::Found> found = ListSearch(text).first(model_.products);
    if (found) {
        highlight(found->row);
    }
    if (window != nullptr) {
        window->setPromptNote(found ? "" : "No product matches");
    }
}

void Start::find(bool forwards) {
    if (lastSearch_.empty()) {
        return;
    }
    std::size_t from = model_.products.size();  // none highlighted: from an end
    if (table_) {
        if (const std::optional<NSIndexPath> row = table_->highlightedRow();
            row && row->row() >= 0) {
            from = static_cast<std::size_t>(row->row());
        }
    }
    const std::optional<ListSearch::Found> found =
        ListSearch(lastSearch_).next(model_.products, from, forwards);
    if (!found) {
        showMessage("No product matches");
        return;
    }
    highlight(found->row);
    if (found->wrapped) {
        showMessage(forwards ? "Search went on from the top" : "Search went on from the bottom");
    }
}

void Start::findNext() {
    find(true);
}

void Start::findPrevious() {
    find(false);
}

bool Start::pasteText(const std::string& text) {
    if (!table_) {
        return false;
    }
    std::vector<Product> pasted = productsFromPastedText(text);
    const std::size_t first = model_.products.size();
    std::string name = pasted.size() == 1 ? pasted.front().productName : std::string();
    changeWholeList([&] {
        const std::size_t added = model_.addProducts(std::move(pasted));
        std::string message = "Nothing added: the paste holds no product";
        if (added == 1) {
            message = (name.empty() ? std::string("An unnamed product") : name) + " added";
        } else if (added > 1) {
            message = std::to_string(added) + " products added";
        }
        return WholeListChange{added > 0, added > 0 ? message + " — u undoes" : message};
    });
    if (first < model_.products.size()) {
        highlight(first);
    }
    return true;
}

void Start::saveInfoFromForm(std::string name, int32_t quantity, float price) {
    const bool adding =
        model_.editID < 0 || static_cast<size_t>(model_.editID) >= model_.products.size();
    model_.saveInfoFromForm(std::move(name), quantity, price);
    if (table_) {
        table_->reloadData();
        // The keyboard highlight goes to the product just saved and brings it into view: an
        // added one lands at the bottom, maybe below the screen.
        const auto row = adding ? static_cast<int32_t>(model_.products.size()) - 1 : model_.editID;
        if (row >= 0) {
            table_->setHighlightedRow(NSIndexPath(row, 0));
        }
    }
}

int Start::numberOfSectionsInTableView(UITableView& /*tableView*/) {
    return model_.numberOfSectionsInTableView();
}

int Start::tableViewNumberOfRowsInSection(UITableView& /*tableView*/, int /*section*/) {
    return model_.numberOfRowsInSection();
}

std::shared_ptr<UITableViewCell> Start::tableViewCellForRowAtIndexPath(UITableView& tableView,
                                                                       NSIndexPath indexPath) {
    std::shared_ptr<UITableViewCell> cell =
        tableView.dequeueReusableCellWithIdentifier(std::string(CellIdentifier));
    if (!cell) {
        cell = std::make_shared<UITableViewCell>(UITableViewCellStyleSubtitle,
                                                 std::string(CellIdentifier));
    }
    if (model_.isPlaceholderRow()) {
        if (emptyList_) {
            cell->contentView()->addSubview(emptyList_);
        }
        cell->setSelectionStyle(UITableViewCellSelectionStyleNone);
        return cell;
    }
    // A reused cell may still hold the placeholder view.
    if (emptyList_) {
        emptyList_->removeFromSuperview();
    }
    cell->setSelectionStyle(UITableViewCellSelectionStyleBlue);
    const int32_t row = indexPath.row();
    cell->textLabel()->setText(model_.titleText(row));
    if (std::shared_ptr<UILabel> detail = cell->detailTextLabel()) {
        detail->setText(model_.detailText(row));
    }
    cell->setAccessoryType(model_.boughtMark(row) ? UITableViewCellAccessoryCheckmark
                                                  : UITableViewCellAccessoryNone);
    return cell;
}

bool Start::tableViewCanEditRowAtIndexPath(UITableView& /*tableView*/, NSIndexPath indexPath) {
    return model_.canEditRow(indexPath.row());
}

bool Start::tableViewCanMoveRowAtIndexPath(UITableView& /*tableView*/, NSIndexPath indexPath) {
    return model_.canMoveRow(indexPath.row());
}

void Start::scheduleDelayedReload() {
    if (!table_) {
        return;
    }
    NSTimer::scheduledTimerWithTimeInterval(0.5, table_, &UITableView::reloadData, {}, false);
}

void Start::tableViewMoveRowAtIndexPathToIndexPath(UITableView& /*tableView*/, NSIndexPath from,
                                                   NSIndexPath to) {
    model_.moveRow(from.row(), to.row());
    scheduleDelayedReload();
}

void Start::tableViewCommitEditingStyleForRowAtIndexPath(UITableView& tableView,
                                                         UITableViewCellEditingStyle editingStyle,
                                                         NSIndexPath indexPath) {
    const size_t before = model_.products.size();
    model_.commitEditingStyle(editingStyle, indexPath.row());
    // The table checks that exactly one row went; tell it only of a deletion that happened.
    if (model_.products.size() + 1 != before) {
        return;
    }
    tableView.deleteRowsAtIndexPathsWithRowAnimation({indexPath}, UITableViewRowAnimationLeft);
    scheduleDelayedReload();
    // Beside the described steps, which say nothing: a product never goes without a word, and
    // the word names the way back, as c and U do.
    if (const ListChange* deletion = model_.history.nextUndo()) {
        showMessage(deletion->words(model_.products) + " — u undoes");
    }
}

void Start::tableViewDidSelectRowAtIndexPath(UITableView& tableView, NSIndexPath indexPath) {
    selectRow(tableView, indexPath, table_ ? table_->isEditing() : tableView.isEditing());
}

void Start::editHighlightedProduct() {
    if (!hasHighlightedProduct()) {
        return;
    }
    // The road of a tap in editing mode, while the table stays as it is.
    selectRow(*table_, *table_->highlightedRow(), true);
}

bool Start::hasHighlightedProduct() const {
    if (!table_ || model_.products.empty()) {
        return false;
    }
    const std::optional<NSIndexPath> row = table_->highlightedRow();
    return row && row->row() >= 0 && static_cast<size_t>(row->row()) < model_.products.size();
}

bool Start::canLeaveEditingByEscape() const {
    // Esc first hides a Delete button or puts a picked-up row back, as the table does.
    return table_ && table_->isEditing() && !table_->rowShowingDeleteButton() &&
           !table_->reorderingRow();
}

void Start::selectRow(UITableView& tableView, NSIndexPath indexPath, bool editing) {
    if (model_.products.empty()) {
        return;
    }

    // The model writes the list as soon as it toggles a mark; hold that write back until the
    // row shows the new mark.
    holdRebuild_ = true;
    const ListModel::Selection selection = model_.didSelectRow(indexPath.row(), editing);
    holdRebuild_ = false;

    switch (selection.kind) {
        case ListModel::Selection::Kind::startEdit:
            formOnDemand();
            showForm(selection.fill);
            break;
        case ListModel::Selection::Kind::toggled:
            if (std::shared_ptr<UITableViewCell> cell =
                    tableView.cellForRowAtIndexPath(indexPath)) {
                cell->setAccessoryType(selection.bought ? UITableViewCellAccessoryCheckmark
                                                        : UITableViewCellAccessoryNone);
            }
            break;
        case ListModel::Selection::Kind::nothing:
            break;
    }
    if (std::exchange(rebuildPending_, false)) {
        rebuildDatabase();
    }
    tableView.deselectRowAtIndexPathAnimated(indexPath, true);
}
