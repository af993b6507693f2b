/*
 * Runs the list of chats: open invitations first, then chats with the latest message first, one
 * heading to a section. A change drops the cached headings and queues a reload, which copies the
 * fresh list into rows_, the snapshot that the table callbacks and section lookups read. Editing
 * holds this back so that sections keep their numbers, and its end catches up. The selection
 * follows the chat on screen, and choosing a row opens its chat through the navigator or prompts
 * for the invitation. The menu and the Delete key end chats while the list is first responder.
 */
#include "chat/MultiChatController.h"

#include "chat/ChatCell.h"
#include "chat/ChatController.h"
#include "chat/Flipper.h"
#include "chat/ScreenNavigator.h"
#include "contacts/ContactListPort.h"
#include "foundation/Log.h"
#include "foundation/Util.h"
#include "model/Account.h"
#include "model/BuddyAccount.h"
#include "model/ChatRoomInvite.h"
#include "model/ChatStream.h"
#include "model/User.h"
#include "model/UserAccount.h"
#include "platform/core/DispatchGuard.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/MenuController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Touch.h"
#include "platform/ui/Window.h"
#include "screenkit/AccountTile.h"
#include "screenkit/Navigator.h"
#include "session/LogCurrentException.h"
#include "session/NetworkException.h"
#include "shell/Alerts.h"
#include "shell/BackgroundsAndColors.h"
#include "shell/EditSelectionController.h"
#include "shell/OKCancelActionDelegate.h"
#include "shell/ServerEventHub.h"
#include "shell/TableStyling.h"

#include <QEvent>
#include <QMouseEvent>
#include <QObject>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

// The queued calls carry names so that they can be cancelled or asked about: invalidateData() and
// switchChat() both test whether this one is pending.
const QString kReloadKey = QStringLiteral("reloadTableViewData");
const QString kSelectKey = QStringLiteral("updateSelectedDelayed");
// Apart from a reload's own selection, so a reload in the same turn cannot take its scroll away.
const QString kSelectScrollingKey = QStringLiteral("updateSelectedDelayedScrolling");
const QString kKeepEditKey = QStringLiteral("doEdit");
const QString kPressWatcherName = QStringLiteral("chatListPresses");

// Tells the list of every press in its window, before the press goes to the views.
class PressWatcher : public QObject {
public:
    // The widget becomes the parent and so deletes the watcher, which has no other owner.
    PressWatcher(QWidget* widget, std::function<void(const QPointF&)> pressed)
        : QObject(widget), pressed_(std::move(pressed))
    {
        // watchPresses() looks for this name among the widget's children, so that a window gets
        // one watcher only.
        setObjectName(kPressWatcherName);
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress)
            guarded("chat list press", [&] { pressed_(static_cast<QMouseEvent*>(event)->position()); });
        // The press is only observed: false lets it go on to the widget.
        return false;
    }

private:
    std::function<void(const QPointF&)> pressed_;
};

} // namespace

MultiChatController::MultiChatController(std::shared_ptr<Navigator> navigator,
                                         std::shared_ptr<ChatWindows> windows)
    : UITableViewPelluneController(TableViewStyle::Plain), navigator_(std::move(navigator)),
      windows_(std::move(windows))
{
    // Without the application's, the list asks a navigator of its own.
    if (navigator_ == nullptr) {
        auto own = std::make_shared<ScreenNavigator>();
        // One ScreenNavigator fills both roles, but windows passed in by the caller are kept.
        navigator_ = own;
        if (windows_ == nullptr)
            windows_ = own;
    }
    InstanceCount::created("MultiChatController");
    const QString title = Util::localizedString(QStringLiteral("title.chats"), QStringLiteral("Chats"));
    setTitle(title);
    tabBarItem_ =
        TabBarItem{title, Image::named(QStringLiteral("tab_chats.png")), kTabTag, TabBarItem::System::None};

    // The observers below are bound to lifetime() because their callbacks use this.
    BuddyListChangeNotification.observe(lifetime(), {}, [this] {
        Log::debug(QStringLiteral("on BuddyListChange called and invalidateData"));
        invalidateData();
    });
    NumberOfChatsChangeNotification.observe(lifetime(), {}, [this] {
        Log::debug(QStringLiteral("onNumberOfChatsChanged called and invalidateData"));
        invalidateData();
    });
    // Showing or hiding a chat changes no heading, so only the selection is brought up to date,
    // here with scrolling.
    for (const Notice<>& shownOrHidden : {ChatControllerShownNotification, ChatControllerHiddenNotification})
        shownOrHidden.observe(lifetime(), {}, [this] { updateSelectedDelayed(true); });
    MenuControllerWillHideMenuNotification.observe(lifetime(), {}, [this] { onMenuWillHide(); });
}

