#pragma once

#include <memory>

class AddressBookRecord;
class NewPersonViewController;

class NewPersonViewControllerDelegate {
public:
    virtual ~NewPersonViewControllerDelegate() = default;
    // The card as saved in the address book, or null when the user cancelled.
    virtual void newPersonViewControllerDidComplete(NewPersonViewController* controller,
                                                    const std::shared_ptr<AddressBookRecord>& person) = 0;
};
