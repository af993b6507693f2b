// The contact details' link to an address-book card: a card picked from the address book or made
// anew, unlinking, and the person's contacts edited in its details.
#include "contacts/BuddyInfoController.h"

#include "contacts/IMHandleCell.h"
#include "foundation/Localized.h"
#include "foundation/Log.h"
#include "foundation/Util.h"
#include "model/ABPersonObject.h"
#include "model/BuddyAccount.h"
#include "model/Icon.h"
#include "platform/addressbookui/NewPersonViewController.h"
#include "platform/addressbookui/PeopleListController.h"
#include "platform/addressbookui/PeoplePickerNavigationController.h"
#include "platform/contacts/AddressBookRecord.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/TableView.h"
#include "screenkit/Navigator.h"
#include "shell/Alerts.h"
#include "shell/BackgroundsAndColors.h"
#include "shell/EditScreenCloser.h"
#include "shell/PelluneNavigationController.h"
#include "shell/PopoverControllerPelluneCategory.h"
#include "shell/PopoveredNav.h"
#include "shell/ServerEventHub.h"

namespace {

void postBuddyListChange()
{
    BuddyListChangeNotification.post();
}

} // namespace

// Puts a card screen in one of three places: inside the popover that already shows these details,
// as a form sheet, or in a new popover at the link button. The first that applies wins, so
// formSheet has no effect while a host popover holds the details.
void BuddyInfoController::showCardScreen(const std::shared_ptr<ViewController>& screen, bool formSheet)
{
    // On a second call, such as the new card form opened from the picker, the host is already
    // known and detailsContent_ still holds the details. Looking it up again would store the card
    // screen there and lose the way back.
    std::shared_ptr<PopoverController> host = hostPopover_.lock();
    if (host == nullptr || detailsContent_ == nullptr) {
        // One popover shows at a time: a card screen opened from a popover takes its place.
        if (PopoverController* own = PopoveredNav::currentPopover(*this);
            own != nullptr && own->isPopoverVisible()) {
            host = own->shared_from_this();
            hostPopover_ = host;
            // The popover's present content is kept so that closeCardScreens can put it back; the
            // popover itself is held weakly.
            detailsContent_ = own->contentViewController()->shared_from_this();
            const std::weak_ptr<BuddyInfoController> weak = self();
            // Dismissed with a card screen in it: this screen's navigation goes with it.
            host->setDismissHandler([weak] {
                if (const auto screenGone = weak.lock())
                    screenGone->detailsContent_.reset();
            });
        }
    }
    if (host != nullptr && detailsContent_ != nullptr) {
        host->setContentViewController(screen, true);
        PopoverControllerPelluneCategory::refreshContentSizeAnimated(*host, true);
        return;
    }
    if (formSheet) {
        delayLaunchControllerModal(screen);
        return;
    }
    // A new popover takes a navigation controller and needs the footer's link button as its
    // anchor. If either is missing, nothing is shown.
    auto navigation = std::dynamic_pointer_cast<NavigationController>(screen);
    if (navigation == nullptr || linkToABCardButton_ == nullptr)
        return;
    if (popover_ != nullptr && popover_->isPopoverVisible())
        popover_->dismissPopover(false);
    popover_ = PopoverControllerPelluneCategory::initWithNavigationControllerAndResizeContentView(navigation);
    PopoverControllerPelluneCategory::presentPopoverFromRectAndUpdateContentSize(
        *popover_, linkToABCardButton_->bounds(), linkToABCardButton_.get());
}

// Undoes whichever of showCardScreen's places is in use and forgets them all. With nothing open
// each step finds nothing to close, so the callbacks call it on success, failure and cancel alike.
void BuddyInfoController::closeCardScreens()
{
    if (const auto host = hostPopover_.lock(); host != nullptr && detailsContent_ != nullptr) {
        // The handler is removed before the swap because it drops detailsContent_. From here on
        // the popover holds the details again and needs no clean-up from this screen.
        host->setDismissHandler({});
        host->setContentViewController(detailsContent_, true);
        detailsContent_.reset();
        PopoverControllerPelluneCategory::refreshContentSizeAnimated(*host, true);
    }
    hostPopover_.reset();
    if (popover_ != nullptr && popover_->isPopoverVisible())
        popover_->dismissPopover(true);
    popover_.reset();
    if (const auto form = newPersonForm_.lock();
        form != nullptr && form->parentViewController() != nullptr &&
        form->navigationController() != nullptr &&
        form->navigationController()->parentViewController() != nullptr)
        form->dismissModalViewController(true);
    newPersonForm_.reset();
}

