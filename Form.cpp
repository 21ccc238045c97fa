/*
 * Runs the item form, which edits one entry. The three text fields sit as accessory views in a
 * fixed three-row table, Save and Cancel sit in the navigation bar, and a decimal toolbar fades in
 * while the price is edited. Outlets and actions are registered against the interface file "Form"
 * during static initialization, so the fields are filled when it loads. All text rules come from
 * the ItemEntry functions, and the form only carries text between them and the fields. Save
 * returns to the list's root screen and passes the parsed values to the weakly held list screen;
 * the destructor unhooks the form from views that may outlive it.
 */
#include "Form.h"

#include <optional>

#include "Classes/Start.h"
#include "ListData/ItemEntry.h"
#include "Platform/UIKit/UIKeyCommand.h"
#include "Platform/UIKit/UINibConnections.h"

UI_REGISTER_CLASS(Form);

// The item form's keys: Form.json's buttons take theirs by name ("keyCommand").
namespace {
// Each entry binds keys to a named command scoped to the form. The two toolbar commands also carry
// a condition and a label for their keys; Save and Cancel carry neither.
const UIKeyCommands formKeyCommands{
    {.name = "form.point",
     .where = UIKeyScope::form,
     .when = "while the toolbar shows",
     .keys = {UIKey::f2, UIKey::altPeriod},
     .shownKeys = "F2 or Alt-.",
     .does = "taps the toolbar's \".\" button"},
    {.name = "form.ninetyNine",
     .where = UIKeyScope::form,
     .when = "while the toolbar shows",
     .keys = {UIKey::f3, UIKey::alt9},
     .shownKeys = "F3 or Alt-9",
     .does = "taps the toolbar's \".99\" button"},
    {.name = "form.save", .where = UIKeyScope::form, .keys = {UIKey::ctrlS}, .does = "Save"},
    {.name = "form.cancel", .where = UIKeyScope::form, .keys = {UIKey::escape}, .does = "Cancel"},
};
// The lambda runs once, during static initialization, only to call describe; the bool gives that
// call a place to run and is never read.
const bool formKeysDescribed = [] {
    UIKeyTable::describe(UIKeyCommandName::formReturn,
                         "the return key: in the name field, moves to the price field");
    return true;
}();
}  // namespace

// What the interface file "Form" connects: its outlets (the screen's own fields) and its actions.
const bool Form::nibOutlets_ = UIRegisterNibOutlets<Form>({
    {"table", &Form::table_},
    {"nameField", &Form::nameField_},
    {"qtyField", &Form::qtyField_},
    {"priceField", &Form::priceField_},
    {"saveButton", &Form::saveButton_},
    {"cancelButton", &Form::cancelButton_},
    {"decimalToolbar", &Form::decimalToolbar_},
});
namespace {
// Connects the interface file's action names to member functions, so the buttons reach the form
// without code that wires them by hand.
const bool kNibActions = UIRegisterNibActions<Form>({
    {"savePressed", &Form::savePressed},
    {"cancelPressed", &Form::cancelPressed},
    {"inputPoint", &Form::inputPoint},
    {"input99", &Form::input99},
});
}  // namespace

Form::Form() : UIViewController("Form") {}

Form::~Form() {
    detachFromViews();
}

void Form::detachFromViews() {
    // Fields and the table can outlive the form (a pending focus timer holds the name field);
    // they must not call back into it.
    for (const std::shared_ptr<UITextField>& field : {nameField_, qtyField_, priceField_}) {
        // The delegate is cleared only while it is still this form, so a field that has since been
        // given another delegate keeps it.
        if (field && field->delegate() == this) {
            field->setDelegate(nullptr);
        }
    }
    if (table_) {
        if (table_->dataSource() == this) {
            table_->setDataSource(nullptr);
        }
        if (table_->delegate() == this) {
            table_->setDelegate(nullptr);
        }
    }
}

void Form::viewDidLoad() {
    UIViewController::viewDidLoad();
    // Save takes the place of the back button: save and cancel are the only ways back.
    navigationItem().setLeftBarButtonItem(saveButton_);
    // Cancel sits on the right, opposite Save.
    navigationItem().setRightBarButtonItem(cancelButton_);
    setTitle("Product");
    // The toolbar starts invisible; textFieldDidBeginEditing shows it only for the price field.
    if (decimalToolbar_) {
        decimalToolbar_->setAlpha(0.0);
    }
}

int Form::numberOfSectionsInTableView(UITableView& /*tableView*/) {
    return 1;
}

int Form::tableViewNumberOfRowsInSection(UITableView& /*tableView*/, int /*section*/) {
    // Three fixed rows, one per field, which must match the cases in
    // tableViewCellForRowAtIndexPath.
    return 3;
}

