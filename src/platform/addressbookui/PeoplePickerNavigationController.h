#pragma once

#include "platform/addressbookui/PeoplePickerDelegate.h"
#include "platform/ui/NavigationController.h"

#include <memory>

class AddressBook;
class PeopleListController;

// Picks a person of the user's address book: the list of every card by name, with Cancel, and,
// when the owner lets it go on, the chosen person's phone numbers, e-mail addresses and handles.
// The picker holds the address book while it shows; the owner is not held.
class PeoplePickerNavigationController : public NavigationController {
public:
    explicit PeoplePickerNavigationController(std::shared_ptr<AddressBook> addressBook);
    ~PeoplePickerNavigationController() override;

    AddressBook& addressBook() const { return *addressBook_; }
    const std::shared_ptr<AddressBook>& sharedAddressBook() const { return addressBook_; }
    PeoplePickerDelegate* peoplePickerDelegate() const { return delegate_; }
    void setPeoplePickerDelegate(PeoplePickerDelegate* delegate) { delegate_ = delegate; }
    // The first screen, the list of people; its left bar item is the owner's to set.
    PeopleListController* peopleList() const { return list_.get(); }

    // From the screens of the picker.
    void personSelected(const std::shared_ptr<AddressBookRecord>& person);
    void propertySelected(const std::shared_ptr<AddressBookRecord>& person, PersonProperty property,
                          int identifier);
    void cancel();

private:
    std::shared_ptr<AddressBook> addressBook_;
    std::shared_ptr<PeopleListController> list_;
    PeoplePickerDelegate* delegate_ = nullptr;
};