std::shared_ptr<MultiChatController>
MultiChatController::initMultiChatController(std::shared_ptr<Navigator> navigator,
                                             std::shared_ptr<ChatWindows> windows)
{
    return std::make_shared<MultiChatController>(std::move(navigator), std::move(windows));
}

MultiChatController::~MultiChatController()
{
    InstanceCount::destroyed("MultiChatController");
}

void MultiChatController::setBadgeCount(int count)
{
    // Zero and negative counts give an empty badge: 3 becomes "3", 0 becomes no text.
    badgeValue_ = count > 0 ? QString::number(count) : QString();
}

// ---- headings ------------------------------------------------------------------------------

const MultiChatController::Headings& MultiChatController::allChatHeadings()
{
    // An engaged cache is returned as it is, even when its list is empty; only a missing one is
    // built. The reference holds until the cache is next changed, so callers that keep the list
    // copy it.
    if (!chatHeadingsCache_) {
        const QList<std::shared_ptr<ChatRoomInvite>> invitations =
            user().allOpenInvitations().value_or(QList<std::shared_ptr<ChatRoomInvite>>());
        QList<std::shared_ptr<ChatStream>> chats = user().viewableChats();
        // The stable sort keeps chats that compare equal in the order the user object gave them,
        // so they do not trade places without cause.
        std::stable_sort(chats.begin(), chats.end(),
                         [](const std::shared_ptr<ChatStream>& a, const std::shared_ptr<ChatStream>& b) {
                             return a->compareByLastMessageTimeLatestFirst(b.get()) == OrderedAscending;
                         });
        Headings headings;
        headings.reserve(invitations.size() + chats.size());
        for (const std::shared_ptr<ChatRoomInvite>& invitation : invitations) {
            // Null entries are left out because the lookups answer null for "no such section".
            if (invitation != nullptr)
                headings.append(invitation);
        }
        for (const std::shared_ptr<ChatStream>& chat : chats) {
            if (chat != nullptr)
                headings.append(chat);
        }
        chatHeadingsCache_ = std::move(headings);
    }
    return *chatHeadingsCache_;
}

// Reads the cache and builds it if need be, so it can be ahead of what the table shows. Code that
// acts on a table row uses headingAtSection(), which reads rows_.
std::shared_ptr<ChatHeading> MultiChatController::chatAtSection(int section)
{
    const Headings& headings = allChatHeadings();
    return section >= 0 && section < headings.size() ? headings.at(section) : nullptr;
}

std::shared_ptr<ChatHeading> MultiChatController::headingAtSection(int section) const
{
    return section >= 0 && section < rows_.size() ? rows_.at(section) : nullptr;
}

// Compares by identity, not by content, and answers -1 for null or for a heading that is not in
// the rows shown.
int MultiChatController::sectionOf(const ChatHeading* heading) const
{
    if (heading == nullptr)
        return -1;
    for (qsizetype i = 0; i < rows_.size(); ++i) {
        if (rows_.at(i).get() == heading)
            return int(i);
    }
    return -1;
}

const TableView* MultiChatController::loadedTable() const
{
    // Only reads: the view is never made here.
    return isViewLoaded() ? const_cast<MultiChatController*>(this)->tableView() : nullptr;
}

// ---- invalidating and reloading ------------------------------------------------------------

bool MultiChatController::isTableEditing()
{
    // Tested first because the edit mode can be on without a loaded view. A single row's open
    // delete button counts as editing as well.
    if (editing_)
        return true;
    if (!isViewLoaded())
        return false;
    TableView* table = tableView();
    return table->isEditing() || table->indexPathShowingDeleteConfirmation().has_value();
}

void MultiChatController::invalidateData()
{
    // Dropped already and its reload on the way: several changes in a turn reload once.
    if (isInvalidated() && RunLoop::isPending(lifetime(), kReloadKey)) {
        Log::debug(QStringLiteral("** SKIPPING InvalidateData MULTI, already invalidated"));
        return;
    }
    // An open delete button or the edit mode keeps the rows; the edit's end rebuilds them.
    if (isTableEditing())
        return;
    Log::debug(QStringLiteral("invalidateData executed"));
    // Dropped only after the editing check above: until the reload, rows_ and the table still hold
    // the old rows and agree with each other.
    refreshChats();
    // The small-screen header with its buttons never shows on a large screen.
    if (isViewLoaded() && tableView()->tableHeaderView() != nullptr)
        tableView()->setTableHeaderView(nullptr);
    performLater(kReloadKey, 0, [this] { reloadTableViewData(); });
}