std::shared_ptr<UITableViewCell> Form::tableViewCellForRowAtIndexPath(UITableView& tableView,
                                                                      NSIndexPath indexPath) {
    std::shared_ptr<UITableViewCell> cell =
        tableView.dequeueReusableCellWithIdentifier(std::string(CellIdentifier));
    if (!cell) {
        cell = std::make_shared<UITableViewCell>(CGRectZero, std::string(CellIdentifier));
    }
    // The rows run name, price, quantity, so row 1 is price even though quantity comes first
    // elsewhere in the form.
    switch (indexPath.row()) {
        case 0:
            cell->textLabel()->setText("Name:");
            // Each field object is handed to whichever cell shows its row, so typed text lives in
            // the field and survives cell reuse.
            cell->setAccessoryView(nameField_);
            break;
        case 1:
            cell->textLabel()->setText("Price:");
            cell->setAccessoryView(priceField_);
            break;
        case 2:
            cell->textLabel()->setText("Quantity:");
            cell->setAccessoryView(qtyField_);
            break;
        default:
            break;
    }
    return cell;
}

void Form::tableViewDidSelectRowAtIndexPath(UITableView& tableView, NSIndexPath indexPath) {
    // Deselects at once so a tap leaves no highlight; editing happens in the row's accessory
    // field.
    tableView.deselectRowAtIndexPathAnimated(indexPath, true);
}

void Form::textFieldDidBeginEditing(UITextField& textField) {
    // Fades over half a second: to fully visible when the price field starts editing, and out
    // again when any other field does.
    UIView::beginAnimationsContext("", nullptr);
    UIView::setAnimationDuration(0.5);
    if (decimalToolbar_) {
        decimalToolbar_->setAlpha(&textField == priceField_.get() ? 1.0 : 0.0);
    }
    UIView::commitAnimations();
}

bool Form::textFieldShouldReturn(UITextField& textField) {
    // Return in the name field moves the focus to the price field; in the other fields it only
    // returns true.
    if (&textField == nameField_.get() && priceField_) {
        priceField_->becomeFirstResponder();
    }
    return true;
}

bool Form::textFieldShouldChangeCharactersInRangeReplacementString(UITextField& textField,
                                                                   NSRange /*range*/,
                                                                   const std::string& replacement) {
    // Only the price field is filtered. For example, with "3.4" a typed "9" is allowed because one
    // character follows the point, but with "3.49" the next digit is refused. Deletions always
    // pass.
    if (&textField == priceField_.get()) {
        return acceptsPriceEdit(textField.text(), replacement);
    }
    return true;
}

void Form::inputPoint() {
    if (!priceField_) {
        return;
    }
    // When the text already holds a point there is no result, so a second tap leaves the text
    // unchanged.
    if (std::optional<std::string> text = priceTextAddingPoint(priceField_->text())) {
        priceField_->setText(std::move(*text));
    }
}

void Form::input99() {
    if (!priceField_) {
        return;
    }
    // Replaces the text with its integer value, as intValue reads it, followed by ".99", dropping
    // any decimals that were typed.
    priceField_->setText(priceTextWith99(priceField_->text()));
}

void Form::autofill(std::string_view name, int32_t quantity, float price) {
    // A zero quantity or price gives an empty field. For example, quantity 0 and price 2.5 give ""
    // and "2.50", and every field is overwritten.
    FieldTexts texts = fillInTexts(name, quantity, price);
    if (nameField_) {
        nameField_->setText(std::move(texts.name));
    }
    if (qtyField_) {
        qtyField_->setText(std::move(texts.quantity));
    }
    if (priceField_) {
        priceField_->setText(std::move(texts.price));
    }
    if (nameField_) {
        // The timer holds the field, not the form, until it has fired.
        NSTimer::scheduledTimerWithTimeInterval(
            0.1, [field = nameField_](NSTimer&) { field->becomeFirstResponder(); }, {}, false);
    }
}

void Form::savePressed() {
    if (UINavigationController* navigation = navigationController()) {
        navigation->popToRootViewControllerAnimated(true);
    }
    // A missing outlet is read as empty text.
    const FormValues values = valuesFromTexts(nameField_ ? nameField_->text() : std::string(),
                                              qtyField_ ? qtyField_->text() : std::string(),
                                              priceField_ ? priceField_->text() : std::string());
    // When the list screen is already gone, the values are dropped without notice.
    if (std::shared_ptr<Start> list = start_.lock()) {
        list->saveInfoFromForm(values.name, values.quantity, values.price);
    }
}

// Leaves the fields' text as it is; the next autofill replaces all three.
void Form::cancelPressed() {
    if (UINavigationController* navigation = navigationController()) {
        navigation->popToRootViewControllerAnimated(true);
    }
}
