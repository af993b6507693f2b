/*
 * Lets the user set the status of one account, or of all accounts when no account is given, and
 * keeps the user's own status messages in an archive. The table has five sections: offline,
 * available, away, busy and invisible, and the middle three also hold saved messages and a last
 * row for writing a new one. A tap either sets the status through the server and closes the screen
 * after a delay, or opens a text editor whose result comes back to editTextSaved. Index paths are
 * derived from the sorted message lists, so a change to a list is followed by a fresh search for
 * the marked row and a table reload.
 */
#include "contacts/SetStatusController.h"

#include "contacts/AccountScreenSupport.h"
#include "contacts/StatusRow.h"
#include "foundation/Log.h"
#include "foundation/Util.h"
#include "model/Resource.h"
#include "model/User.h"
#include "model/UserAccount.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "screenkit/AccountServerCall.h"
#include "screenkit/Navigator.h"
#include "session/Server.h"
#include "shell/Alerts.h"
#include "shell/EditTextController.h"
#include "shell/KeyboardGeometry.h"
#include "shell/LoginSpinnerGate.h"
#include "shell/ProfileArchives.h"
#include "shell/ScreenParts.h"
#include "shell/StatusIcons.h"
#include "shell/TableStyling.h"
#include "shell/UICache.h"

#include <algorithm>

namespace {

constexpr const char* kClassName = "SetStatusController";
const QString kCustomCell = QStringLiteral("CustomRow");
const QString kStaticCell = QStringLiteral("StaticRow");
const QString kCloseKey = QStringLiteral("close");
const QString kSelectKey = QStringLiteral("delaySelectRow");
const QString kReloadKey = QStringLiteral("reload");
// The archive holds one list each for available, away and busy, in that order. The writer, the
// reader's mode array and this count have to change together.
constexpr int kSavedListCount = 3;

// An empty message is no message: a server may send either for none.
QString messageOrNull(const QString& message)
{
    return message.isEmpty() ? QString() : message;
}

// Rows that compare equal keep their relative order. The position in the sorted list decides the
// table row, so sorting makes index paths taken earlier unreliable.
void sortByMessage(SetStatusController::Rows& rows)
{
    std::stable_sort(rows.begin(), rows.end(),
                     [](const auto& a, const auto& b) { return a->compareByStatusMessage(*b) < 0; });
}

} // namespace

SetStatusController::SetStatusController(const std::shared_ptr<UserAccount>& account, bool modal,
                                         std::shared_ptr<Navigator> navigator)
    : UITableViewPelluneController(TableViewStyle::Grouped), userAccount_(account),
      navigator_(std::move(navigator)),
      offlineRow_(std::make_shared<StatusRow>(ModeOffline, QString(), false)),
      availableRow_(std::make_shared<StatusRow>(ModeAvailable, QString(), false)),
      awayRow_(std::make_shared<StatusRow>(ModeAway, AccountScreenSupport::text("label.status.away", "Away"),
                                           false)),
      busyRow_(std::make_shared<StatusRow>(ModeDND, AccountScreenSupport::text("label.status.busy", "Busy"),
                                           false)),
      invisibleRow_(std::make_shared<StatusRow>(ModeInvisible, QString(), false)), modal_(modal)
{
    InstanceCount::created(kClassName);
    setTitle(account ? account->display() : AccountScreenSupport::text("title.set.status", "All Accounts"));
    // The saved messages have to be loaded before the mark is looked for, since the search goes
    // through those lists. Loading in turn needs navigator_, which the initializer list has
    // already set.
    loadCustomStatuses();
    checkSelectedPath();
}

SetStatusController::~SetStatusController()
{
    InstanceCount::destroyed(kClassName);
}

// Saved messages

SetStatusController::Rows& SetStatusController::listForMode(std::int32_t mode)
{
    // Modes other than available and away fall through to the busy list. sectionForMode makes the
    // same split, and the two must agree, because editTextSaved takes the list from one and the
    // section from the other.
    if (mode == ModeAvailable)
        return customAvailableRows_;
    if (mode == ModeAway)
        return customAwayRows_;
    return customBusyRows_;
}

int SetStatusController::sectionForMode(std::int32_t mode)
{
    if (mode == ModeAvailable)
        return 1;
    if (mode == ModeAway)
        return 2;
    return 3;
}