void MultiChatController::reloadTableViewData()
{
    // This is also called directly, when the list appears, after a rotation and from switchChat().
    // A reload still queued would only do the same work again.
    RunLoop::cancel(lifetime(), kReloadKey);
    // Must come before reloadData(), since the table's callbacks count and fill sections from
    // rows_.
    rows_ = allChatHeadings();
    if (isViewLoaded())
        tableView()->reloadData();
    // Marks the chat on screen again but leaves the list where the user has scrolled it.
    updateSelectedDelayed(false);
    Log::debug(QStringLiteral("reloadTableViewData executed"));
}

void MultiChatController::updateSelectedDelayed(bool scroll)
{
    performLater(scroll ? kSelectScrollingKey : kSelectKey, 0,
                 [this, scroll] { updateSelectedCellScrolling(scroll); });
}

// ---- the chat on screen --------------------------------------------------------------------

void MultiChatController::updateSelectedCellScrolling(bool scroll)
{
    // With the headings dropped, rows_ may be out of date and a section found in it wrong. The
    // reload queues a selection of its own afterwards.
    if (isInvalidated() || !isViewLoaded())
        return;
    TableView* table = tableView();
    const std::shared_ptr<ChatStream> visible = navigator_->visibleChatStream();
    const std::optional<IndexPath> selected = table->indexPathForSelectedRow();
    // With no chat on screen, no row may stay marked.
    if (visible == nullptr) {
        if (selected)
            table->deselectRowAtIndexPath(*selected, false);
        return;
    }
    const int section = sectionOf(visible.get());
    // Besides a chat missing from the rows, this leaves out a section the table does not have yet,
    // and a row already selected, which is then not scrolled to either.
    if (section < 0 || section >= table->numberOfSections() || (selected && selected->section == section))
        return;
    const IndexPath path{section, 0};
    table->selectRowAtIndexPath(path, false, TableViewScrollPosition::None);
    if (!scroll)
        return;
    const TableViewScrollPosition position = scrollPositionForRowAtIndexPath(path);
    if (position != TableViewScrollPosition::None)
        table->scrollToRowAtIndexPath(path, position, true);
}

// Tells which way the list must move to bring a row into view, or None if it is well inside. A
// section holds one row, so its number serves as the row number. With rows 50 high, a view 400
// high, an offset of 120 and no inset, 120 / 50 gives 2 and 520 / 50 gives 10: sections 0 to 2
// answer Top, 10 and up Bottom, 3 to 9 None.
TableViewScrollPosition
MultiChatController::scrollPositionForRowAtIndexPath(const std::optional<IndexPath>& path) const
{
    const TableView* table = loadedTable();
    if (!path || table == nullptr)
        return TableViewScrollPosition::None;
    // Counted in rows of the list's row height: a row at or above the top edge, or at or below
    // the bottom one.
    const double y = table->contentOffset().y();
    const double height = table->bounds().height();
    const int rowHeight = int(kRowHeight);
    if (path->section <= int(std::trunc(y)) / rowHeight)
        return TableViewScrollPosition::Top;
    if (path->section >= int(std::trunc(y + height - table->contentInset().bottom)) / rowHeight)
        return TableViewScrollPosition::Bottom;
    return TableViewScrollPosition::None;
}

void MultiChatController::scrollToSelected()
{
    if (!isViewLoaded())
        return;
    // Without a selected row the position is None and nothing moves.
    const TableViewScrollPosition position =
        scrollPositionForRowAtIndexPath(tableView()->indexPathForSelectedRow());
    if (position != TableViewScrollPosition::None)
        tableView()->scrollToNearestSelectedRowAtScrollPosition(position, true);
}

// ---- ending chats --------------------------------------------------------------------------

