/*
 * Runs the root table of the buddy navigation and opens a list screen for the tapped row. Its rows
 * come from two lists, groups and online accounts, which are fetched from the user on first need
 * and kept until a roster or account notification drops them. Row counts, cells and taps all read
 * these lists, but the reload follows a drop only a turn later, so cells and taps check their
 * index first. Taps are handled in willSelectRowAtIndexPath, which refuses the selection itself.
 */
#include "contacts/BuddyListGroupsController.h"

#include "contacts/BuddyListController.h"
#include "contacts/BuddyListDataSources.h"
#include "contacts/ContactListPort.h"
#include "foundation/Log.h"
#include "foundation/Util.h"
#include "model/Group.h"
#include "model/User.h"
#include "model/UserAccount.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "shell/CellFactory.h"
#include "shell/ImageHelpers.h"
#include "shell/ServerEventHub.h"
#include "shell/ServiceIcons.h"
#include "shell/TableStyling.h"
#include "shell/UICache.h"

namespace {

// One identifier serves all sections, so a dequeued cell may come from any of them, placeholder or
// not.
const QString kCellIdentifier = QStringLiteral("cell");
const QString kReloadKey = QStringLiteral("onDataChange");

} // namespace

BuddyListGroupsController::BuddyListGroupsController(std::shared_ptr<Navigator> navigator)
    : UITableViewPelluneController(TableViewStyle::Grouped), navigator_(std::move(navigator))
{
    // Must be matched by destroyed() under the same name in the destructor, or the tally drifts.
    InstanceCount::created("BuddyListGroupsController");
    setTitle(Util::localizedString(QStringLiteral("title.groups"), QStringLiteral("Groups")));
    // The handlers capture a bare this, which is why lifetime() is handed over with them.
    AccountsDataChangeNotification.observe(lifetime(), {}, [this] { onDataChange(); });
    BuddyListChangeNotification.observe(lifetime(), {}, [this] { onDataChange(); });
}

std::shared_ptr<BuddyListGroupsController>
BuddyListGroupsController::initBuddyListGroupsController(std::shared_ptr<Navigator> navigator)
{
    return std::make_shared<BuddyListGroupsController>(std::move(navigator));
}

BuddyListGroupsController::~BuddyListGroupsController()
{
    InstanceCount::destroyed("BuddyListGroupsController");
}

void BuddyListGroupsController::onDataChange()
{
    groups_.reset();
    accounts_.reset();
    // Without a loaded view there is no table to refresh. Emptying the caches is enough then, as
    // the first row count fills them again.
    if (isViewLoaded())
        performLater(kReloadKey, 0, [this] { tableView()->reloadData(); });
}

const QList<std::shared_ptr<Group>>& BuddyListGroupsController::groups()
{
    // The optional tells "not asked yet" from "asked and empty", so an empty answer is kept too
    // and not fetched again for every row.
    if (!groups_)
        groups_ = user().groupsByGroupWithOfflineOption(true);
    // The reference points into the cache and is good only until the next onDataChange.
    return *groups_;
}

const QList<std::shared_ptr<UserAccount>>& BuddyListGroupsController::accounts()
{
    if (!accounts_)
        accounts_ = user().allOnlineUserAccountsIncludingHoxa();
    return *accounts_;
}

void BuddyListGroupsController::push(const std::shared_ptr<ViewController>& controller)
{
    // Does nothing when this screen is in no navigation stack or there is no controller to show.
    if (NavigationController* nav = navigationController(); nav != nullptr && controller != nullptr)
        nav->pushViewController(controller, true);
}

void BuddyListGroupsController::launchAllBuddies()
{
    // This screen comes from the port, while the other two launches build a new
    // BuddyListController for each tap and pass the navigator on.
    push(ContactListPort::get().allBuddiesController());
}

void BuddyListGroupsController::launchGroup(const std::shared_ptr<Group>& group)
{
    push(std::make_shared<BuddyListController>(BuddyListDataSources::groupDataSource(group), navigator_));
}

void BuddyListGroupsController::launchAccount(const std::shared_ptr<UserAccount>& account)
{
    push(std::make_shared<BuddyListController>(BuddyListDataSources::accountDataSource(account), navigator_));
}

void BuddyListGroupsController::viewDidLoad()
{
    UITableViewPelluneController::viewDidLoad();
    TableStyling::setPelluneStyle(*tableView());
}

