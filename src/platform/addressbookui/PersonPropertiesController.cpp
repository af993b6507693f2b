/*
 * Turns one card into grouped rows of phones, e-mails and handles, and reports a tapped row to the
 * picker. The constructor copies the card's lists into sections once, so later changes to the card
 * do not show on this screen. Counts, cells and taps all read those sections, the last two through
 * one bounds-checked lookup.
 */
#include "platform/addressbookui/PersonPropertiesController.h"

#include "platform/addressbookui/PeopleListController.h"
#include "platform/addressbookui/PeoplePickerNavigationController.h"
#include "platform/contacts/AddressBookRecord.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

namespace {

// Only an empty label is replaced; one made of blanks is shown as it is.
QString labelOr(const QString& label, const char* fallback)
{
    return label.isEmpty() ? QString::fromLatin1(fallback) : label;
}

} // namespace

PersonPropertiesController::PersonPropertiesController(PeoplePickerNavigationController* picker,
                                                       std::shared_ptr<AddressBookRecord> person)
    : TableViewController(TableViewStyle::Grouped), picker_(picker), person_(std::move(person))
{
    setTitle(PeopleListController::displayName(*person_));
    QList<Row> phones;
    for (const LabeledValue& v : person_->phoneNumbers())
        phones.append({PersonProperty::Phone, v.identifier, labelOr(v.label, "phone"), v.value});
    QList<Row> emails;
    for (const LabeledValue& v : person_->emails())
        emails.append({PersonProperty::Email, v.identifier, labelOr(v.label, "email"), v.value});
    QList<Row> handles;
    // A handle has no label of its own here, so the service name takes that place.
    for (const InstantMessageHandle& h : person_->instantMessages())
        handles.append({PersonProperty::InstantMessage, h.identifier, h.service, h.username});
    // Empty lists get no section, so a section number does not tell the kind of entry: with no
    // phones, e-mails are section 0. That is why each row carries its own property.
    for (const QList<Row>& rows : {phones, emails, handles}) {
        if (!rows.isEmpty())
            sections_.append(rows);
    }
}

PersonPropertiesController::~PersonPropertiesController()
{
    if (isViewLoaded()) {
        tableView()->setDataSource(nullptr);
        tableView()->setDelegate(nullptr);
    }
}

// The pointer leads into sections_, which is filled in the constructor and not changed afterwards,
// so it stays valid while the screen lives. Null means that there is no such row.
const PersonPropertiesController::Row* PersonPropertiesController::rowAt(const IndexPath& indexPath) const
{
    if (indexPath.section < 0 || indexPath.section >= sections_.size())
        return nullptr;
    const QList<Row>& rows = sections_[indexPath.section];
    return indexPath.row >= 0 && indexPath.row < rows.size() ? &rows[indexPath.row] : nullptr;
}

int PersonPropertiesController::numberOfSectionsInTableView(TableView*)
{
    // A card with no entries still reports one section, and numberOfRowsInSection() then answers 0
    // rows for it.
    return std::max<int>(1, int(sections_.size()));
}

int PersonPropertiesController::numberOfRowsInSection(TableView*, int section)
{
    return section >= 0 && section < sections_.size() ? int(sections_[section].size()) : 0;
}

std::shared_ptr<TableViewCell> PersonPropertiesController::cellForRowAtIndexPath(TableView* tableView,
                                                                                 const IndexPath& indexPath)
{
    static const QString kIdentifier = QStringLiteral("property");
    std::shared_ptr<TableViewCell> cell = tableView->dequeueReusableCellWithIdentifier(kIdentifier);
    if (cell == nullptr)
        cell = std::make_shared<TableViewCell>(TableViewCellStyle::Value2, kIdentifier);
    const Row* row = rowAt(indexPath);
    // Both texts are set even without a row, because a reused cell can still hold those of another
    // entry.
    cell->textLabel()->setText(row != nullptr ? row->label : QString());
    cell->detailTextLabel()->setText(row != nullptr ? row->value : QString());
    return cell;
}

double PersonPropertiesController::heightForRowAtIndexPath(TableView*, const IndexPath&)
{
    return kRowHeight;
}

std::optional<IndexPath> PersonPropertiesController::willSelectRowAtIndexPath(TableView*,
                                                                              const IndexPath& indexPath)
{
    if (const Row* row = rowAt(indexPath))
        picker_->propertySelected(person_, row->property, row->identifier);
    return std::nullopt;
}