// Null means that the section has no saved messages, as for offline and invisible. Callers use
// this to tell one-row sections from those with a list.
const SetStatusController::Rows* SetStatusController::listForSection(int section) const
{
    switch (section) {
    case 1:
        return &customAvailableRows_;
    case 2:
        return &customAwayRows_;
    case 3:
        return &customBusyRows_;
    default:
        return nullptr;
    }
}

const std::shared_ptr<StatusRow>& SetStatusController::standardRowForSection(int section) const
{
    switch (section) {
    case 1:
        return availableRow_;
    case 2:
        return awayRow_;
    case 3:
        return busyRow_;
    case 4:
        return invisibleRow_;
    default:
        return offlineRow_;
    }
}

void SetStatusController::saveCustomStatuses()
{
    ScreenParts* parts = screenParts(navigator_);
    if (parts == nullptr)
        return;
    ArchiveValue::List lists;
    // The lists are written by position with no mode beside them, so loadCustomStatuses must read
    // them back in this same order.
    lists.append(ArchiveValue::fromObjects(customAvailableRows_));
    lists.append(ArchiveValue::fromObjects(customAwayRows_));
    lists.append(ArchiveValue::fromObjects(customBusyRows_));
    if (!parts->archives().saveToArchive(kArchiveName, ArchiveValue(std::move(lists))))
        Log::error(QStringLiteral("unable to save custom status messages"));
}

void SetStatusController::loadCustomStatuses()
{
    // The lists are emptied before anything can fail, so a missing or malformed archive leaves no
    // saved messages rather than stale ones.
    customAvailableRows_.clear();
    customAwayRows_.clear();
    customBusyRows_.clear();
    ScreenParts* parts = screenParts(navigator_);
    if (parts == nullptr)
        return;
    // The row class is registered before the archive is read, as the entries are turned back into
    // StatusRow objects below.
    StatusRow::registerArchiveClass();
    const std::optional<ArchiveValue> root = parts->archives().loadFromArchive(kArchiveName);
    if (!root || root->isNull())
        return;
    const ArchiveValue::List lists = root->toList();
    // An archive of another shape is rejected whole. This also keeps the index in the loop below
    // within the list.
    if (root->type() != ArchiveValue::Type::List || lists.size() != kSavedListCount) {
        Log::error(QStringLiteral("custom status archive is not three lists, ignored"));
        return;
    }
    const std::int32_t modes[kSavedListCount] = {ModeAvailable, ModeAway, ModeDND};
    int dropped = 0;
    for (int i = 0; i < kSavedListCount; ++i) {
        Rows& list = listForMode(modes[i]);
        const ArchiveValue::List entries = lists[i].toList();
        for (const ArchiveValue& entry : entries) {
            const auto row = entry.toObject<StatusRow>();
            // Only the user's own, non-empty messages of the list's presence are choices.
            if (row == nullptr || !row->isCustomMessage() || row->mode() != modes[i] ||
                row->statusMessage().trimmed().isEmpty()) {
                ++dropped;
                continue;
            }
            list.append(row);
        }
        // The order is rebuilt after loading, so the table does not depend on the order in the
        // archive.
        sortByMessage(list);
    }
    if (dropped > 0)
        Log::error([&] {
            return QStringLiteral("custom status archive: %1 unusable entries ignored").arg(dropped);
        });
}

// The mark

std::optional<IndexPath> SetStatusController::findMatchingPath(std::int32_t mode,
                                                               const QString& statusMessage) const
{
    // Offline and invisible match on the mode alone, whatever the message. The other modes must
    // match on message too.
    if (mode == ModeOffline)
        return IndexPath::forRow(0, 0);
    if (mode == ModeInvisible)
        return IndexPath::forRow(0, 4);
    // Busy is the fallback section for modes not named here, and ModeChat counts as available.
    int section = 3;
    if (mode == ModeAway)
        section = 2;
    else if (mode == ModeAvailable || mode == ModeChat)
        section = 1;
    if (standardRowForSection(section)->matches(mode, statusMessage))
        return IndexPath::forRow(0, section);
    const Rows& list = *listForSection(section);
    for (int i = 0; i < list.size(); ++i) {
        // Row 0 is the standard row, so the saved message at index i sits at row i + 1: index 2 of
        // the away list is row 3 of section 2.
        if (list[i]->matches(mode, statusMessage))
            return IndexPath::forRow(i + 1, section);
    }
    // A status set with a message that is neither standard nor saved has no row, so nothing is
    // marked.
    return std::nullopt;
}

