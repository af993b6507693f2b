/*
 * Shows one chat room as a grouped table: a fixed section with the user's account and the
 * auto-join switch, then the members present and those who have left, with a leave or re-join
 * button under the last section. The room object is the single source of state: sections, rows,
 * cells and the button are worked out from it whenever the table asks, so a change notice needs
 * only a reload. Commands go out through the navigator, as a server call, a modal invite form or a
 * contact details screen. The commands do not edit the member lists here; the table follows when
 * the room announces its change.
 */
#include "rooms/GroupChatInfoController.h"

#include "foundation/Log.h"
#include "foundation/Util.h"
#include "model/BuddyAccount.h"
#include "model/GroupChat.h"
#include "model/GroupChatAccount.h"
#include "model/Service.h"
#include "model/UserAccount.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "rooms/BigRedButton.h"
#include "rooms/RoomFormCells.h"
#include "screenkit/AccountInfoHeadingView.h"
#include "screenkit/AccountServerCall.h"
#include "screenkit/AccountTile.h"
#include "screenkit/Navigator.h"
#include "session/NetworkException.h"
#include "session/Server.h"
#include "shell/Alerts.h"
#include "shell/EditNameValueSwitchCell.h"
#include "shell/EditScreenCloser.h"
#include "shell/LabelNameValueCell.h"
#include "shell/OKCancelActionDelegate.h"
#include "shell/PelluneNavigationController.h"
#include "shell/PopoverControllerPelluneCategory.h"
#include "shell/PopoveredNav.h"
#include "shell/TableStyling.h"
#include "shell/UICache.h"

namespace {

constexpr const char* kClassName = "GroupChatInfoController";
constexpr double kFirstSectionRowHeight = 44;
constexpr double kHeaderHeight = 32;
// Names the deferred re-invite that commitEditingStyle() hands to performLater().
const QString kReinviteKey = QStringLiteral("reinvite");
const QString kParticipantCell = QStringLiteral("cell");

} // namespace

// The screen has to be owned by a shared_ptr, because cellForRowAtIndexPath() calls
// shared_from_this() and endChat() calls weak_from_this(). Create it here or with make_shared, not
// on the stack.
std::shared_ptr<GroupChatInfoController>
GroupChatInfoController::initWithGroupChat(const std::shared_ptr<GroupChat>& room,
                                           std::shared_ptr<Navigator> navigator)
{
    return std::make_shared<GroupChatInfoController>(room, std::move(navigator));
}

GroupChatInfoController::GroupChatInfoController(const std::shared_ptr<GroupChat>& room,
                                                 std::shared_ptr<Navigator> navigator)
    : navigator_(std::move(navigator)), groupChat_(room)
{
    InstanceCount::created(kClassName);
    setTitle(RoomFormCells::text("title.groupchat.info", "Chat Room"));
    // The callback captures a bare this, so lifetime() is passed along to tie it to the screen;
    // the switch and the two footer buttons are wired the same way.
    navigationItem()->setRightBarButtonItem(std::make_shared<BarButtonItem>(
        BarButtonSystemItem::Add, [this](BarButtonItem*) { inviteNewParticipants(); }, lifetime()));
    // A null room is tolerated throughout: nothing is observed, and the table then has one section
    // with no rows.
    if (groupChat_) {
        ChatRoomStateChangeNotification.observe(
            lifetime(), NotificationObject(groupChat_),
            [this](const Notification& notification) { onGroupChatDataChange(notification); });
    }
}

GroupChatInfoController::~GroupChatInfoController()
{
    // The table holds this screen as a raw data source and delegate, and as a shared object it may
    // live longer than the screen. Both pointers are cleared so that it cannot call into a
    // destroyed controller. The table is null if the view was never loaded.
    if (tableView_) {
        tableView_->setDataSource(nullptr);
        tableView_->setDelegate(nullptr);
    }
    InstanceCount::destroyed(kClassName);
}

