#pragma once

#include "platform/ui/TableViewController.h"

#include <memory>

class AddressBook;
class AddressBookRecord;
class ImageView;
class NewPersonViewControllerDelegate;
class PersonFieldCell;

// A form for a new card: the picture it was given, first and last name, nickname; Cancel and
// Done. Done files the card in the address book and writes it; a card that cannot be written is
// taken back, told in an alert, and the form stays for another try or Cancel. The delegate then
// hears the saved card, or none for Cancel.
class NewPersonViewController : public TableViewController {
public:
    static constexpr double kRowHeight = 44;
    static constexpr double kPictureSize = 64;

    // The form fills its fields from the displayed person (a new record of the caller's).
    NewPersonViewController(std::shared_ptr<AddressBook> addressBook,
                            std::shared_ptr<AddressBookRecord> displayedPerson);
    ~NewPersonViewController() override;

    NewPersonViewControllerDelegate* newPersonViewDelegate() const { return delegate_; }
    void setNewPersonViewDelegate(NewPersonViewControllerDelegate* delegate) { delegate_ = delegate; }
    const std::shared_ptr<AddressBookRecord>& displayedPerson() const { return person_; }
    PersonFieldCell* firstNameCell() const { return cells_[0].get(); }
    PersonFieldCell* lastNameCell() const { return cells_[1].get(); }
    PersonFieldCell* nicknameCell() const { return cells_[2].get(); }

    void done();
    void cancel();

    void viewDidLoad() override;
    int numberOfRowsInSection(TableView* tableView, int section) override;
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView* tableView,
                                                         const IndexPath& indexPath) override;
    double heightForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    std::optional<IndexPath> willSelectRowAtIndexPath(TableView* tableView,
                                                      const IndexPath& indexPath) override;

private:
    std::shared_ptr<AddressBook> addressBook_;
    std::shared_ptr<AddressBookRecord> person_;
    NewPersonViewControllerDelegate* delegate_ = nullptr;
    std::shared_ptr<PersonFieldCell> cells_[3];
    bool finished_ = false;
};
