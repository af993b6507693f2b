#pragma once

#include <cstdint>
#include <memory>

class AddressBookPerson;
class BuddyAccount;

// Where contacts find their address-book persons. The address book installs itself at start-up;
// without one no contact is linked to a person.
class AddressBookPort {
public:
    virtual ~AddressBookPort();

    // The person whose handles name the contact, or null.
    virtual std::shared_ptr<AddressBookPerson> lookupPerson(const BuddyAccount& contact) = 0;
    // The person of the record id, or null.
    virtual std::shared_ptr<AddressBookPerson> lookupPersonByID(std::int32_t personID) = 0;

    static void install(std::shared_ptr<AddressBookPort> port);
    static AddressBookPort* current();
};