std::shared_ptr<GroupChatInfoController>
GroupChatInfoController::pushFrom(const std::shared_ptr<GroupChat>& room, ViewController& from,
                                  std::shared_ptr<Navigator> navigator)
{
    // Both conditions are checked before the screen is built, so a failed call leaves the stack
    // untouched and returns null.
    NavigationController* stack = from.navigationController();
    if (!room || stack == nullptr) {
        Log::error(QStringLiteral("room info needs a room and a navigation controller"));
        return nullptr;
    }
    auto info = initWithGroupChat(room, std::move(navigator));
    stack->pushViewController(info, true);
    return info;
}

std::shared_ptr<PopoverController> GroupChatInfoController::presentInPopover(const std::shared_ptr<GroupChat>& room,
                                                                            BarButtonItem* item,
                                                                            std::shared_ptr<Navigator> navigator)
{
    // Without a room or a bar button to anchor to, nothing is shown and the result is null.
    if (!room || item == nullptr)
        return nullptr;
    auto popover = PopoverControllerPelluneCategory::initWithNavigationControllerAndResizeContentView(
        EditScreenCloser::navigationControllerPelluneStyle(initWithGroupChat(room, std::move(navigator))));
    PopoverControllerPelluneCategory::presentPopoverFromBarButtonItemAndUpdateContentSize(*popover, item);
    return popover;
}

// ---- view ------------------------------------------------------------------------------------

void GroupChatInfoController::loadView()
{
    UIViewPelluneController::loadView();
    // Header and footer come before the table: the header view is handed to the table below, and
    // footerButton() returns the buttons made here once the table asks for its footer.
    buildHeader();
    buildFooter();
    tableView_ = std::make_shared<TableView>(view()->bounds(), TableViewStyle::Grouped);
    tableView_->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    // The current insets are read first so that only the bottom one changes.
    EdgeInsets insets = tableView_->contentInset();
    insets.bottom = 6;
    tableView_->setContentInset(insets);
    tableView_->setDataSource(this);
    tableView_->setDelegate(this);
    TableStyling::setPelluneStyle(*tableView_);
    // A height that is not positive is ignored and the table keeps its own default. The row height
    // set here is what the member rows and their tiles later read back from the table.
    const double height = tileRowHeight();
    if (height > 0)
        tableView_->setRowHeight(height);
    tableView_->setTableHeaderView(headerView_);
    view()->addSubview(tableView_);
    loaded_ = true;
    Log::info([&] { return QStringLiteral("loadView, %1").arg(QLatin1String(kClassName)); });
}

// Measures a throwaway tile once and keeps the result in rowHeight_. The tile is put in
// rounded-cell mode before it is measured, as the tiles in the member rows are. A result of zero
// or less does not count as cached, so the next call measures again.
double GroupChatInfoController::tileRowHeight() const
{
    if (rowHeight_ > 0)
        return rowHeight_;
    AccountTile::Ptr tile = AccountTile::tileWithFrame(QRectF());
    tile->setUsedInRoundedTableCell(true);
    const_cast<GroupChatInfoController*>(this)->rowHeight_ = tile->tileRowHeight();
    return rowHeight_;
}

void GroupChatInfoController::buildHeader()
{
    navigationItem()->setHidesBackButton(false);
    // The heading shows the room's own account, not the user's. Without a room the account is null
    // and ServiceAIM merely fills the service argument.
    const std::shared_ptr<Account> roomAccount = groupChat_ ? groupChat_->groupChatAccount() : nullptr;
    // An existing heading is kept and given the account again, so a repeated loadView() does not
    // build a second one.
    if (!headerView_)
        headerView_ = std::make_shared<AccountInfoHeadingView>(
            roomAccount, roomAccount ? roomAccount->service() : ServiceAIM, this);
    else
        headerView_->setAccount(roomAccount);
    headerView_->reloadData();
    headerView_->setNeedsLayout();
}