// A contact that already has a card gets no picker. The Add button in the people list leads on to
// a new card, and either way the delegate callbacks below finish the link.
void BuddyInfoController::doLaunchSelectContactFromAddressBook()
{
    if (buddyAccount_ == nullptr || buddyAccount_->ABPerson() != nullptr)
        return;
    auto picker = std::make_shared<PeoplePickerNavigationController>(ABPersonObject::sharedAddressBook());
    picker->setPeoplePickerDelegate(this);
    BackgroundsAndColors::setTintColorForNavBar(picker->navigationBar());
    picker->peopleList()->navigationItem()->setLeftBarButtonItem(std::make_shared<BarButtonItem>(
        BarButtonSystemItem::Add, [this](BarButtonItem*) { doLaunchNewPersonCard(); }, lifetime()));
    showCardScreen(picker, false);
}

// Links as soon as a person is tapped and returns false, so the picker does not go on to that
// person's card. The screens close even when linking failed, since linkToPerson has shown its
// error by then.
bool BuddyInfoController::shouldContinueAfterSelectingPerson(PeoplePickerNavigationController*,
                                                             const std::shared_ptr<AddressBookRecord>& person)
{
    const bool linked = person != nullptr && linkToPerson(person->recordID());
    closeCardScreens();
    if (linked) {
        postBuddyListChange();
        toContactTab();
    }
    return false;
}

bool BuddyInfoController::shouldContinueAfterSelectingPersonProperty(
    PeoplePickerNavigationController*, const std::shared_ptr<AddressBookRecord>&, PersonProperty, int)
{
    closeCardScreens();
    return false;
}

void BuddyInfoController::peoplePickerDidCancel(PeoplePickerNavigationController*)
{
    closeCardScreens();
}

// Fills a new card from what is known of the contact and opens the form for it. The link is made
// later, in newPersonViewControllerDidComplete.
void BuddyInfoController::doLaunchNewPersonCard()
{
    if (buddyAccount_ == nullptr)
        return;
    auto record = std::make_shared<AddressBookRecord>();
    // A missing icon, the no-icon marker and an icon without data all leave the card without a
    // picture.
    if (const auto icon = buddyAccount_->iconObject();
        icon != nullptr && !icon->isNoIcon() && !icon->imageData().isEmpty())
        record->setImageData(icon->imageData());
    record->setNickname(buddyAccount_->display());
    record->setName(buddyAccount_->extendedProperty(QStringLiteral("firstName")),
                    buddyAccount_->extendedProperty(QStringLiteral("lastName")));
    auto form = std::make_shared<NewPersonViewController>(ABPersonObject::sharedAddressBook(), record);
    form->setNewPersonViewDelegate(this);
    newPersonForm_ = form;
    if (hostPopover_.lock() != nullptr && detailsContent_ != nullptr) {
        showCardScreen(EditScreenCloser::navigationControllerPelluneStyle(form), true);
        return;
    }
    // The picker's popover goes first; the form follows once it has.
    const bool pickerShown = popover_ != nullptr && popover_->isPopoverVisible();
    if (pickerShown)
        popover_->dismissPopover(true);
    popover_.reset();
    // The closure holds the form, which keeps it alive until it is presented; newPersonForm_ is
    // only a weak pointer.
    performLater(QStringLiteral("newPersonCard"), pickerShown ? 0 : 0.5,
                 [this, form] { delayLaunchControllerModal(form); });
}

// A navigation controller is presented as it is; any other controller is wrapped in one first.
// Without a navigator nothing is presented.
void BuddyInfoController::delayLaunchControllerModal(const std::shared_ptr<ViewController>& controller)
{
    if (navigator_ == nullptr || controller == nullptr)
        return;
    const auto navigation = std::dynamic_pointer_cast<NavigationController>(controller);
    navigator_->presentModal(navigation != nullptr ? navigation
                                                   : EditScreenCloser::navigationControllerPelluneStyle(controller),
                             ModalPresentationStyle::FormSheet, this);
}

void BuddyInfoController::newPersonViewControllerDidComplete(NewPersonViewController*,
                                                             const std::shared_ptr<AddressBookRecord>& person)
{
    if (person == nullptr) {
        closeCardScreens();
        return;
    }
    const bool linked = linkToPerson(person->recordID());
    closeCardScreens();
    if (linked) {
        postBuddyListChange();
        toContactTab();
    }
}