void SetStatusController::checkSelectedPath()
{
    std::int32_t mode = ModeOffline;
    QString message;
    if (userAccount_) {
        mode = userAccount_->mode();
        message = userAccount_->statusMessage();
    } else {
        const QList<std::int32_t> modes = user().onlineModes();
        // Without a single account, the mark stands for all of them. Accounts online in different
        // modes share no status, so the mark is removed; with none online the mode stays offline
        // and section 0 is marked.
        if (modes.size() > 1) {
            selectedRowIndexPath_.reset();
            return;
        }
        if (modes.size() == 1) {
            mode = modes.first();
            message = user().overallStatusMessage();
        }
    }
    selectedRowIndexPath_ = findMatchingPath(mode, messageOrNull(message));
}

// Rows

std::shared_ptr<StatusRow> SetStatusController::statusRow(const IndexPath& path) const
{
    const Rows* list = listForSection(path.section);
    if (list == nullptr || path.row == 0)
        return standardRowForSection(path.section);
    if (path.row <= list->size())
        return list->at(path.row - 1);
    // Past the saved messages comes the placeholder, a custom row whose message is null. It is
    // built anew on each call and belongs to no list, so it must be recognised by its null message
    // or its path, not by comparing pointers.
    return std::make_shared<StatusRow>(standardRowForSection(path.section)->mode(), QString(), true);
}

bool SetStatusController::isPlaceholderPath(const IndexPath& path) const
{
    const Rows* list = listForSection(path.section);
    return list != nullptr && path.row == list->size() + 1;
}

std::vector<IndexPath> SetStatusController::getPlaceHolderPaths() const
{
    std::vector<IndexPath> paths;
    // The placeholder follows the standard row and the saved ones: with 3 saved messages it is row
    // 4.
    for (int section = 1; section <= 3; ++section)
        paths.push_back(IndexPath::forRow(int(listForSection(section)->size()) + 1, section));
    return paths;
}

// Setting the status

bool SetStatusController::doSetStatus(const StatusRow& row)
{
    // Answers true when no exception was thrown, not when the server has confirmed the status.
    // Choosing offline while already offline makes no call and also answers true. A failure is
    // logged and shown to the user here, so callers need only stop.
    try {
        // Being online decides the path: an online account is logged out or given the new status,
        // while an offline one has to sign on with the chosen mode and message.
        const bool online = userAccount_ ? userAccount_->online() : user().isOnlineForIMAccounts();
        const QString message = row.statusMessage();
        if (online) {
            Server& server = AccountServerCall::server(navigator_.get());
            if (row.mode() == ModeOffline) {
                if (userAccount_)
                    server.logoutSingleAccount(userAccount_);
                else
                    server.logoutAllAccounts();
            } else {
                server.setStatusForAccounts(userAccount_ ? Server::Accounts{userAccount_}
                                                         : user().allOnlineIMAccounts(),
                                            row.mode(), message);
            }
        } else if (row.mode() != ModeOffline) {
            // The spinner shows only when the sign-on takes longer than a second.
            LoginSpinnerGate::signOn(AccountServerCall::server(navigator_.get()),
                                     userAccount_ ? Server::Accounts{userAccount_}
                                                  : user().allUserAccountsIncludingHoxa(),
                                     row.mode(), message, kSpinnerDelay);
        }
        return true;
    } catch (const std::exception& e) {
        Log::error(QStringLiteral("unable to set status for account"), &e);
    } catch (...) {
        Log::error(QStringLiteral("unable to set status for account"), nullptr);
    }
    Alerts::showError(AccountScreenSupport::text("title.error", "Error"),
                      AccountScreenSupport::text("error.status", "Unable to set status"));
    return false;
}

void SetStatusController::onLoginFinished()
{
    if (ScreenParts* parts = screenParts(navigator_))
        parts->stopGlobalSpinner();
}

