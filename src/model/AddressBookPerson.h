#pragma once

#include "model/Account.h"

#include <QString>

#include <cstdint>
#include <memory>

class BuddyAccount;

// What a contact needs of the address-book person it is linked to. Persons are owned by the
// address book's person map; contacts point at them weakly.
class AddressBookPerson : public Account {
public:
    ~AddressBookPerson() override;

    virtual std::int32_t personID() const = 0;
    // The record's composite name; may be empty.
    virtual QString displayName() const = 0;
    // The record's picture, or a null image.
    virtual Image displayPicture() = 0;
    // The record's picture made at the size it is shown (points), or a null image.
    virtual Image displayPicture(float width, float height) = 0;
    // Told by the contact when it links or unlinks itself.
    virtual void buddyAccountAdded(const std::shared_ptr<BuddyAccount>& contact) = 0;
    virtual void buddyAccountRemoved(const std::shared_ptr<BuddyAccount>& contact) = 0;
};