void MultiChatController::deleteSection(int section)
{
    // Counted before the removal, since it decides below whether a section or only its row goes.
    const int before = int(rows_.size());
    const std::shared_ptr<ChatHeading> heading = headingAtSection(section);
    if (heading == nullptr)
        return;
    // The heading's real type decides how it ends: a chat through the navigator, an invitation by
    // declining it.
    if (auto stream = std::dynamic_pointer_cast<ChatStream>(heading)) {
        navigator_->endChat(stream);
    } else if (auto invite = std::dynamic_pointer_cast<ChatRoomInvite>(heading)) {
        invite->decline();
    }
    // Both lists are trimmed before the table is told, because it counts its sections from rows_.
    // The cache is trimmed too, or a reload from it would bring the heading back.
    rows_.removeAll(heading);
    if (chatHeadingsCache_)
        chatHeadingsCache_->removeAll(heading);
    if (isViewLoaded()) {
        // The table keeps one empty section when the last heading goes.
        if (before > 1)
            tableView()->deleteSections({section}, TableViewRowAnimation::Right);
        else
            tableView()->deleteRowsAtIndexPaths({IndexPath{section, 0}}, TableViewRowAnimation::Right);
    }
    // The edit mode ends with the last heading. Otherwise it is asserted again on the next turn,
    // which changes nothing if the table is still editing.
    if (editing_) {
        if (rows_.isEmpty())
            doneEdit();
        else
            performLater(kKeepEditKey, 0, [this] { doEdit(); });
    }
}

void MultiChatController::endHeading(const std::shared_ptr<ChatHeading>& heading)
{
    // Looked up at the last moment, as the heading may have left the rows since it was chosen;
    // then nothing is ended.
    const int section = sectionOf(heading.get());
    if (section < 0)
        return;
    deleteSection(section);
    invalidateData();
}

// ---- invitations ---------------------------------------------------------------------------

void MultiChatController::promptForInvite(const std::shared_ptr<ChatRoomInvite>& invite)
{
    if (invite == nullptr)
        return;
    const std::shared_ptr<BuddyAccount> inviter = invite->buddyAccount();
    // The inviter's display name goes into the text, or the invitation's plain sender if no
    // contact is known.
    const QString message =
        Util::localizedString(QStringLiteral("format.accept.chat.prompt"),
                              QStringLiteral("Accept invitation from %@?"))
            .replace(QStringLiteral("%@"), inviter != nullptr ? inviter->display() : invite->from());
    auto alert = std::make_shared<AlertView>(
        Util::localizedString(QStringLiteral("title.chat.invite"), QStringLiteral("Group Chat Invitation")),
        message, nullptr, Util::localizedString(QStringLiteral("button.decline"), QStringLiteral("Decline")),
        QStringList{Util::localizedString(QStringLiteral("button.accept"), QStringLiteral("Accept"))});
    // The alert does not keep the invitation alive. If it is gone by the time a button is pressed,
    // that button does nothing.
    const std::weak_ptr<ChatRoomInvite> weak = invite;
    alert->setDelegate(OKCancelActionDelegate::initWithTarget(
        [weak] {
            const std::shared_ptr<ChatRoomInvite> shown = weak.lock();
            if (shown == nullptr)
                return;
            // Refused (the account is signed off): said so; the invitation stays as it was. The
            // session would only report a signed-off account's accept in its own words.
            if (shown->userAccount() == nullptr || !shown->userAccount()->online()) {
                Alerts::showError(NetworkException(QStringLiteral("not.logged.in")));
                return;
            }
            // A refusal is caught here so that the user sees it as an error and it does not leave
            // the alert's callback.
            try {
                shown->accept();
            } catch (...) {
                logCurrentException(QStringLiteral("accept invitation refused"));
                Alerts::showError(std::current_exception());
            }
        },
        [weak] {
            if (const std::shared_ptr<ChatRoomInvite> shown = weak.lock())
                shown->decline();
        }));
    alert->show();
}

// ---- rooms and new chats -------------------------------------------------------------------

void MultiChatController::newChatRoom()
{
    QList<std::shared_ptr<UserAccount>> capable;
    for (const std::shared_ptr<UserAccount>& account : user().allOnlineUserAccountsIncludingHoxa()) {
        if (account != nullptr && account->isChatRoomCapableAndOnline())
            capable.append(account);
    }
    // With no capable account nothing opens. One account goes straight to the join form; several
    // go to the picker, whose choice comes back through editSelectionSelected().
    if (capable.isEmpty())
        return;
    if (capable.size() == 1)
        navigator_->openJoinChatRoomForm(capable.first(), *this);
    else
        navigator_->pickChatRoomAccount(capable, *this, *this);
}

// Answers true when the choice yields no account, and false once the join form has been opened.
bool MultiChatController::editSelectionSelected(EditSelectionController* picker,
                                                const QVariant& selectedObject, bool)
{
    // The account picker hands over the account itself; a key names one as well.
    std::shared_ptr<UserAccount> account;
    if (selectedObject.metaType() == QMetaType::fromType<std::shared_ptr<UserAccount>>()) {
        account = selectedObject.value<std::shared_ptr<UserAccount>>();
    } else {
        const QString key = selectedObject.toString();
        account = key.isEmpty() ? nullptr : user().existingUserAccountFromKey(key);
    }
    if (account == nullptr)
        return true;
    // The form opens from the picker if that is a view controller, otherwise from the list. The
    // cast also gives null for a null picker.
    auto* from = dynamic_cast<ViewController*>(picker);
    navigator_->openJoinChatRoomForm(account,
                                             from != nullptr ? *from : static_cast<ViewController&>(*this));
    return false;
}