void SetStatusController::chooseRow(const IndexPath& path)
{
    // Tapping the marked row sends nothing and leaves the screen open.
    if (selectedRowIndexPath_ == path)
        return;
    const std::shared_ptr<StatusRow> row = statusRow(path);
    // On failure the mark stays where it was and the screen stays open, so the user can choose
    // again.
    if (!doSetStatus(*row))
        return;
    TableView* table = tableView();
    // The old cell is restyled while selectedRowIndexPath_ still names it. A cell the table does
    // not hand back is skipped; cellForRowAtIndexPath styles it from the stored path when it is
    // next built.
    if (selectedRowIndexPath_)
        if (TableViewCell* previous = table->cellForRowAtIndexPath(*selectedRowIndexPath_))
            styleCell(*previous, *statusRow(*selectedRowIndexPath_), false);
    selectedRowIndexPath_ = path;
    if (TableViewCell* tapped = table->cellForRowAtIndexPath(path))
        styleCell(*tapped, *row, true);
    performLater(kCloseKey, kCloseDelay, [this] { close(); });
}

// Editing messages

void SetStatusController::doEditCustomStatus(const std::shared_ptr<StatusRow>& row, const IndexPath&)
{
    // A null message identifies the placeholder, so the editor is titled for a new message; a
    // saved row is opened with its text for editing.
    const bool saved = !row->statusMessage().isNull();
    const QString title = saved ? AccountScreenSupport::text("button.edit", "Edit")
                                : AccountScreenSupport::text("button.new", "New");
    const QString prompt =
        AccountScreenSupport::text("label.custom.message.type", "Custom %@ Message")
            .replace(QStringLiteral("%@"), Resource::capitalizedDisplayFromMode(row->mode()));
    auto editor = std::make_shared<EditTextController>(title, prompt, row->statusMessage(), true, this);
    // The row travels with the editor and comes back in editTextSaved, which learns from it both
    // the mode and which message to replace.
    editor->setContextObject(QVariant::fromValue(row));
    editor->launchFromViewController(*this);
}

// Each path answers true, including those that save nothing. A changed message is stored as a new
// row in place of the old one; the old row object is not altered.
bool SetStatusController::editTextSaved(EditTextController* editor, const QString& savedText)
{
    const auto row = editor->contextObject().value<std::shared_ptr<StatusRow>>();
    // The editor hands the text trimmed; an empty one saves nothing and replaces nothing.
    const QString text = savedText.trimmed();
    if (row == nullptr || text.isEmpty())
        return true;
    const std::int32_t mode = row->mode();
    Rows& list = listForMode(mode);
    const int section = sectionForMode(mode);
    if (standardRowForSection(section)->matches(mode, text))
        return true;
    // A text already in the list is not added twice. This also covers saving a message unchanged,
    // as it matches itself. Since the check comes before the removal, editing one message into the
    // text of another leaves both in place.
    for (const auto& existing : std::as_const(list)) {
        if (existing->matches(mode, text))
            return true;
    }
    // The old row is found by pointer, which works because the editor was given the list's own
    // object. A placeholder has a null message and is in no list, so there is nothing to remove.
    if (!row->statusMessage().isNull())
        list.removeOne(row);
    auto added = std::make_shared<StatusRow>(mode, text, true);
    list.append(added);
    sortByMessage(list);
    saveCustomStatuses();
    // Adding and sorting can shift rows, so the mark is searched for again before the reload draws
    // it. If the message in use was the one edited, its old text may match no row and the mark
    // disappears.
    checkSelectedPath();
    reloadTable();
    if (!editMode_) {
        // Outside edit mode the new message is also set as the status after a delay. The list can
        // change in the meantime, so the row is held weakly and its position is looked up when the
        // call runs; if it has been removed, nothing is chosen.
        std::weak_ptr<StatusRow> weak = added;
        performLater(kSelectKey, kSelectNewRowDelay, [this, weak, section] {
            const auto chosen = weak.lock();
            if (!chosen)
                return;
            const int index = int(listForSection(section)->indexOf(chosen));
            if (index >= 0)
                chooseRow(IndexPath::forRow(index + 1, section));
        });
    }
    return true;
}

bool SetStatusController::editTextCancelled(EditTextController*)
{
    return true;
}

// Edit mode

void SetStatusController::doEdit()
{
    navigationItem()->setRightBarButtonItem(std::make_shared<BarButtonItem>(
        BarButtonSystemItem::Done, [this](BarButtonItem*) { doneEdit(); }, lifetime()));
    // The flag is set before the reload because styleCell reads it to leave out the check mark and
    // the arrows used outside editing.
    editMode_ = true;
    setEditing(true, true);
    reloadTable();
}