void GroupChatInfoController::buildFooter()
{
    // Both buttons are made up front and kept, whatever state the room is in. Which one is
    // visible, if any, is decided by footerButton() each time the table asks.
    if (!leaveChatButton_) {
        leaveChatButton_ = std::make_shared<BigRedButton>(
            RoomFormCells::text("button.leave.chat", "Leave Chat"), QStringLiteral("red"));
        leaveChatButton_->setTarget([this] { endChat(); }, lifetime());
        leaveChatButton_->setAutoresizingMask(FlexibleWidth);
    }
    if (!rejoinChatButton_) {
        rejoinChatButton_ = std::make_shared<BigRedButton>(
            RoomFormCells::text("button.rejoin.chat", "Re-Join Chat"), QStringLiteral("green"));
        rejoinChatButton_->setTarget([this] { rejoinChat(); }, lifetime());
        rejoinChatButton_->setAutoresizingMask(FlexibleWidth);
    }
}

void GroupChatInfoController::viewWillAppear(bool animated)
{
    UIViewPelluneController::viewWillAppear(animated);
    // Asking for the view makes sure loadView() has run, since tableView_ is used without a check
    // just below.
    view();
    if (const auto selected = tableView_->indexPathForSelectedRow())
        tableView_->deselectRowAtIndexPath(*selected, false);
    // The room may have changed while another screen was on top, so the rows are read afresh on
    // each appearance.
    tableView_->reloadData();
}

void GroupChatInfoController::viewDidAppear(bool animated)
{
    UIViewPelluneController::viewDidAppear(animated);
    tableView_->flashScrollIndicators();
}

void GroupChatInfoController::invalidateData()
{
    // A notice can arrive before the view is loaded, because observing starts in the constructor.
    // Nothing is lost by returning: viewWillAppear() reloads the table.
    if (!tableView_)
        return;
    tableView_->reloadData();
    // A member more or less: the popover follows, so Leave Chat stays in view.
    if (PopoveredNav::currentPopover(*this) != nullptr)
        PopoverControllerPelluneCategory::updateContentSizeForViewControllerInPopover(*this);
}

void GroupChatInfoController::startReinvite()
{
    // Editing mode offers a control only on rows that editingStyleForRowAtIndexPath() marks, which
    // are the former members while the user is in the room. Before the view is loaded the call
    // does nothing.
    if (tableView_)
        tableView_->setEditing(true, true);
}

void GroupChatInfoController::onGroupChatDataChange(const Notification&)
{
    // Registered for this room's notices only.
    invalidateData();
}

// ---- state -----------------------------------------------------------------------------------

bool GroupChatInfoController::showsParticipants()
{
    // The present members are listed only while the room's own account is online; that is a
    // different account from the user's, which footerButton() checks separately.
    return groupChat_ && groupChat_->groupChatAccount()->online();
}

bool GroupChatInfoController::showsFormerParticipants()
{
    return groupChat_ && !groupChat_->participantsNoLongerInChat().isEmpty();
}

// Section numbers shift with the room's state, so they are asked for each time and not stored. A
// hidden section answers -1, which matches no real section index.
int GroupChatInfoController::participantsSection()
{
    return showsParticipants() ? 1 : -1;
}

int GroupChatInfoController::formerParticipantsSection()
{
    if (!showsFormerParticipants())
        return -1;
    // The former members move up when the present ones are hidden. With the room online the order
    // is 0 fixed rows, 1 present, 2 former; with it offline, former members are section 1.
    return showsParticipants() ? 2 : 1;
}

// Re-joining is offered for OSCAR accounts and for the GTalk service; other accounts get no button
// once the room is offline.
bool GroupChatInfoController::isRejoinAllowed(const UserAccount& account)
{
    return account.isOSCAR() || account.service() == ServiceGTalk;
}