void MultiChatController::newChat()
{
    navigator_->openNewChatForm(false, *this);
}

void MultiChatController::newSMS()
{
    // The flag is all that sets this apart from newChat().
    navigator_->openNewChatForm(true, *this);
}

// ---- the edit mode -------------------------------------------------------------------------

void MultiChatController::doEdit()
{
    // Safe to repeat: the Done button is made only on entering the mode or when the place is
    // empty. deleteSection() relies on this when it calls here again after a row has gone.
    if (!editing_ || navigationItem()->leftBarButtonItem() == nullptr) {
        navigationItem()->setLeftBarButtonItem(
            std::make_shared<BarButtonItem>(
                BarButtonSystemItem::Done, [this](BarButtonItem*) { doneEdit(); }, lifetime()),
            true);
        editing_ = true;
    }
    if (isViewLoaded() && !tableView()->isEditing())
        tableView()->setEditing(true, true);
}

void MultiChatController::doneEdit()
{
    // Also called with the mode off: loadView() uses it to put the first Edit button in place,
    // which is why an empty place counts as well.
    if (editing_ || navigationItem()->leftBarButtonItem() == nullptr) {
        navigationItem()->setLeftBarButtonItem(
            std::make_shared<BarButtonItem>(
                BarButtonSystemItem::Edit, [this](BarButtonItem*) { doEdit(); }, lifetime()),
            true);
        editing_ = false;
    }
    // The rows are rebuilt only if the table really was editing, so the call from
    // viewDidDisappear() normally costs no reload.
    if (isViewLoaded() && tableView()->isEditing()) {
        tableView()->setEditing(false, true);
        // Picks up the changes that were turned away during the edit. It has to follow both
        // resets, as isTableEditing() would otherwise turn this call away too.
        invalidateData();
    }
}

void MultiChatController::touchesEnded(const TouchSet& touches, TouchEvent* event)
{
    // The table passes its taps here; none goes further up.
    const Touch* touch = touches.anyTouch();
    if (touch != nullptr && touch->tapCount() == 2 && !(isViewLoaded() && tableView()->isEditing()))
        flipToChat();
}

void MultiChatController::flipToChat()
{
    // Nothing flips without a window store or before a chat has been displayed.
    const std::shared_ptr<ViewController> chat =
        windows_ != nullptr ? windows_->lastDisplayedChatWindow() : nullptr;
    if (chat == nullptr)
        return;
    Flipper::flipControllersFrom(shared_from_this(), chat, Flipper::FlipFromRight, windows_);
}

// ---- view lifecycle ------------------------------------------------------------------------

void MultiChatController::loadView()
{
    UITableViewPelluneController::loadView();
    TableView* table = tableView();
    table->setAccessibilityIdentifier(QStringLiteral("chatList"));
    table->setSectionHeaderHeight(kSectionHeaderHeight);
    table->setSectionFooterHeight(0);
    table->setContentInset(EdgeInsets{0, 0, kBottomInset, 0});
    // The list reloads after every message applied: its rows keep their cells on screen.
    table->setKeepsReusedCellsShown(true);
    TableStyling::setPelluneStyle(*table);
    // Puts the Edit button in the navigation bar.
    doneEdit();
    // The button is kept in a member, so a view loaded a second time gets the same one.
    if (chatButton_ == nullptr)
        chatButton_ = std::make_shared<BarButtonItem>(
            BarButtonSystemItem::Add, [this](BarButtonItem*) { newChat(); }, lifetime());
    navigationItem()->setRightBarButtonItem(chatButton_, true);
    navigationItem()->setHidesBackButton(true, false);
    table->setRowHeight(kRowHeight);
    // Needed for the double tap, which touchesEnded() receives from the table.
    table->setForwardsTapsToController(true);
    invalidateData();
    Log::info(QStringLiteral("loadView, MultiChatController"));
    // Set last; didReceiveMemoryWarning() does nothing until then.
    loaded_ = true;
}

void MultiChatController::viewWillAppear(bool animated)
{
    UITableViewPelluneController::viewWillAppear(animated);
    // Shown with the rows of now, not after a turn of empty table.
    if (isInvalidated())
        reloadTableViewData();
}

