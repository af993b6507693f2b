/*
 * Shows the favorites as a list that can be reordered and trimmed in place. doEdit and doneEdit
 * switch between two states, changing the bar buttons, the editing_ flag and the table, while
 * moves and deletions go to the user's favorites first and then to the list's snapshot. Refreshes
 * are ignored while the table is editing, so those two must be kept in step by hand.
 */
#include "contacts/FavoritesBuddyController.h"

#include "contacts/AddFavoriteController.h"
#include "contacts/BuddyListDataSources.h"
#include "model/User.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableView.h"

FavoritesBuddyController::FavoritesBuddyController(std::shared_ptr<Navigator> navigator)
    : BuddyListController(BuddyListDataSources::favoritesDataSource(), std::move(navigator))
{
    setSearchBarEnabled(false);
}

std::shared_ptr<FavoritesBuddyController>
FavoritesBuddyController::initForFavorites(std::shared_ptr<Navigator> navigator)
{
    return std::make_shared<FavoritesBuddyController>(std::move(navigator));
}

FavoritesBuddyController::~FavoritesBuddyController() = default;

// The favorites form one section, so the section of the path is ignored. Callers check the result
// for null.
std::shared_ptr<Account> FavoritesBuddyController::favoriteAt(const IndexPath& indexPath) const
{
    return accountAtRow(indexPath.row, 0);
}

void FavoritesBuddyController::doneEdit()
{
    NavigationItem* item = navigationItem();
    // The null check lets the first call, made from viewWillAppear, put up the buttons although
    // nothing was being edited; later calls outside editing leave them alone.
    if (editing_ || item->leftBarButtonItem() == nullptr) {
        item->setLeftBarButtonItem(std::make_shared<BarButtonItem>(
                                       BarButtonSystemItem::Edit, [this](BarButtonItem*) { doEdit(); }, lifetime()),
                                   true);
        item->setRightBarButtonItem(std::make_shared<BarButtonItem>(
                                        BarButtonSystemItem::Add, [this](BarButtonItem*) { addFavorite(); }, lifetime()),
                                    true);
        editing_ = false;
    }
    if (isViewLoaded() && tableView()->isEditing()) {
        // Editing must end first, because invalidateData returns early while the table is editing.
        tableView()->setEditing(false, true);
        invalidateData();
    }
}

void FavoritesBuddyController::doEdit()
{
    NavigationItem* item = navigationItem();
    if (!editing_ || item->leftBarButtonItem() == nullptr) {
        item->setLeftBarButtonItem(std::make_shared<BarButtonItem>(
                                       BarButtonSystemItem::Done, [this](BarButtonItem*) { doneEdit(); }, lifetime()),
                                   true);
        item->setRightBarButtonItem(nullptr, true);
        editing_ = true;
    }
    if (isViewLoaded() && !tableView()->isEditing())
        tableView()->setEditing(true, true);
}

void FavoritesBuddyController::addFavorite()
{
    AddFavoriteController::initWithParentAndLaunch(*this);
}

void FavoritesBuddyController::invalidateData()
{
    if (isViewLoaded() && tableView()->isEditing())
        return;
    BuddyListController::invalidateData();
}

void FavoritesBuddyController::viewWillAppear(bool animated)
{
    BuddyListController::viewWillAppear(animated);
    doneEdit();
}

void FavoritesBuddyController::viewDidDisappear(bool animated)
{
    BuddyListController::viewDidDisappear(animated);
    // Leaving the screen ends editing, so it comes back with Edit and Add.
    doneEdit();
}

QString FavoritesBuddyController::titleForHeaderInSection(TableView*, int)
{
    return QString();
}

std::shared_ptr<View> FavoritesBuddyController::viewForHeaderInSection(TableView*, int)
{
    return nullptr;
}

double FavoritesBuddyController::heightForHeaderInSection(TableView*, int)
{
    return 0;
}

bool FavoritesBuddyController::canEditRowAtIndexPath(TableView*, const IndexPath&)
{
    return true;
}

bool FavoritesBuddyController::canMoveRowAtIndexPath(TableView*, const IndexPath&)
{
    return true;
}

TableViewCellEditingStyle FavoritesBuddyController::editingStyleForRowAtIndexPath(TableView*, const IndexPath&)
{
    return TableViewCellEditingStyle::Delete;
}

void FavoritesBuddyController::moveRowAtIndexPath(TableView*, const IndexPath& from, const IndexPath& to)
{
    // Looked up before anything moves, since afterwards the row at from may hold another favorite.
    // Dragging row 3 to row 1 passes 1 to moveFavorite, and the snapshot then makes the same move.
    const std::shared_ptr<Account> favorite = favoriteAt(from);
    if (!favorite)
        return;
    user().moveFavorite(favorite, to.row);
    moveSnapshotRow(from, to);
}

void FavoritesBuddyController::commitEditingStyle(TableView* table, TableViewCellEditingStyle style,
                                                  const IndexPath& indexPath)
{
    if (style != TableViewCellEditingStyle::Delete)
        return;
    const std::shared_ptr<Account> favorite = favoriteAt(indexPath);
    if (!favorite)
        return;
    // The favorite and its snapshot row go before the table is told, so that a row count asked for
    // during the deletion is already one lower, say 4 after 5.
    user().removeFavorite(favorite);
    removeSnapshotRow(indexPath);
    table->deleteRowsAtIndexPaths({indexPath}, TableViewRowAnimation::Right);
    if (!editing_)
        return;
    // While favorites remain, doEdit is put off until after this callback and turns table editing
    // back on if it has been switched off; with the last one gone, editing ends.
    if (user().favoritesCount() > 0)
        performLater(QStringLiteral("editAgain"), 0, [this] { doEdit(); });
    else
        doneEdit();
}

void FavoritesBuddyController::didEndEditingRowAtIndexPath(TableView*, const IndexPath&)
{
    // Catches up on refreshes skipped while the row was being edited; if the table is still
    // editing, this one is skipped too.
    invalidateData();
}