// Chooses the footer button by the room's state, in order: room account online gives Leave Chat;
// offline but still marked as in the room gives none; otherwise Re-Join Chat, provided the user's
// account is online and its service allows it. Null means no footer, and both footer callbacks
// rely on that.
BigRedButton* GroupChatInfoController::footerButton()
{
    if (!groupChat_)
        return nullptr;
    if (groupChat_->groupChatAccount()->online())
        return leaveChatButton_.get();
    if (groupChat_->isInRoom())
        return nullptr;
    const std::shared_ptr<UserAccount>& account = groupChat_->userAccount();
    if (!account || !account->online())
        return nullptr;
    return isRejoinAllowed(*account) ? rejoinChatButton_.get() : nullptr;
}

std::shared_ptr<Account> GroupChatInfoController::accountAtRow(int row, int section)
{
    // Section 0 gives the user's account for whatever row is asked. In the member sections a row
    // past the end gives null: with three members, rows 0 to 2 answer and row 3 does not. Callers
    // must therefore accept null.
    if (!groupChat_ || row < 0)
        return nullptr;
    if (section == 0)
        return groupChat_->userAccount();
    BuddyAccountList list;
    if (section == participantsSection())
        list = groupChat_->chatParticipants();
    else if (section == formerParticipantsSection())
        list = groupChat_->participantsNoLongerInChat();
    return row < list.size() ? list.at(row) : nullptr;
}

bool GroupChatInfoController::isOwnAccount(const Account& account) const
{
    // Decided by type, not by comparing with the room's user account: a UserAccount of any kind
    // counts as own, while members are BuddyAccount objects.
    return dynamic_cast<const UserAccount*>(&account) != nullptr;
}

LabelNameValueCell* GroupChatInfoController::userAccountCell()
{
    // The cell is built once and reused, but its value is set on each call, so a reload picks up a
    // changed display name.
    if (!userAccountCell_) {
        userAccountCell_ =
            std::make_shared<LabelNameValueCell>(TableViewCellStyle::Default, QStringLiteral("userAccount"));
        userAccountCell_->setAlignOutside(false);
        userAccountCell_->setNameWidth(100);
        userAccountCell_->setNameString(RoomFormCells::text("title.account", "Account"));
        userAccountCell_->name()->setFont(UICache::boldSystemFontOfSize(16));
        userAccountCell_->value()->setFont(UICache::boldSystemFontOfSize(16));
        userAccountCell_->setMultiline(false);
    }
    const std::shared_ptr<UserAccount> account = groupChat_ ? groupChat_->userAccount() : nullptr;
    userAccountCell_->setValueString(account ? account->display() : QString());
    return userAccountCell_.get();
}

EditNameValueSwitchCell* GroupChatInfoController::autoJoinCell()
{
    if (!autoJoinCell_) {
        autoJoinCell_ = std::make_shared<EditNameValueSwitchCell>(QRectF(), QStringLiteral("autojoin"));
        autoJoinCell_->setAlignOutside(false);
        autoJoinCell_->setNameWidth(100);
        autoJoinCell_->name()->setText(RoomFormCells::text("label.auto.join", "Auto Join"));
        autoJoinCell_->name()->setFont(UICache::boldSystemFontOfSize(16));
        autoJoinCell_->value()->addAction(
            ControlEventValueChanged, [this] { onSwitchValueChanged(); }, lifetime());
    }
    // The switch is set from the room's bookmark on each call, so after a reload it shows the
    // room's state and not the last tap.
    autoJoinCell_->value()->setOn(groupChat_ && groupChat_->isBookmarked());
    return autoJoinCell_.get();
}

// ---- commands --------------------------------------------------------------------------------

void GroupChatInfoController::onSwitchValueChanged()
{
    if (!groupChat_ || !autoJoinCell_)
        return;
    // When the switch already agrees with the room there is nothing to store, and checkAutoJoin()
    // is not run needlessly.
    const bool on = autoJoinCell_->value()->isOn();
    if (on == groupChat_->isBookmarked())
        return;
    // The bookmark is stored first, so that checkAutoJoin() sees the new value.
    groupChat_->setBookmarked(on);
    groupChat_->checkAutoJoin();
}

