#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ListData/ListModel.h"
#include "Platform/UIKit/UIKit.h"

class Form;
class FolderWatch;

// The list screen: the root of the navigation controller. It shows the list in its table, keeps
// the list model that the table callbacks forward to, writes every change to the store and opens
// the item form for adds and edits.
class Start : public UIViewController, public UITableViewDelegate, public UITableViewDataSource {
  public:
    // The reuse identifier of every row's cell.
    static constexpr std::string_view CellIdentifier = "Cell";
    // The store key that holds the whole list.
    static constexpr std::string_view kProductsKey = "productsDB";
    // The store key that holds the changes that can be undone and redone, written beside the
    // list in the same write so that the two always agree. It must sort after kProductsKey: the
    // store writes its file in the keys' order, and writes a long list's file while the list
    // comes; the history, set after the list, keeps that file only when it comes after the list
    // in it. Sorting before, it would send the store back to writing every tick's file whole
    // (the static_assert below; tests/Foundation/SaveFileTest.cpp shows both orders).
    static constexpr std::string_view kHistoryKey = "productsHistory";
    // Where the list is shared between devices: the last list this device knew both held, the
    // ancestor of a merge whose histories cannot reach a common list. Kept beside the list, never
    // in it, and only once the list has been shared.
    static constexpr std::string_view kBaseKey = "productsSharedBase";
    // Said when the list took in a change made on another device.
    static constexpr std::string_view kUpdatedMessage = "List updated from another device";
    // The maker's web page, opened by openPortfolio.
    static constexpr std::string_view kMakerAddress = "https://cestovo.example.org/";

    Start();
    ~Start() override;

    // Whether list screens made from now on keep (and store) the history of changes. The
    // application always does; the application benchmark turns it off to weigh what the
    // history costs a change.
    static void setKeepsHistory(bool keeps) { keepsHistory_ = keeps; }

    void viewDidLoad() override;

    // Actions.
    void addItem();
    void editTable();
    void openPortfolio();
    // Beyond the list screen's described actions: take the last change back, make it again,
    // remove every bought product, untick every product, copy the list as text. Each says on the
    // message line what it did.
    void undo();
    void redo();
    void removeBought();
    void untickAll();
    void copyList();

    // The store and the totals.
    void rebuildDatabase();
    // Where another program (a sync engine) changed the store's folder: `names` as FolderWatch
    // gives them. A new list in the store's place is taken in and shown, a copy made of it when
    // two devices changed it at once is merged in and removed.
    void storeFolderChanged(const std::vector<std::string>& names);
    // Writes the store's changes to its file. When that fails, the message line says "Not saved:"
    // and why, and keeps saying it, through other messages, until a write succeeds; the list on
    // screen stays as changed, and the next change (or quitting) tries again.
    static bool saveStore();
    void rebuildProductsArray();
    void rebuildOverallAndProgress();

    // Called by the item form after it has started its way back to this screen.
    void saveInfoFromForm(std::string name, int32_t quantity, float price);

