/*
 * Shows the address book's cards as one sorted list of rows and hands a tapped card to the picker
 * that owns the screen. Row counts, cell texts and taps all index into the same sorted copy, so
 * they agree with one another until the next reload. That copy is read anew through the picker's
 * address book whenever the screen is about to appear, so the picker must still exist then.
 */
#include "platform/addressbookui/PeopleListController.h"

#include "platform/addressbookui/PeoplePickerNavigationController.h"
#include "platform/contacts/AddressBook.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableViewCell.h"

#include <algorithm>

PeopleListController::PeopleListController(PeoplePickerNavigationController* picker) : picker_(picker)
{
    setTitle(QStringLiteral("All Contacts"));
    navigationItem()->setRightBarButtonItem(std::make_shared<BarButtonItem>(
        BarButtonSystemItem::Cancel, [this](BarButtonItem*) { picker_->cancel(); }, lifetime()));
}

PeopleListController::~PeopleListController()
{
    // Unhooks the table so that it has no pointer to a destroyed screen if something else still
    // holds it.
    if (isViewLoaded()) {
        tableView()->setDataSource(nullptr);
        tableView()->setDelegate(nullptr);
    }
}

QString PeopleListController::displayName(const AddressBookRecord& record)
{
    // Trimming comes before the test, so a name of blanks alone falls through: "  " with the
    // organisation "Acme" shows as "Acme".
    QString name = record.compositeName().trimmed();
    if (name.isEmpty())
        name = record.organization().trimmed();
    return name.isEmpty() ? QStringLiteral("No Name") : name;
}

void PeopleListController::reloadPeople()
{
    people_ = picker_->addressBook().allPeople();
    // By name as shown, then by record id, so equal names keep one order.
    std::stable_sort(people_.begin(), people_.end(), [](const auto& a, const auto& b) {
        const int byName = displayName(*a).compare(displayName(*b), Qt::CaseInsensitive);
        return byName != 0 ? byName < 0 : a->recordID() < b->recordID();
    });
    if (isViewLoaded())
        tableView()->reloadData();
}

void PeopleListController::viewWillAppear(bool animated)
{
    reloadPeople();
    TableViewController::viewWillAppear(animated);
}

int PeopleListController::numberOfRowsInSection(TableView*, int)
{
    return int(people_.size());
}

std::shared_ptr<TableViewCell> PeopleListController::cellForRowAtIndexPath(TableView* tableView,
                                                                           const IndexPath& indexPath)
{
    static const QString kIdentifier = QStringLiteral("person");
    std::shared_ptr<TableViewCell> cell = tableView->dequeueReusableCellWithIdentifier(kIdentifier);
    if (cell == nullptr)
        cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, kIdentifier);
    const bool known = indexPath.row >= 0 && indexPath.row < people_.size();
    // A reused cell can still carry its former text, so a row out of range is blanked.
    cell->textLabel()->setText(known ? displayName(*people_[indexPath.row]) : QString());
    return cell;
}

double PeopleListController::heightForRowAtIndexPath(TableView*, const IndexPath&)
{
    return kRowHeight;
}

std::optional<IndexPath> PeopleListController::willSelectRowAtIndexPath(TableView*,
                                                                        const IndexPath& indexPath)
{
    // What a tap leads to is the picker's decision; returning nothing keeps the row from becoming
    // selected.
    if (indexPath.row >= 0 && indexPath.row < people_.size())
        picker_->personSelected(people_[indexPath.row]);
    return std::nullopt;
}