void GroupChatInfoController::inviteNewParticipants()
{
    // A missing navigator and a navigator that has no form both end up as a null form. Past the
    // check below, navigator_ is therefore known to be set.
    std::shared_ptr<ViewController> form =
        navigator_ != nullptr ? navigator_->roomInviteForm(groupChat_) : nullptr;
    if (!form) {
        Log::info([&] {
            return QStringLiteral("invite into %1: no new-chat form")
                .arg(groupChat_ ? groupChat_->room() : QString());
        });
        return;
    }
    navigator_->presentModal(EditScreenCloser::navigationControllerPelluneStyle(form),
                             ModalPresentationStyle::FormSheet, this);
}

void GroupChatInfoController::doReinvite(const std::shared_ptr<BuddyAccount>& contact)
{
    if (!groupChat_ || !contact)
        return;
    // Invites just this one contact, under the user's account and with a null invitation message.
    AccountServerCall::run(navigator_.get(), QStringLiteral("re-invite into the room"), [&](Server& session) {
        session.inviteToChatRoom(groupChat_->userAccount(), groupChat_->room(), QString(),
                                 Server::Invitees{contact});
    });
}

void GroupChatInfoController::endChat()
{
    auto alert = std::make_shared<AlertView>(
        QStringLiteral("Leave Chat"), QStringLiteral("Are you sure you want to leave this chat?"), nullptr,
        RoomFormCells::text("button.no", "No"), QStringList{RoomFormCells::text("button.yes", "Yes")});
    // The alert may still be open when the screen has gone. Holding only a weak reference avoids
    // both a dangling pointer and keeping the screen alive for the alert's sake; if the lock
    // fails, a Yes does nothing.
    const std::weak_ptr<ViewController> weak = weak_from_this();
    // The first callback is the confirmation and leads to doEnd(). The second is null, so
    // answering No has no action of its own.
    alert->setDelegate(OKCancelActionDelegate::initWithTarget(
        [weak] {
            if (auto screen = std::static_pointer_cast<GroupChatInfoController>(weak.lock()))
                screen->doEnd();
        },
        nullptr));
    alert->show();
}

void GroupChatInfoController::doEnd()
{
    if (!groupChat_)
        return;
    // Only the request is sent here. The screen stays open, and the rows and the button change
    // once the room posts its state change.
    AccountServerCall::run(navigator_.get(), QStringLiteral("leave chat"), [&](Server& session) {
        session.leaveChatRoom(groupChat_->userAccount(), groupChat_->room());
    });
}

void GroupChatInfoController::rejoinChat()
{
    // The state is tested again although footerButton() already did so, because the room or the
    // account may have changed since the button was drawn. Being in the room already ends the call
    // silently; an offline account gets an error alert.
    if (!groupChat_ || groupChat_->isInRoom())
        return;
    const std::shared_ptr<UserAccount>& account = groupChat_->userAccount();
    if (!account || !account->online()) {
        Alerts::showError(RoomFormCells::text("error.not.logged.in", "Not Logged In"));
        return;
    }
    AccountServerCall::run(navigator_.get(), QStringLiteral("re-join the room"), [&](Server& session) {
        // Joining passes the room's short name and its server separately, whereas leaving and
        // inviting use the single value from room().
        session.joinChatRoom(account, groupChat_->roomShortName(), groupChat_->roomServer(), QString(), false,
                             false);
    });
}

// ---- table -----------------------------------------------------------------------------------

int GroupChatInfoController::numberOfSectionsInTableView(TableView*)
{
    // Must stay in step with participantsSection() and formerParticipantsSection(), as all three
    // rest on the same two tests. An online room with former members has 1 + 1 + 1 = 3 sections,
    // an offline one without them just 1.
    return 1 + (showsParticipants() ? 1 : 0) + (showsFormerParticipants() ? 1 : 0);
}

