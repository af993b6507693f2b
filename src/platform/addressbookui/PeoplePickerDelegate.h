#pragma once

#include <memory>

class AddressBookRecord;
class PeoplePickerNavigationController;

// The lists of a card that a picker offers to choose from.
enum class PersonProperty { Phone, Email, InstantMessage };

// What a people picker asks and tells its owner. A chosen person goes on to its details only when
// the owner answers true; a chosen entry of the details does nothing more than tell.
class PeoplePickerDelegate {
public:
    virtual ~PeoplePickerDelegate() = default;
    virtual bool shouldContinueAfterSelectingPerson(PeoplePickerNavigationController* picker,
                                                    const std::shared_ptr<AddressBookRecord>& person) = 0;
    // The identifier is the entry's (LabeledValue or InstantMessageHandle).
    virtual bool shouldContinueAfterSelectingPersonProperty(PeoplePickerNavigationController* picker,
                                                            const std::shared_ptr<AddressBookRecord>& person,
                                                            PersonProperty property, int identifier)
    {
        return false;
    }
    virtual void peoplePickerDidCancel(PeoplePickerNavigationController* picker) = 0;
};