// Besides ending an edit, this runs from loadView to put the first Edit button in place. In that
// case the table need not be editing, and the inner block is skipped.
void SetStatusController::doneEdit()
{
    navigationItem()->setRightBarButtonItem(std::make_shared<BarButtonItem>(
        BarButtonSystemItem::Edit, [this](BarButtonItem*) { doEdit(); }, lifetime()));
    if (isViewLoaded() && tableView()->isEditing()) {
        setEditing(false, true);
        // Cleared before the reload so that the cells are drawn with their normal marks. The
        // assignment at the end covers the path where no editing was under way.
        editMode_ = false;
        reloadTable();
    }
    editMode_ = false;
}

void SetStatusController::close()
{
    // The call arrives after a delay, when another screen may be on top or this one already gone.
    // Popping only while this screen is on top avoids removing a different one.
    if (NavigationController* nav = navigationController();
        nav != nullptr && nav->topViewController() == this)
        nav->popViewController(true);
}

void SetStatusController::doCancelModal()
{
    if (modal_)
        dismissModalViewController(true);
    else
        close();
}

void SetStatusController::reloadTable()
{
    // Messages and marks can change without a loaded view; the cells are then built from the
    // current lists when the table is first shown.
    if (isViewLoaded())
        tableView()->reloadData();
}

// Life cycle

void SetStatusController::loadView()
{
    UITableViewPelluneController::loadView();
    doneEdit();
    AccountScreenSupport::prepareTable(*tableView(), 18, kClassName);
    loaded_ = true;
}

void SetStatusController::viewWillAppear(bool animated)
{
    UITableViewPelluneController::viewWillAppear(animated);
    KeyboardGeometry::checkTableViewControllerOffsetForTransluscentTopBar(*this, EdgeInsets());
}

void SetStatusController::didReceiveMemoryWarning()
{
    AccountScreenSupport::didReceiveMemoryWarning(
        *this, kClassName, loaded_, [this] { UITableViewPelluneController::didReceiveMemoryWarning(); });
}

// Table

int SetStatusController::numberOfSectionsInTableView(TableView*)
{
    return 5;
}

int SetStatusController::numberOfRowsInSection(TableView*, int section)
{
    const Rows* list = listForSection(section);
    // The two extra rows are the standard one and the placeholder. With 3 saved messages there are
    // 5 rows: 0 is standard, 1 to 3 are saved and 4 is the placeholder.
    return list != nullptr ? int(list->size()) + 2 : 1;
}

// Each branch sets both the accessory and the colour, since a cell may have been marked or used
// for another row before. chooseRow also relies on this to unmark a cell without rebuilding it.
void SetStatusController::styleCell(TableViewCell& cell, const StatusRow& row, bool marked) const
{
    const bool placeholder = row.isCustomMessage() && row.statusMessage().isNull();
    if (editMode_) {
        cell.setAccessoryType(TableViewCellAccessoryType::None);
        cell.textLabel()->setTextColor(placeholder ? Color::darkGrayColor() : Color::blackColor());
        return;
    }
    if (marked) {
        cell.setAccessoryType(TableViewCellAccessoryType::Checkmark);
        cell.textLabel()->setTextColor(AccountScreenSupport::valueColor());
    } else if (placeholder) {
        cell.setAccessoryType(TableViewCellAccessoryType::DisclosureIndicator);
        cell.textLabel()->setTextColor(Color::darkGrayColor());
    } else {
        cell.setAccessoryType(TableViewCellAccessoryType::None);
        cell.textLabel()->setTextColor(Color::blackColor());
    }
}