int GroupChatInfoController::numberOfRowsInSection(TableView*, int section)
{
    if (!groupChat_)
        return 0;
    if (section == 0)
        return 2;
    if (section == participantsSection())
        return groupChat_->participantsCount();
    if (section == formerParticipantsSection())
        return static_cast<int>(groupChat_->participantsNoLongerInChat().size());
    return 0;
}

std::shared_ptr<TableViewCell> GroupChatInfoController::cellForRowAtIndexPath(TableView* tableView,
                                                                              const IndexPath& indexPath)
{
    // The two fixed rows return cells this screen owns, outside the table's reuse pool. Their
    // number has to match the 2 that numberOfRowsInSection() gives for section 0.
    if (indexPath.section == 0) {
        if (indexPath.row == 0)
            return std::static_pointer_cast<TableViewCell>(userAccountCell()->shared_from_this());
        return std::static_pointer_cast<TableViewCell>(autoJoinCell()->shared_from_this());
    }
    const double height = tableView->rowHeight();
    std::shared_ptr<TableViewCell> cell = tableView->dequeueReusableCellWithIdentifier(kParticipantCell);
    AccountTile* tile = nullptr;
    if (!cell) {
        cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, kParticipantCell);
        // Inside the content view, so that the disclosure indicator's room is kept free as the
        // cell takes the table's width.
        AccountTile::Ptr made =
            AccountTile::tileWithFrame(QRectF(2, 0, cell->contentView()->bounds().width() - 4, height));
        made->setShowChatIndicator(false);
        made->setShowUnreadBadge(false);
        made->setUsedInRoundedTableCell(true);
        // This shared_ptr points at the delegate interface but shares the controller's ownership
        // count, so no second owner is created for the same object.
        made->setActionDelegate(std::shared_ptr<AccountTileActionDelegate>(shared_from_this(), this));
        // The tag is how a reused cell finds its tile again in the branch below.
        made->setTag(kTileTag);
        made->setAutoresizingMask(FlexibleWidth);
        cell->contentView()->addSubview(made);
        cell->setContentMode(ContentMode::Redraw);
        cell->setAccessoryView(nullptr);
        // The cast drops the fraction before 1 is added, so a row height of 50.5 is passed as 51.
        TableStyling::setPelluneStyleGrouped(*cell, static_cast<int>(height) + 1);
        tile = made.get();
    } else {
        tile = dynamic_cast<AccountTile*>(cell->contentView()->viewWithTag(kTileTag));
    }
    // Done for new and reused cells alike, since a reused cell still carries the member it showed
    // before. If the tagged view is not an AccountTile, the cell is returned without an account
    // being set.
    if (tile != nullptr)
        tile->setAccount(accountAtRow(indexPath.row, indexPath.section));
    cell->setSelectionStyle(TableViewCellSelectionStyle::Blue);
    cell->setAccessoryType(TableViewCellAccessoryType::DisclosureIndicator);
    cell->setEditingAccessoryType(TableViewCellAccessoryType::Checkmark);
    return cell;
}

QString GroupChatInfoController::titleForHeaderInSection(TableView*, int section)
{
    // The fixed section, and any section that is neither member list, gets a null title.
    if (section != 0 && section == participantsSection())
        return RoomFormCells::text("label.active.participants", "Active In Chat");
    if (section != 0 && section == formerParticipantsSection())
        return RoomFormCells::text("label.no.longer.in.room", "No Longer In Chat");
    return QString();
}

double GroupChatInfoController::heightForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath)
{
    return indexPath.section == 0 ? kFirstSectionRowHeight : tableView->rowHeight();
}

double GroupChatInfoController::heightForHeaderInSection(TableView*, int section)
{
    // Only the member sections have a title, so the fixed section takes no header space.
    return section == 0 ? 0 : kHeaderHeight;
}

