/*
 * Runs a form for the first name, last name and nickname of a contact, either one handed in or a
 * new empty one. The constructor fills three cells from the record, the table methods serve those
 * cells, and done() copies their text back and saves the record. The delegate gets the record
 * after a successful save and null after a cancel. The finished_ flag keeps it from being told
 * twice.
 */
#include "platform/addressbookui/NewPersonViewController.h"

#include "platform/addressbookui/NewPersonViewControllerDelegate.h"
#include "platform/addressbookui/PersonFieldCell.h"
#include "platform/contacts/AddressBook.h"
#include "platform/contacts/AddressBookRecord.h"
#include "platform/core/PlatformLog.h"
#include "platform/graphics/Image.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TextField.h"

// The null test runs before the move, so person_ is set in either case and the other methods use
// it unchecked.
NewPersonViewController::NewPersonViewController(std::shared_ptr<AddressBook> addressBook,
                                                 std::shared_ptr<AddressBookRecord> displayedPerson)
    : TableViewController(TableViewStyle::Grouped), addressBook_(std::move(addressBook)),
      person_(displayedPerson != nullptr ? std::move(displayedPerson) : std::make_shared<AddressBookRecord>())
{
    setTitle(QStringLiteral("New Contact"));
    navigationItem()->setLeftBarButtonItem(std::make_shared<BarButtonItem>(
        BarButtonSystemItem::Cancel, [this](BarButtonItem*) { cancel(); }, lifetime()));
    navigationItem()->setRightBarButtonItem(std::make_shared<BarButtonItem>(
        BarButtonSystemItem::Done, [this](BarButtonItem*) { done(); }, lifetime()));
    // The index is the row on screen and also what done() reads by, so a change of order here must
    // be made there too.
    cells_[0] = std::make_shared<PersonFieldCell>(QStringLiteral("First"), person_->firstName());
    cells_[1] = std::make_shared<PersonFieldCell>(QStringLiteral("Last"), person_->lastName());
    cells_[2] = std::make_shared<PersonFieldCell>(QStringLiteral("Nickname"), person_->nickname());
}

// The table keeps pointers to this object as data source and delegate, so they are cleared before
// it goes. A view that was not loaded has nothing to clear.
NewPersonViewController::~NewPersonViewController()
{
    if (isViewLoaded()) {
        tableView()->setDataSource(nullptr);
        tableView()->setDelegate(nullptr);
    }
}

void NewPersonViewController::viewDidLoad()
{
    TableViewController::viewDidLoad();
    const Image picture = Image::fromData(person_->imageData());
    if (picture.isNull())
        return;
    // The extra 20 is a margin of 10 above and 10 below the picture, which starts at y 10.
    auto header = std::make_shared<View>(QRectF(0, 0, tableView()->bounds().width(), kPictureSize + 20));
    header->setBackgroundColor(Color::clearColor());
    header->setAutoresizingMask(FlexibleWidth);
    auto image = std::make_shared<ImageView>(QRectF(20, 10, kPictureSize, kPictureSize));
    image->setImage(picture);
    image->setContentMode(ContentMode::ScaleAspectFit);
    image->setBackgroundColor(Color::clearColor());
    header->addSubview(image);
    tableView()->setTableHeaderView(header);
}

void NewPersonViewController::done()
{
    if (finished_)
        return;
    // Ends editing in every field before its text is read.
    for (const auto& cell : cells_)
        cell->field()->resignFirstResponder();
    person_->setName(cells_[0]->field()->text().trimmed(), cells_[1]->field()->text().trimmed());
    person_->setNickname(cells_[2]->field()->text().trimmed());
    // A record with a non-zero ID is already in the address book, so adding is skipped. If adding
    // fails, saving is not tried, and both failures take the same path below.
    const bool filed = person_->recordID() != 0 || addressBook_->addRecord(person_);
    if (!filed || addressBook_->saveRecord(*person_) != AddressBook::RecordSave::Written) {
        // Not left in the address book to appear at some later save.
        addressBook_->removeUnsavedRecord(person_);
        platformLog(PlatformLogLevel::Error,
                    QStringLiteral("new card not written to %1").arg(addressBook_->folder()));
        auto alert = std::make_shared<AlertView>(
            QStringLiteral("Unable to Save Card"),
            QStringLiteral("The card could not be written to the address book folder."), nullptr,
            QStringLiteral("OK"));
        alert->show();
        // finished_ is still false here, so the form stays usable and Done can be pressed again.
        return;
    }
    // Set before the delegate is called, so a done() or cancel() made from inside that call does
    // nothing.
    finished_ = true;
    if (delegate_ != nullptr)
        delegate_->newPersonViewControllerDidComplete(this, person_);
}

// Typed text stays in the cells until done() copies it, so cancelling leaves the record as it was,
// unless an earlier Done failed after copying.
void NewPersonViewController::cancel()
{
    if (finished_)
        return;
    finished_ = true;
    if (delegate_ != nullptr)
        delegate_->newPersonViewControllerDidComplete(this, nullptr);
}

int NewPersonViewController::numberOfRowsInSection(TableView*, int)
{
    return 3;
}

std::shared_ptr<TableViewCell> NewPersonViewController::cellForRowAtIndexPath(TableView*,
                                                                              const IndexPath& indexPath)
{
    // Hands out the same cell objects each time instead of making new ones, because they hold the
    // typed text. A row outside 0 to 2 gets a blank cell.
    if (indexPath.row >= 0 && indexPath.row < 3)
        return cells_[indexPath.row];
    return std::make_shared<TableViewCell>();
}

double NewPersonViewController::heightForRowAtIndexPath(TableView*, const IndexPath&)
{
    return kRowHeight;
}

// A tap anywhere on a row moves the keyboard focus to its field. Returning no path refuses the
// selection itself.
std::optional<IndexPath> NewPersonViewController::willSelectRowAtIndexPath(TableView*,
                                                                           const IndexPath& indexPath)
{
    if (indexPath.row >= 0 && indexPath.row < 3)
        cells_[indexPath.row]->field()->becomeFirstResponder();
    return std::nullopt;
}
