/*
 * Runs the flow of the picker: it starts on the list of people, and its screens report taps back
 * here, where the owner's delegate is asked or told. A chosen person leads to a pushed screen of
 * details, while a chosen detail or Cancel is only passed on, so closing the picker is left to the
 * owner.
 */
#include "platform/addressbookui/PeoplePickerNavigationController.h"

#include "platform/addressbookui/PeopleListController.h"
#include "platform/addressbookui/PersonPropertiesController.h"

PeoplePickerNavigationController::PeoplePickerNavigationController(std::shared_ptr<AddressBook> addressBook)
    : addressBook_(std::move(addressBook))
{
    list_ = std::make_shared<PeopleListController>(this);
    pushViewController(list_, false);
}

PeoplePickerNavigationController::~PeoplePickerNavigationController() = default;

void PeoplePickerNavigationController::personSelected(const std::shared_ptr<AddressBookRecord>& person)
{
    if (person == nullptr)
        return;
    // Without a delegate nobody can object, so the details are shown.
    if (delegate_ != nullptr && !delegate_->shouldContinueAfterSelectingPerson(this, person))
        return;
    pushViewController(std::make_shared<PersonPropertiesController>(this, person), true);
}

void PeoplePickerNavigationController::propertySelected(const std::shared_ptr<AddressBookRecord>& person,
                                                        PersonProperty property, int identifier)
{
    if (delegate_ != nullptr)
        delegate_->shouldContinueAfterSelectingPersonProperty(this, person, property, identifier);
}

void PeoplePickerNavigationController::cancel()
{
    if (delegate_ != nullptr)
        delegate_->peoplePickerDidCancel(this);
}
