#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "Platform/UIKit/UIKit.h"

class Start;

// The item form: one entry as three labelled fields (name, price, quantity) in a table, Save and
// Cancel in the navigation bar, and a toolbar with the "." and ".99" buttons that shows while the
// price is being edited. One form serves every add and edit of the list screen.
class Form : public UIViewController,
             public UITableViewDelegate,
             public UITableViewDataSource,
             public UITextFieldDelegate {
  public:
    // The reuse identifier of the three rows' cells.
    static constexpr std::string_view CellIdentifier = "Cell";

    Form();
    ~Form() override;

    // The list screen that receives the saved values. Held weakly: the list screen owns the form,
    // and the two would otherwise keep each other alive past the end of the application.
    std::shared_ptr<Start> start() const { return start_.lock(); }
    void setStart(const std::shared_ptr<Start>& start) { start_ = start; }

    void viewDidLoad() override;

    // Fills the three fields and gives the name field the focus a tenth of a second later.
    void autofill(std::string_view name, int32_t quantity, float price);

    // Actions.
    void savePressed();
    void cancelPressed();
    void inputPoint();
    void input99();

    // Table data source and delegate.
    int numberOfSectionsInTableView(UITableView& tableView) override;
    int tableViewNumberOfRowsInSection(UITableView& tableView, int section) override;
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& tableView,
                                                                    NSIndexPath indexPath) override;
    void tableViewDidSelectRowAtIndexPath(UITableView& tableView, NSIndexPath indexPath) override;

    // Text field delegate, for all three fields.
    void textFieldDidBeginEditing(UITextField& textField) override;
    bool textFieldShouldReturn(UITextField& textField) override;
    bool textFieldShouldChangeCharactersInRangeReplacementString(
        UITextField& textField, NSRange range, const std::string& replacement) override;

    // Read access for the application's tests.
    const std::shared_ptr<UITableView>& table() const { return table_; }
    const std::shared_ptr<UITextField>& nameField() const { return nameField_; }
    const std::shared_ptr<UITextField>& qtyField() const { return qtyField_; }
    const std::shared_ptr<UITextField>& priceField() const { return priceField_; }
    const std::shared_ptr<UIBarButtonItem>& saveButton() const { return saveButton_; }
    const std::shared_ptr<UIBarButtonItem>& cancelButton() const { return cancelButton_; }
    const std::shared_ptr<UIToolbar>& decimalToolbar() const { return decimalToolbar_; }

  private:
    // The outlets of the interface file "Form", declared in Form.cpp beside its actions.
    static const bool nibOutlets_;

    void detachFromViews();

    std::shared_ptr<UITableView> table_;
    std::weak_ptr<Start> start_;
    std::shared_ptr<UITextField> nameField_;
    std::shared_ptr<UITextField> qtyField_;
    std::shared_ptr<UITextField> priceField_;
    std::shared_ptr<UIBarButtonItem> saveButton_;
    std::shared_ptr<UIBarButtonItem> cancelButton_;
    std::shared_ptr<UIToolbar> decimalToolbar_;
};
