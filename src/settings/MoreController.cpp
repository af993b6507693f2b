/*
 * Lists the given screens by title and pushes the one whose row is tapped. The list is read afresh
 * from subControllers_ at each reload, which happens when the screen appears, when the list is
 * replaced while showing, and when the colour theme changes.
 */
#include "settings/MoreController.h"

#include "foundation/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableView.h"
#include "settings/SettingsTable.h"
#include "shell/BackgroundsAndColors.h"
#include "shell/UICache.h"
#include "shell/UIViewControllerPelluneCategory.h"

MoreController::MoreController(std::vector<std::shared_ptr<ViewController>> subControllers)
    : UITableViewPelluneController(TableViewStyle::Plain), subControllers_(std::move(subControllers))
{
    InstanceCount::created("MoreController");
    // As in UIKit, the back item of this screen is the one shown on the screens pushed over it.
    navigationItem()->setBackBarButtonItem(std::make_shared<BarButtonItem>(
        SettingsTable::text("title.back", "Back"), BarButtonItemStyle::Plain));
    // The handler captures this, so the observer is tied to lifetime().
    PelluneColorThemeChangedNotification.observe(lifetime(), {}, [this] { onColorThemeChanged(); });
}

MoreController::~MoreController()
{
    InstanceCount::destroyed("MoreController");
}

void MoreController::setSubControllers(std::vector<std::shared_ptr<ViewController>> subControllers)
{
    subControllers_ = std::move(subControllers);
    // A list that is not showing needs no reload here, because viewWillAppear reloads it before it
    // is seen again.
    if (isViewLoaded() && isShowing())
        tableView()->reloadData();
}

void MoreController::viewWillAppear(bool animated)
{
    UITableViewPelluneController::viewWillAppear(animated);
    tableView()->reloadData();
}

std::shared_ptr<TableViewCell> MoreController::cellForRowAtIndexPath(TableView* table, const IndexPath& path)
{
    std::shared_ptr<TableViewCell> cell = table->dequeueReusableCellWithIdentifier(QStringLiteral("cell"));
    if (!cell) {
        cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, QStringLiteral("cell"));
        cell->setAccessoryType(TableViewCellAccessoryType::DisclosureIndicator);
        cell->textLabel()->setFont(UICache::boldSystemFontOfSize(20));
    }
    const auto& screen = subControllers_[size_t(path.row)];
    cell->textLabel()->setText(screen ? screen->title() : QString());
    // Set on every call and not only for a new cell: a reused cell may still carry the colours of
    // the earlier theme.
    BackgroundsAndColors::setLabelTextColorAndShadow(*cell->textLabel(), false);
    return cell;
}

std::optional<IndexPath> MoreController::willSelectRowAtIndexPath(TableView*, const IndexPath& path)
{
    if (path.row >= 0 && path.row < int(subControllers_.size()) && navigationController() != nullptr)
        navigationController()->pushViewController(subControllers_[size_t(path.row)], true);
    // The push is done already; returning no path refuses the selection, so the row is not left
    // selected when the user comes back.
    return std::nullopt;
}

void MoreController::onColorThemeChanged()
{
    // The listed screens that are not showing are built again in the new colours.
    for (const auto& screen : subControllers_) {
        if (screen && screen->isViewLoaded() && !screen->isShowing())
            UIViewControllerPelluneCategory::invalidateViewOnColorThemeChange(*screen);
    }
    // The reload sends the visible rows through cellForRowAtIndexPath again, which is where their
    // labels take the theme's colours.
    if (isViewLoaded())
        tableView()->reloadData();
}