void BuddyListGroupsController::viewWillAppear(bool animated)
{
    UITableViewPelluneController::viewWillAppear(animated);
    // Clears a leftover selection without animation before the screen appears; an empty optional
    // means there is none.
    if (const std::optional<IndexPath> selected = tableView()->indexPathForSelectedRow())
        tableView()->deselectRowAtIndexPath(*selected, false);
}

int BuddyListGroupsController::numberOfRowsInSection(TableView*, int section)
{
    switch (section) {
    case AllBuddiesSection:
        return 1;
    case GroupsSection:
        // An empty list still takes one row, for the placeholder: 0 groups give 1 row, 3 groups
        // give 3. The accounts follow the same rule.
        return std::max<int>(1, int(groups().size()));
    case AccountsSection:
        return std::max<int>(1, int(accounts().size()));
    default:
        return 0;
    }
}

std::shared_ptr<TableViewCell> BuddyListGroupsController::cellForRowAtIndexPath(TableView* tableView,
                                                                                const IndexPath& indexPath)
{
    std::shared_ptr<TableViewCell> cell = tableView->dequeueReusableCellWithIdentifier(kCellIdentifier);
    if (cell == nullptr)
        cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, kCellIdentifier);
    QString text;
    Image image;
    bool placeholder = false;
    if (indexPath.section == AllBuddiesSection) {
        text = Util::localizedString(QStringLiteral("title.all.buddies"), QStringLiteral("All Buddies"));
    } else if (indexPath.section == GroupsSection) {
        // Fails for row 0 of an empty list, and also for a row the table still asks for after the
        // list became shorter. Both get the placeholder instead of an index out of range.
        if (indexPath.row < groups().size()) {
            text = groups().at(indexPath.row)->name();
        } else {
            text = Util::localizedString(QStringLiteral("label.no.groups"), QStringLiteral("None"));
            placeholder = true;
        }
    } else if (indexPath.row < accounts().size()) {
        // The accounts section arrives here by elimination, as the table has just three sections.
        const std::shared_ptr<UserAccount>& account = accounts().at(indexPath.row);
        text = account->display();
        image = ImageHelpers::imageScaledKeepingAspectRatioForSize(
            ServiceIcons::serviceImage48x(account.get()), QSizeF(24, 24));
    } else {
        // The list holds online accounts only, so an empty one reads as being offline.
        text = Util::localizedString(QStringLiteral("label.offline"), QStringLiteral("Offline"));
        placeholder = true;
    }
    // From here on every property is set for both kinds of row, the empty image included, because
    // a reused cell still has the look of its former row.
    cell->textLabel()->setEnabled(!placeholder);
    CellFactory::setFont(
        placeholder ? UICache::italicSystemFontOfSize(17) : UICache::boldSystemFontOfSize(17), *cell);
    CellFactory::setText(text, *cell);
    CellFactory::setImage(image, *cell);
    cell->setAccessoryType(placeholder ? TableViewCellAccessoryType::None
                                       : TableViewCellAccessoryType::DisclosureIndicator);
    return cell;
}

QString BuddyListGroupsController::titleForHeaderInSection(TableView*, int section)
{
    if (section == GroupsSection)
        return Util::localizedString(QStringLiteral("title.groups"), QStringLiteral("Groups"));
    if (section == AccountsSection)
        return Util::localizedString(QStringLiteral("title.accounts"), QStringLiteral("Accounts"));
    // The first section has a single row that names itself, so it goes without a header.
    return QString();
}

std::optional<IndexPath> BuddyListGroupsController::willSelectRowAtIndexPath(TableView*,
                                                                             const IndexPath& indexPath)
{
    // Rows act on the tap and are never left selected; the placeholders do nothing.
    if (indexPath.section == AllBuddiesSection) {
        launchAllBuddies();
    } else if (indexPath.section == GroupsSection) {
        // With no groups, the placeholder is row 0 and 0 < 0 is false, so a tap on it opens
        // nothing.
        if (indexPath.row >= 0 && indexPath.row < groups().size())
            launchGroup(groups().at(indexPath.row));
    } else if (indexPath.section == AccountsSection) {
        if (indexPath.row >= 0 && indexPath.row < accounts().size())
            launchAccount(accounts().at(indexPath.row));
    }
    return std::nullopt;
}