// Returns true only when linkBuddyAccount gives back a person. On a null result the user is told,
// and callers must neither post a change nor switch to the person.
bool BuddyInfoController::linkToPerson(std::int32_t personID)
{
    if (buddyAccount_ == nullptr)
        return false;
    QString error;
    if (ABPersonObject::linkBuddyAccount(buddyAccount_, personID, &error) != nullptr)
        return true;
    QString message = localized("error.addressbook.link",
                                "The address book card could not be saved, so %@ was not linked to it.");
    Alerts::showError(localized("error.addressbook.link.title", "Card Not Linked"),
                      message.replace(QStringLiteral("%@"), buddyAccount_->display()));
    return false;
}

// Returns true once the contact is unlinked, after announcing the change. On false the contact is
// still linked and callers must go on showing the person.
bool BuddyInfoController::unlinkPersonForBuddyAccount(const std::shared_ptr<BuddyAccount>& contact)
{
    if (contact == nullptr)
        return false;
    QString error;
    if (!ABPersonObject::unlinkBuddyAccount(contact, &error)) {
        QString message = localized("error.addressbook.unlink",
                                    "The address book card could not be saved, so %@ is still linked to it.");
        Alerts::showError(localized("error.addressbook.unlink.title", "Card Not Changed"),
                          message.replace(QStringLiteral("%@"), contact->display()));
        return false;
    }
    postBuddyListChange();
    return true;
}

// Turns the screen from the contact to the person it is now linked to. Both fields are settled
// before invalidateData, which decides by them what to build.
void BuddyInfoController::toContactTab()
{
    if (buddyAccount_ == nullptr)
        return;
    const auto person = std::dynamic_pointer_cast<ABPersonObject>(buddyAccount_->ABPerson());
    if (person == nullptr)
        return;
    personObject_ = person;
    buddyAccount_.reset();
    invalidateData();
    doTransition();
}

// Editing a person's contacts

bool BuddyInfoController::canEditRowAtIndexPath(TableView* tableView, const IndexPath& indexPath)
{
    // Only a person's contact rows can be edited or moved; the casts in the methods below rely on
    // the same row type.
    return dynamic_cast<IMHandleCell*>(cellForRowAtIndexPath(tableView, indexPath).get()) != nullptr;
}

bool BuddyInfoController::canMoveRowAtIndexPath(TableView* tableView, const IndexPath& indexPath)
{
    return canEditRowAtIndexPath(tableView, indexPath);
}

TableViewCellEditingStyle BuddyInfoController::editingStyleForRowAtIndexPath(TableView* tableView,
                                                                             const IndexPath& indexPath)
{
    return canEditRowAtIndexPath(tableView, indexPath) ? TableViewCellEditingStyle::Delete
                                                       : TableViewCellEditingStyle::None;
}

bool BuddyInfoController::shouldIndentWhileEditingRowAtIndexPath(TableView*, const IndexPath&)
{
    return false;
}

void BuddyInfoController::commitEditingStyle(TableView* tableView, TableViewCellEditingStyle style,
                                             const IndexPath& indexPath)
{
    auto* row = dynamic_cast<IMHandleCell*>(cellForRowAtIndexPath(tableView, indexPath).get());
    if (style != TableViewCellEditingStyle::Delete || row == nullptr || personObject_ == nullptr)
        return;
    // Both are copied out first, because the row is dropped when the cells are rebuilt and
    // personObject_ may be reset below.
    const std::shared_ptr<BuddyAccount> contact = row->buddyAccount();
    const std::shared_ptr<ABPersonObject> person = personObject_;
    // When the last contact leaves, the person has none left to list, so the screen turns to that
    // contact. Editing ends with it, as a contact's own rows are left out while the table edits.
    if (unlinkPersonForBuddyAccount(contact) && person->allExistingBuddyAccounts().isEmpty()) {
        buddyAccount_ = contact;
        personObject_.reset();
        tableView->setEditing(false, false);
    }
    // Runs after a failed unlink too, which brings the row back.
    invalidateData();
    doTransition();
}

void BuddyInfoController::moveRowAtIndexPath(TableView* tableView, const IndexPath& from, const IndexPath& to)
{
    auto* row = dynamic_cast<IMHandleCell*>(cellForRowAtIndexPath(tableView, from).get());
    if (row == nullptr || personObject_ == nullptr)
        return;
    // to.row is an index into the person's contacts because their rows are the first section, and
    // while editing the only one. Dropping the second of three rows on top passes 0.
    personObject_->setBuddyAccount(row->buddyAccount(), to.row);
    rebuildCells();
    tableView->reloadData();
}