void MultiChatController::viewDidAppear(bool animated)
{
    UITableViewPelluneController::viewDidAppear(animated);
    invalidateData();
    // Done here and not in loadView() because it needs the window the view is shown in.
    watchPresses();
}

void MultiChatController::viewWillDisappear(bool animated)
{
    UITableViewPelluneController::viewWillDisappear(animated);
    // A hidden list must not go on taking the arrow and Delete keys.
    resignFirstResponder();
}

void MultiChatController::viewDidDisappear(bool animated)
{
    UITableViewPelluneController::viewDidDisappear(animated);
    // Ends an edit left open, so that the list returns in its normal state with its rows rebuilt.
    doneEdit();
}

void MultiChatController::didReceiveMemoryWarning()
{
    if (!loaded_) {
        Log::info(QStringLiteral("skipping didReceiveMemoryWarning, not loaded, MultiChatController"));
        return;
    }
    // Read before the base class acts, since that may drop the view.
    const bool hasSuper = isViewLoaded() && view()->superview() != nullptr;
    UITableViewPelluneController::didReceiveMemoryWarning();
    if (hasSuper) {
        Log::info(QStringLiteral("skipping didReceiveMemoryWarning, has super, MultiChatController"));
        return;
    }
    // Follows what the base class left: if the view went, later warnings are skipped until
    // loadView() runs again.
    loaded_ = isViewLoaded();
    if (!loaded_)
        Log::info(QStringLiteral("removed view on didReceiveMemoryWarning, MultiChatController"));
}

void MultiChatController::willRotateToInterfaceOrientation(InterfaceOrientation, double)
{
    // The view is hidden during the turn; didRotateFromInterfaceOrientation() must follow to show
    // it again.
    rotationInProgress_ = true;
    if (isViewLoaded())
        view()->setAlpha(0);
}

void MultiChatController::didRotateFromInterfaceOrientation(InterfaceOrientation fromOrientation)
{
    UITableViewPelluneController::didRotateFromInterfaceOrientation(fromOrientation);
    rotationInProgress_ = false;
    if (isViewLoaded())
        view()->setAlpha(1);
    // Run at once rather than queued, so the list comes back into sight with current rows.
    reloadTableViewData();
}

// ---- the context menu and the Delete key ---------------------------------------------------

bool MultiChatController::longPressed(const QPointF& windowLocation)
{
    if (!isViewLoaded() || isTableEditing())
        return false;
    TableView* table = tableView();
    // A null view stands for the window's coordinates, in which the press arrives.
    const std::optional<IndexPath> path =
        table->indexPathForRowAtPoint(table->convertPointFromView(windowLocation, nullptr));
    const std::shared_ptr<ChatHeading> heading = path ? headingAtSection(path->section) : nullptr;
    if (heading == nullptr || !becomeFirstResponder())
        return false;
    // Held weakly: an open menu does not keep alive a heading that ends meanwhile.
    menuHeading_ = heading;
    MenuController& menu = MenuController::sharedMenuController();
    // The list adds no items of its own; it offers Delete through canPerformEditAction().
    menu.setMenuItems({});
    menu.setTargetRect(table->rectForRowAtIndexPath(*path), table);
    menu.setMenuVisible(true, true);
    return true;
}

void MultiChatController::onMenuWillHide()
{
    // From here on Delete means the selected row again, not the row the menu was opened on.
    menuHeading_.reset();
}

bool MultiChatController::canPerformEditAction(EditAction action) const
{
    if (action != EditAction::Delete || editing_)
        return false;
    // The menu's row goes before the selected one. If it has left the list the answer is no,
    // without falling back to the selection, which would be a different chat.
    if (const std::shared_ptr<ChatHeading> heading = menuHeading_.lock())
        return sectionOf(heading.get()) >= 0;
    const TableView* table = loadedTable();
    if (table == nullptr)
        return false;
    const std::optional<IndexPath> selected = table->indexPathForSelectedRow();
    return selected && headingAtSection(selected->section) != nullptr;
}

void MultiChatController::performEditAction(EditAction action)
{
    // Asked again because the rows can change between offering the action and performing it.
    if (!canPerformEditAction(action))
        return;
    // Chosen in the same order as in canPerformEditAction(), so that what was offered is what
    // ends. The strong pointer keeps the heading alive while it is removed.
    std::shared_ptr<ChatHeading> heading = menuHeading_.lock();
    if (heading == nullptr) {
        const std::optional<IndexPath> selected = tableView()->indexPathForSelectedRow();
        heading = selected ? headingAtSection(selected->section) : nullptr;
    }
    menuHeading_.reset();
    endHeading(heading);
}