    // Table data source.
    int numberOfSectionsInTableView(UITableView& tableView) override;
    int tableViewNumberOfRowsInSection(UITableView& tableView, int section) override;
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& tableView,
                                                                    NSIndexPath indexPath) override;
    bool tableViewCanEditRowAtIndexPath(UITableView& tableView, NSIndexPath indexPath) override;
    bool tableViewCanMoveRowAtIndexPath(UITableView& tableView, NSIndexPath indexPath) override;
    void tableViewCommitEditingStyleForRowAtIndexPath(UITableView& tableView,
                                                      UITableViewCellEditingStyle editingStyle,
                                                      NSIndexPath indexPath) override;
    bool respondsToCommitEditingStyle() const override { return true; }
    void tableViewMoveRowAtIndexPathToIndexPath(UITableView& tableView, NSIndexPath from,
                                                NSIndexPath to) override;
    bool respondsToMoveRow() const override { return true; }

    // Table delegate.
    void tableViewDidSelectRowAtIndexPath(UITableView& tableView, NSIndexPath indexPath) override;

    // `/`: asks on the bottom line for a piece of a name and highlights the first product that
    // holds it while it is typed ("No product matches" when none does). `n` and `N` go on to the
    // next and previous product it finds, round the ends of the list.
    void beginSearch();
    void findNext();
    void findPrevious();
    bool canSearch() const;
    bool hasSearch() const;
    const std::string& lastSearch() const { return lastSearch_; }
    // A paste while no field has the focus: one product a line, as one change (PastedList.h).
    bool pasteText(const std::string& text) override;

    // Opens the highlighted product in the item form, exactly as a tap on its row in editing
    // mode would, without switching editing mode on. Nothing without a highlighted product.
    void editHighlightedProduct();
    bool hasHighlightedProduct() const;
    // Whether Esc leaves editing mode now: in it, with no Delete button shown and no row carried.
    bool canLeaveEditingByEscape() const;

    // The editID property.
    int32_t editID() const { return model_.editID; }
    void setEditID(int32_t editID) { model_.editID = editID; }

    // Read access for the application's tests.
    const std::vector<Product>& products() const { return model_.products; }
    bool edited() const { return model_.edited; }
    const std::shared_ptr<Form>& form() const { return form_; }
    const std::shared_ptr<UITableView>& table() const { return table_; }
    const std::shared_ptr<UILabel>& overall() const { return overall_; }
    const std::shared_ptr<UILabel>& progress() const { return progress_; }
    const std::shared_ptr<UILabel>& leftToBuy() const { return leftToBuy_; }
    const std::shared_ptr<UIBarButtonItem>& editButton() const { return editButton_; }
    const std::shared_ptr<UIBarButtonItem>& doneButton() const { return doneButton_; }
    const std::shared_ptr<UIBarButtonItem>& addButton() const { return addButton_; }
    const std::shared_ptr<UIView>& emptyList() const { return emptyList_; }
    const ListHistory& history() const { return model_.history; }
    const std::string& lastMessage() const { return lastMessage_; }

  private:
    // The outlets of the interface file "Start", declared in Start.cpp beside its actions.
    static const bool nibOutlets_;

    // Creates the item form at the first add or edit; later ones reuse it.
    void formOnDemand();
    // Pushes the item form and fills it.
    void showForm(const FormValues& values);
    // Reloads the table half a second from now, which renumbers the rows after a move or a
    // deletion.
    void scheduleDelayedReload();
    // Runs for every change of the list model.
    void modelChanged();
    // Reads the history stored beside the list text just read; a damaged one is kept aside.
    // `sizeFirstFingerprint` gives the list's fingerprint in its older form, which only a
    // history written in that form needs.
    void loadHistory(uint64_t listFingerprint,
                     const std::function<uint64_t()>& sizeFirstFingerprint);
    // Writes the list, its history and, once shared, the base to the store; without
    // `synchronizeNow`, only to the store's copy, for saveStore to write.
    void writeDatabase(bool synchronizeNow = true);
    // Takes in the version of the list that another device put in the store's place since this
    // one last read or wrote it, if any, and shows it. True when the store must be written: the
    // merge, or this device's list that went on from the one put there, is not on disk yet.
    // `beforeWrite`: a store briefly missing is waited for, since a write would take its place.
    bool takeInOutsideChange(bool beforeWrite);
    // Merges in each copy of the list that Syncthing made, stores the result, then removes it.
    void takeInConflictCopies();
    // Has the lines of a stored text that hold no product kept aside before the next write.
    void keepLinesAside(const std::vector<std::string>& lines);
    // Watches the store's folder for changes made by another program; keeps Syncthing from
    // carrying this device's own files.
    void watchStoreFolder();
    // The products the highlight and the form stand on, to be found again after a merge.
    struct Marks {
        std::optional<Product> highlighted;
        std::size_t highlightedRow = 0;
        std::optional<Product> editing;
    };
    Marks currentMarks() const;
    // After a version from another device was taken in: the whole list shown, the highlight and
    // the form's product found again where they went.
    void showTakenIn(const Marks& marks);
    // Before a change that may move any row: no row carried, no Delete button showing.
    void settleTable();
    // After a change that may move any row: the rows, their numbers and the totals at once.
    void showWholeList();
    // A change that may move any row, which says on the message line what it did: the table
    // settled before it, the whole list shown after it when it changed anything.
    struct WholeListChange {
        bool changed = false;
        std::string message;
    };
    void changeWholeList(const std::function<WholeListChange()>& change);
    void showMessage(std::string text);
    // What a tap on a row does: with `editing`, the edit of the entry; otherwise the toggle.
    void selectRow(UITableView& tableView, NSIndexPath indexPath, bool editing);

    std::shared_ptr<UITableView> table_;
    std::shared_ptr<UIBarButtonItem> editButton_;
    std::shared_ptr<UIBarButtonItem> doneButton_;
    std::shared_ptr<UIBarButtonItem> addButton_;
    std::shared_ptr<Form> form_;
    // products, editID and edited.
    ListModel model_;
    std::shared_ptr<UILabel> overall_;
    std::shared_ptr<UILabel> progress_;
    // Beside the two figures: the cost of what is not bought yet.
    std::shared_ptr<UILabel> leftToBuy_;
    std::shared_ptr<UIView> header_;
    std::shared_ptr<UIView> footer_;
    std::shared_ptr<UIView> emptyList_;

    // While a tap toggles a mark, the write waits until the row shows the new mark.
    bool holdRebuild_ = false;
    bool rebuildPending_ = false;
    std::string lastMessage_;
    // What the search on the bottom line looked for last.
    std::string lastSearch_;
    void searchChanged(const std::string& text);
    void find(bool forwards);
    void highlight(std::size_t row);
    static inline bool keepsHistory_ = true;
    // See kBaseKey: held once the list has been shared, written with the next change after it
    // changed.
    std::optional<std::vector<Product>> base_;
    bool baseChanged_ = false;
    // Copies that could not be read, said once each.
    std::vector<std::string> unreadableCopies_;
    // The lines that keepLinesAside was given since a write last kept some aside.
    std::vector<std::string> linesAside_;
    std::unique_ptr<FolderWatch> watch_;
};

static_assert(Start::kProductsKey < Start::kHistoryKey,
              "the history is set after the list: its key must sort after the list's");
static_assert(Start::kHistoryKey < Start::kBaseKey,
              "the base is set after the history: its key must sort after the history's");