std::shared_ptr<TableViewCell> SetStatusController::cellForRowAtIndexPath(TableView* tableView,
                                                                          const IndexPath& indexPath)
{
    const std::shared_ptr<StatusRow> row = statusRow(indexPath);
    // The two kinds of row use separate identifiers because only custom cells are given an editing
    // accessory, and it is not reset. With one shared identifier, a reused cell could show that
    // arrow on a standard row.
    const QString& identifier = row->isCustomMessage() ? kCustomCell : kStaticCell;
    std::shared_ptr<TableViewCell> cell = tableView->dequeueReusableCellWithIdentifier(identifier);
    if (!cell)
        cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, identifier);
    cell->imageView()->setImage(StatusIcons::modeImageForMode(row->mode()));
    if (!row->isCustomMessage()) {
        cell->textLabel()->setFont(UICache::boldSystemFontOfSize(17));
        // A standard row shows the name of its mode, not its message, even where it carries one,
        // as away and busy do.
        cell->textLabel()->setText(Resource::capitalizedDisplayFromMode(row->mode()));
    } else {
        cell->textLabel()->setFont(UICache::italicSystemFontOfSize(17));
        cell->textLabel()->setText(
            row->statusMessage().isNull()
                ? AccountScreenSupport::text("label.custom.message", "Custom Message...")
                : row->statusMessage());
        cell->setEditingAccessoryType(TableViewCellAccessoryType::DisclosureIndicator);
    }
    styleCell(*cell, *row, selectedRowIndexPath_ == indexPath);
    return cell;
}

double SetStatusController::heightForRowAtIndexPath(TableView*, const IndexPath&)
{
    return kRowHeight;
}

std::optional<IndexPath> SetStatusController::willSelectRowAtIndexPath(TableView*, const IndexPath& indexPath)
{
    // In edit mode a tap opens the editor, which makes no sense for a standard row. Refusing the
    // selection here keeps such rows from reaching didSelectRowAtIndexPath.
    if (editMode_ && !statusRow(indexPath)->isCustomMessage())
        return std::nullopt;
    return indexPath;
}

void SetStatusController::didSelectRowAtIndexPath(TableView* tableView, const IndexPath& indexPath)
{
    tableView->deselectRowAtIndexPath(indexPath, false);
    // The placeholder leads to the editor in both modes, so its null message is never sent as a
    // status from here. A saved message is edited in edit mode and set as the status otherwise.
    if (editMode_ || isPlaceholderPath(indexPath))
        doEditCustomStatus(statusRow(indexPath), indexPath);
    else
        chooseRow(indexPath);
}

bool SetStatusController::canEditRowAtIndexPath(TableView*, const IndexPath& indexPath)
{
    // The placeholder counts as a custom row too, so it can be edited and gets the insert control,
    // while saved messages get delete.
    return statusRow(indexPath)->isCustomMessage();
}

TableViewCellEditingStyle SetStatusController::editingStyleForRowAtIndexPath(TableView*,
                                                                             const IndexPath& indexPath)
{
    const std::shared_ptr<StatusRow> row = statusRow(indexPath);
    if (!row->isCustomMessage())
        return TableViewCellEditingStyle::None;
    return row->statusMessage().isNull() ? TableViewCellEditingStyle::Insert
                                         : TableViewCellEditingStyle::Delete;
}

void SetStatusController::commitEditingStyle(TableView* tableView, TableViewCellEditingStyle style,
                                             const IndexPath& indexPath)
{
    // The row is fetched before the list changes; after the removal the same path would give the
    // next message or the placeholder.
    const std::shared_ptr<StatusRow> row = statusRow(indexPath);
    if (style == TableViewCellEditingStyle::Insert) {
        doEditCustomStatus(row, indexPath);
        return;
    }
    if (style != TableViewCellEditingStyle::Delete || isPlaceholderPath(indexPath) || !row->isCustomMessage())
        return;
    tableView->beginUpdates();
    // The list must shrink between beginUpdates and endUpdates along with the table row, so that
    // the row count agrees with the deletion: with 3 saved messages it goes from 5 to 4.
    listForMode(row->mode()).removeOne(row);
    tableView->deleteRowsAtIndexPaths({indexPath}, TableViewRowAnimation::Top);
    tableView->endUpdates();
    saveCustomStatuses();
    // Messages below the deleted one move up by a row, so the stored path has to be found again.
    // Deleting the message in use leaves the account's status as it is but removes the mark.
    checkSelectedPath();
    // The reload is put off instead of being done inside the table's own editing callback. Outside
    // edit mode it is left to didEndEditingRowAtIndexPath.
    if (editMode_)
        performLater(kReloadKey, 0, [this] { reloadTable(); });
}

void SetStatusController::didEndEditingRowAtIndexPath(TableView*, const IndexPath&)
{
    reloadTable();
}