void MultiChatController::watchPresses()
{
    Window* window = isViewLoaded() ? view()->window() : nullptr;
    if (window == nullptr || !window->hasWidget())
        return;
    QWidget* widget = window->widget();
    // The list can appear many times in one window, and a second watcher would report each press
    // twice.
    if (widget->findChild<QObject*>(kPressWatcherName, Qt::FindDirectChildrenOnly) != nullptr)
        return;
    // The watcher belongs to the window's widget and can outlive the list, so it holds the list
    // weakly and ignores presses once it is gone.
    const std::weak_ptr<ViewController> weak = weak_from_this();
    new PressWatcher(widget, [weak](const QPointF& location) {
        if (auto list = std::static_pointer_cast<MultiChatController>(weak.lock()))
            list->pressedAt(location);
    });
}

void MultiChatController::pressedAt(const QPointF& windowLocation)
{
    if (!isFirstResponder() || !isViewLoaded() || view()->window() == nullptr)
        return;
    const View& table = *view();
    // A press outside the list takes the keys away from it; one inside leaves them. Both sides are
    // compared in window coordinates.
    if (!table.convertRectToView(table.bounds(), nullptr).contains(windowLocation))
        resignFirstResponder();
}

// ---- table ---------------------------------------------------------------------------------

double MultiChatController::tileHeight()
{
    // Zero means not measured yet. A throwaway tile is measured once and its height rounded down,
    // so 57.6 becomes 57. While no height above zero is known, kRowHeight is used.
    if (tileHeight_ == 0) {
        const std::shared_ptr<AccountTile> tile = AccountTile::tileWithFrame(QRectF());
        tile->setUsedInRoundedTableCell(tableViewStyle() == TableViewStyle::Grouped);
        tileHeight_ = int(std::trunc(tile->tileRowHeight()));
        if (tileHeight_ > 0 && isViewLoaded())
            tableView()->setRowHeight(tileHeight_);
    }
    return tileHeight_ > 0 ? tileHeight_ : kRowHeight;
}

int MultiChatController::numberOfSectionsInTableView(TableView*)
{
    // An empty list still has one section, with no rows in it: 0 headings give 1 section, 3 give
    // 3. deleteSection() depends on this when the last heading goes.
    return std::max(1, int(rows_.size()));
}

int MultiChatController::numberOfRowsInSection(TableView*, int section)
{
    return headingAtSection(section) != nullptr ? 1 : 0;
}

std::shared_ptr<TableViewCell> MultiChatController::cellForRowAtIndexPath(TableView* tableView,
                                                                          const IndexPath& indexPath)
{
    const QString identifier = QString::fromLatin1(kReuseIdentifier);
    std::shared_ptr<ChatCell> cell =
        std::dynamic_pointer_cast<ChatCell>(tableView->dequeueReusableCellWithIdentifier(identifier));
    if (cell == nullptr)
        cell = std::make_shared<ChatCell>(TableViewCellStyle::Default, identifier);
    // Set for new and reused cells alike, as a reused one still carries the heading it showed
    // before.
    cell->setChat(headingAtSection(indexPath.section));
    return cell;
}

bool MultiChatController::canEditRowAtIndexPath(TableView*, const IndexPath& indexPath)
{
    return indexPath.row == 0 && headingAtSection(indexPath.section) != nullptr;
}

void MultiChatController::commitEditingStyle(TableView*, TableViewCellEditingStyle style,
                                             const IndexPath& indexPath)
{
    // Calls deleteSection() directly, without the invalidateData() of endHeading(): the rows are
    // rebuilt when the edit ends.
    if (style == TableViewCellEditingStyle::Delete)
        deleteSection(indexPath.section);
}

double MultiChatController::heightForRowAtIndexPath(TableView*, const IndexPath&)
{
    return tileHeight();
}

double MultiChatController::heightForHeaderInSection(TableView*, int)
{
    return kSectionHeaderHeight;
}

double MultiChatController::heightForFooterInSection(TableView*, int)
{
    return 0;
}

void MultiChatController::willDisplayCell(TableView*, TableViewCell* cell, const IndexPath&)
{
    // Done at display time because the colour depends on the cell's height.
    if (cell != nullptr)
        cell->setBackgroundColor(BackgroundsAndColors::instance()->cellBackgroundColorForPlainTable(
            int(std::trunc(cell->frame().height())), false));
}