double GroupChatInfoController::heightForFooterInSection(TableView* tableView, int section)
{
    // The button sits under whichever section is last: section 2 of 3, or section 0 when no
    // members are listed. This method and viewForFooterInSection() make the same two tests, so
    // that space is reserved exactly when there is a button to show.
    if (section != numberOfSectionsInTableView(tableView) - 1)
        return 0;
    BigRedButton* button = footerButton();
    return button != nullptr ? button->preferredHeight() : 0;
}

std::shared_ptr<View> GroupChatInfoController::viewForFooterInSection(TableView* tableView, int section)
{
    if (section != numberOfSectionsInTableView(tableView) - 1)
        return nullptr;
    BigRedButton* button = footerButton();
    return button != nullptr ? button->shared_from_this() : nullptr;
}

std::optional<IndexPath> GroupChatInfoController::willSelectRowAtIndexPath(TableView*, const IndexPath&)
{
    // Returning no index path refuses the selection. Opening a member's details goes through the
    // tile's own actions, which reach onMainAction().
    return std::nullopt;
}

bool GroupChatInfoController::canEditRowAtIndexPath(TableView* tableView, const IndexPath& indexPath)
{
    // Derived from the editing style, so the two answers cannot disagree about which rows have a
    // control.
    return editingStyleForRowAtIndexPath(tableView, indexPath) != TableViewCellEditingStyle::None;
}

TableViewCellEditingStyle GroupChatInfoController::editingStyleForRowAtIndexPath(TableView*,
                                                                                 const IndexPath& indexPath)
{
    // The table's Delete style is borrowed for re-inviting; the button is retitled below and
    // nothing is deleted. It applies to former members only, and only while the user is in the
    // room. Without a room formerParticipantsSection() is -1, so the test stops before groupChat_
    // is dereferenced.
    if (indexPath.section != 0 && indexPath.section == formerParticipantsSection() && groupChat_->isInRoom())
        return TableViewCellEditingStyle::Delete;
    return TableViewCellEditingStyle::None;
}

QString GroupChatInfoController::titleForDeleteConfirmationButtonForRowAtIndexPath(TableView*,
                                                                                   const IndexPath&)
{
    return RoomFormCells::text("button.reinvite", "Re-Invite");
}

void GroupChatInfoController::commitEditingStyle(TableView* tableView, TableViewCellEditingStyle style,
                                                 const IndexPath& indexPath)
{
    // The row is checked again at commit time, because the room may have changed after the button
    // appeared and the same index may now lie in another section.
    if (style != TableViewCellEditingStyle::Delete ||
        editingStyleForRowAtIndexPath(tableView, indexPath) != TableViewCellEditingStyle::Delete)
        return;
    auto contact = std::dynamic_pointer_cast<BuddyAccount>(accountAtRow(indexPath.row, indexPath.section));
    // The contact is null if the row no longer exists, and someone who is already back in the room
    // is not invited again.
    if (!contact || groupChat_->isActiveParticipant(*contact))
        return;
    // The call is deferred with zero delay so that the table can finish its editing callback
    // first. The contact is captured, not the index path, since rows may have shifted by the time
    // it runs.
    performLater(kReinviteKey, 0, [this, contact] { doReinvite(contact); });
}

// ---- tiles -----------------------------------------------------------------------------------

void GroupChatInfoController::onMainAction(const std::shared_ptr<Account>& account, AccountTile* fromView)
{
    // The user's own account opens no details; only other members do.
    if (!account || isOwnAccount(*account))
        return;
    if (navigator_ != nullptr)
        navigator_->showContactDetails(account, *this, fromView);
    else
        Log::info(
            [&] { return QStringLiteral("details of %1: no contact details screen").arg(account->key()); });
}

// A tap on the tile's accessory does the same as a tap on the tile itself, including ignoring the
// user's own account.
void GroupChatInfoController::onAccessoryAction(const std::shared_ptr<Account>& account,
                                                AccountTile* fromView)
{
    onMainAction(account, fromView);
}
