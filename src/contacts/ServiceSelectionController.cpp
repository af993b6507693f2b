/*
 * Shows a fixed list of seven services in a grouped table and reports each tapped one to the
 * delegate. The row number is the index into that list, so the row count, the cells and the tap
 * handling all rest on the same vector. A tap passes through serviceAtRow and didSelect to the
 * delegate, then moves the check mark. The remembered index path is what lets a cell built later
 * show the mark again.
 */
#include "contacts/ServiceSelectionController.h"

#include "contacts/ServiceSelectionDelegate.h"
#include "foundation/Log.h"
#include "foundation/Util.h"
#include "model/Service.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "shell/ImageHelpers.h"
#include "shell/KeyboardGeometry.h"
#include "shell/ServiceIcons.h"
#include "shell/TableStyling.h"
#include "shell/UICache.h"

namespace {

const QString kCellIdentifier = QStringLiteral("serviceCell");
constexpr const char* kClassName = "ServiceSelectionController";

} // namespace

ServiceSelectionController::ServiceSelectionController(ServiceSelectionDelegate* delegate)
    : UITableViewPelluneController(TableViewStyle::Grouped),
      delegate_(delegate), services_{ServiceAIM, ServiceFacebook, ServiceGTalk, ServiceJabber,
                                     ServiceMSN, ServiceMySpace,  ServiceYahoo}
{
    InstanceCount::created(kClassName);
}

ServiceSelectionController::~ServiceSelectionController()
{
    InstanceCount::destroyed(kClassName);
}

// A row outside the list answers ServiceAIM instead of failing. The negative test comes first
// because the cast to size_t would turn -1 into a huge number.
std::int32_t ServiceSelectionController::serviceAtRow(int row) const
{
    if (row < 0 || size_t(row) >= services_.size())
        return ServiceAIM;
    return services_[size_t(row)];
}

void ServiceSelectionController::didSelect(std::int32_t service)
{
    if (delegate_ != nullptr)
        delegate_->serviceSelection(this, service);
}

void ServiceSelectionController::viewDidLoad()
{
    UITableViewPelluneController::viewDidLoad();
    TableStyling::setPelluneStyle(*tableView());
}

void ServiceSelectionController::viewWillAppear(bool animated)
{
    UITableViewPelluneController::viewWillAppear(animated);
    KeyboardGeometry::checkTableViewControllerOffsetForTransluscentTopBar(*this, EdgeInsets());
}

int ServiceSelectionController::numberOfRowsInSection(TableView*, int)
{
    return int(services_.size());
}

std::shared_ptr<TableViewCell> ServiceSelectionController::cellForRowAtIndexPath(TableView* tableView,
                                                                                 const IndexPath& indexPath)
{
    const std::int32_t service = serviceAtRow(indexPath.row);
    std::shared_ptr<TableViewCell> cell = tableView->dequeueReusableCellWithIdentifier(kCellIdentifier);
    if (!cell)
        cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, kCellIdentifier);
    cell->imageView()->setImage(
        ImageHelpers::imageScaledKeepingAspectRatioForSize(ServiceIcons::image48x(service), QSizeF(24, 24)));
    cell->textLabel()->setText(StringDisplayFromServiceLong(service));
    // Both outcomes are set because a dequeued cell may still carry the mark of the row it showed
    // before. With nothing chosen yet the empty optional equals no path, so no row is checked.
    cell->setAccessoryType(selectedIndexPath_ == indexPath ? TableViewCellAccessoryType::Checkmark
                                                           : TableViewCellAccessoryType::None);
    return cell;
}

double ServiceSelectionController::heightForRowAtIndexPath(TableView*, const IndexPath&)
{
    return kRowHeight;
}

void ServiceSelectionController::didSelectRowAtIndexPath(TableView* tableView, const IndexPath& indexPath)
{
    tableView->deselectRowAtIndexPath(indexPath, false);
    const std::int32_t service = serviceAtRow(indexPath.row);
    // The delegate is told before selectedIndexPath_ changes, so during this call
    // selectedIndexPath() still gives the previous choice. Tapping the checked row again reports
    // it again.
    didSelect(service);
    // The old mark is cleared before the new one is set. If row 2 is tapped twice, it is cleared
    // and then checked again; the reverse order would leave it unchecked.
    if (selectedIndexPath_)
        if (TableViewCell* previous = tableView->cellForRowAtIndexPath(*selectedIndexPath_))
            previous->setAccessoryType(TableViewCellAccessoryType::None);
    if (TableViewCell* tapped = tableView->cellForRowAtIndexPath(indexPath))
        tapped->setAccessoryType(TableViewCellAccessoryType::Checkmark);
    selectedIndexPath_ = indexPath;
}