// Opens the chat as a side effect of allowing the selection, and switchChat() calls it for just
// that. A section without a heading refuses the selection and opens nothing.
std::optional<IndexPath> MultiChatController::willSelectRowAtIndexPath(TableView*, const IndexPath& indexPath)
{
    const std::shared_ptr<ChatHeading> heading = headingAtSection(indexPath.section);
    if (heading == nullptr)
        return std::nullopt;
    // The selected row takes the Delete key.
    becomeFirstResponder();
    const std::shared_ptr<Account> peer = heading->peerAccount();
    const auto stream = std::dynamic_pointer_cast<ChatStream>(heading);
    // A chat whose contact went with its account opens as it is.
    if (peer == nullptr && stream != nullptr)
        navigator_->showChat(stream, *this);
    else
        onMainAction(peer, nullptr);
    return indexPath;
}

void MultiChatController::accessoryButtonTappedForRowWithIndexPath(TableView*, const IndexPath& indexPath)
{
    if (const std::shared_ptr<ChatHeading> heading = headingAtSection(indexPath.section))
        onAccessoryAction(heading->peerAccount(), nullptr);
}

TableViewCellEditingStyle MultiChatController::editingStyleForRowAtIndexPath(TableView*,
                                                                             const IndexPath& indexPath)
{
    return indexPath.row == 0 ? TableViewCellEditingStyle::Delete : TableViewCellEditingStyle::None;
}

void MultiChatController::didEndEditingRowAtIndexPath(TableView*, const IndexPath&)
{
    // A row's delete button has closed, so changes held back while it was open come in now.
    invalidateData();
}

// ---- tile actions --------------------------------------------------------------------------

bool MultiChatController::keyPressed(const KeyPress& key)
{
    // The table gets the key only while the list is first responder; a key it does not use goes on
    // to the base class.
    if (isFirstResponder() && isViewLoaded() && tableView()->navigateWithKey(key))
        return true;
    return UITableViewPelluneController::keyPressed(key);
}

bool MultiChatController::switchChat(int step)
{
    if (!isViewLoaded())
        return false;
    // A message just sent moves its chat to the top on the next turn, and the selection follows a
    // turn later: the step goes from the chat shown, in the order the list is about to show.
    if (RunLoop::isPending(lifetime(), kReloadKey))
        reloadTableViewData();
    const int chats = int(rows_.size());
    if (chats == 0)
        return false;
    const std::shared_ptr<ChatStream> visible = navigator_->visibleChatStream();
    const std::optional<IndexPath> selected = tableView()->indexPathForSelectedRow();
    // Starts from the chat on screen, as the selected row may lag behind it, and falls back to the
    // selection if no chat shown is in the list.
    int current = visible != nullptr ? sectionOf(visible.get()) : -1;
    if (current < 0)
        current = selected ? selected->section : -1;
    // Wraps at both ends. With 5 chats, a step of 1 from 4 gives 5 % 5 = 0. A step of -1 from 0
    // gives -1, which % leaves negative, so 5 is added to reach 4. With no starting point, a
    // forward step takes the first chat and a backward one the last.
    const int next = current < 0 ? (step > 0 ? 0 : chats - 1) : ((current + step) % chats + chats) % chats;
    const IndexPath path = IndexPath::forRow(0, next);
    // This call opens the chat; selecting the row below only marks it.
    if (!willSelectRowAtIndexPath(tableView(), path))
        return false;
    tableView()->selectRowAtIndexPath(path, false, TableViewScrollPosition::None);
    tableView()->scrollToRowAtIndexPath(path, TableViewScrollPosition::None, false);
    return true;
}

void MultiChatController::onMainAction(const std::shared_ptr<Account>& account, AccountTile*)
{
    // Tested before the general case because an invitation is an account as well and would
    // otherwise be looked up as a chat peer.
    if (auto invite = std::dynamic_pointer_cast<ChatRoomInvite>(account)) {
        promptForInvite(invite);
        return;
    }
    if (account == nullptr)
        return;
    if (const std::shared_ptr<ChatStream> stream = user().chatStreamForPeerAccount(account, true))
        navigator_->showChat(stream, *this);
}

void MultiChatController::onAccessoryAction(const std::shared_ptr<Account>& account, AccountTile* fromView)
{
    // The accessory button of an invitation prompts just as the row itself does, so contact
    // details are asked for only with other accounts.
    if (auto invite = std::dynamic_pointer_cast<ChatRoomInvite>(account)) {
        promptForInvite(invite);
        return;
    }
    if (account != nullptr)
        navigator_->showContactDetails(account, *this, fromView);
}
