/*
 * Shows one Settings page as a grouped table and hands it every table question and tap. A root
 * screen starts without a Settings and makes one when it first appears, while a sub-page is given
 * its own by initWithSettings. Until then the table counts zero sections. Each appearance and each
 * colour theme change reloads the table from the same tree.
 */
#include "settings/SettingsController.h"

#include "foundation/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/TableView.h"
#include "settings/Settings.h"
#include "settings/SettingsTable.h"
#include "shell/BackgroundsAndColors.h"
#include "shell/EditScreenCloser.h"
#include "shell/PelluneNavigationController.h"
#include "shell/PopoverControllerPelluneCategory.h"
#include "shell/TableStyling.h"

SettingsController::SettingsController(std::shared_ptr<Navigator> navigator)
    : UITableViewPelluneController(TableViewStyle::Grouped), navigator_(std::move(navigator))
{
    InstanceCount::created("SettingsController");
    setTitle(SettingsTable::text("title.settings", "Settings"));
    // The observer is bound to the screen's lifetime, because its lambda holds a bare this.
    PelluneColorThemeChangedNotification.observe(lifetime(), {}, [this] { onColorThemeChanged(); });
}

std::shared_ptr<SettingsController> SettingsController::initWithSettings(std::shared_ptr<Settings> settings)
{
    // The navigator is taken from settings before the pointer is moved away in the next statement.
    auto screen = std::make_shared<SettingsController>(settings ? settings->navigator() : nullptr);
    screen->settings_ = std::move(settings);
    return screen;
}

SettingsController::~SettingsController()
{
    InstanceCount::destroyed("SettingsController");
}

std::shared_ptr<PopoverController> SettingsController::settingsPopover(std::shared_ptr<Navigator> navigator)
{
    return PopoverControllerPelluneCategory::initWithNavigationControllerAndResizeContentView(
        EditScreenCloser::navigationControllerPelluneStyle(
            std::make_shared<SettingsController>(std::move(navigator))));
}

// Creates the tree only when there is none. On later appearances the same cells are shown again,
// so preferences are not read anew.
void SettingsController::rebuildViews()
{
    if (!settings_)
        settings_ = Settings::initWithFirstSectionIndex(0, navigator_);
    tableView()->reloadData();
}

void SettingsController::viewDidLoad()
{
    UITableViewPelluneController::viewDidLoad();
    TableStyling::setPelluneStyle(*tableView());
}

void SettingsController::viewWillAppear(bool animated)
{
    UITableViewPelluneController::viewWillAppear(animated);
    rebuildViews();
}

void SettingsController::onColorThemeChanged()
{
    // Before the view is loaded there is nothing to restyle; viewDidLoad applies the style then.
    if (!isViewLoaded())
        return;
    TableStyling::setPelluneStyle(*tableView());
    tableView()->reloadData();
}

int SettingsController::numberOfSectionsInTableView(TableView* table)
{
    return settings_ ? settings_->numberOfSettingsSections(table) : 0;
}

int SettingsController::numberOfRowsInSection(TableView* table, int section)
{
    return settings_ ? settings_->numberOfRowsInSection(table, section) : 0;
}

std::shared_ptr<TableViewCell> SettingsController::cellForRowAtIndexPath(TableView* table,
                                                                         const IndexPath& path)
{
    std::shared_ptr<TableViewCell> cell = settings_ ? settings_->cellForRowAtIndexPath(table, path) : nullptr;
    // Paths the tree has no row for go to the base class instead of returning null from here.
    return cell ? cell : UITableViewPelluneController::cellForRowAtIndexPath(table, path);
}

QString SettingsController::titleForHeaderInSection(TableView* table, int section)
{
    return settings_ ? settings_->titleForHeaderInSection(table, section) : QString();
}

std::optional<IndexPath> SettingsController::willSelectRowAtIndexPath(TableView* table, const IndexPath& path)
{
    if (!settings_)
        return std::nullopt;
    // The local reference keeps the cell alive during the tap, as willSelectCell receives only a
    // bare pointer.
    const std::shared_ptr<TableViewCell> cell = cellForRowAtIndexPath(table, path);
    // The tree may push a screen over this one, which must outlive the call.
    const auto keep = shared_from_this();
    return settings_->willSelectCell(table, cell.get(), path, *this);
}
