/*
 * Runs a two-section table with the user's own account and the thread's members. The constructor
 * already starts the member request, so the answer can arrive before the view is loaded;
 * onLoadParticipantsCallback stores the list and reloads the table if there is one.
 * pendingRequest_ and participants_ together decide between the loading cell and account tiles.
 * The tile methods create and fill the tiles, and a tile's action comes back through onMainAction,
 * which goes on to the navigator.
 */
#include "chat/ThreadInfoController.h"

#include "chat/NewChatController.h"

#include "contacts/ContactListPort.h"
#include "foundation/Log.h"
#include "foundation/Util.h"
#include "model/BuddyAccount.h"
#include "model/GroupChat.h"
#include "model/GroupChatAccount.h"
#include "model/HoxaAccount.h"
#include "model/Thread.h"
#include "model/UserAccount.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "rooms/BigRedButton.h"
#include "rooms/GroupChatInfoController.h"
#include "screenkit/AccountInfoHeadingView.h"
#include "screenkit/AccountServerCall.h"
#include "screenkit/AccountTile.h"
#include "screenkit/Navigator.h"
#include "screenkit/TileTableView.h"
#include "screenkit/TileTableViewCell.h"
#include "session/Server.h"
#include "shell/Alerts.h"
#include "shell/EditScreenCloser.h"
#include "shell/PelluneNavigationController.h"

#include <cmath>
#include <stdexcept>

namespace {

// loadingCell relies on a dequeued cell with this identifier already holding the tagged label.
const QString kLoadingCell = QStringLiteral("loadingCell");
constexpr int kLoadingLabelTag = 2;

} // namespace

ThreadInfoController::ThreadInfoController(const std::shared_ptr<Thread>& thread,
                                           std::shared_ptr<Navigator> navigator)
    : UITableViewPelluneController(TableViewStyle::Grouped), navigator_(std::move(navigator)), thread_(thread)
{
    setTitle(Util::localizedString(QStringLiteral("title.thread.info"), QStringLiteral("Thread")));
    navigationItem()->setRightBarButtonItem(std::make_shared<BarButtonItem>(
        BarButtonSystemItem::Add, [this](BarButtonItem*) { inviteNewParticipants(); }, lifetime()));
    // A room change can alter the result of footerButton(), and the reload makes the table ask for
    // the footer height again. Before the view is loaded nothing needs refreshing, as viewDidLoad
    // reloads the table itself.
    ChatRoomStateChangeNotification.observe(lifetime(), thread_, [this] {
        if (isViewLoaded())
            tableView()->reloadData();
    });
    // This can fail at once and run the callback inside the constructor, so the callback must not
    // count on a loaded view. It comes after thread_ and navigator_ are set because it uses both.
    loadParticipants();
}

ThreadInfoController::~ThreadInfoController()
{
    NotificationCenter::defaultCenter().removeObserver(lifetime());
}

// Starts a load, or a fresh one: the known members are dropped first, so isLoading() holds until
// the callback has run.
void ThreadInfoController::loadParticipants()
{
    // The server call gets this list to fill, and the callback reads the members from it, since
    // its only argument is the success flag.
    pendingRequest_ = std::make_shared<QList<std::shared_ptr<BuddyAccount>>>();
    pendingRequest_->reserve(10);
    participants_.reset();
    if (!spinner_)
        spinner_ = std::make_shared<ActivityIndicator>(ActivityIndicatorStyle::Gray);
    try {
        const auto account = std::dynamic_pointer_cast<HoxaAccount>(thread_ ? thread_->userAccount() : nullptr);
        // A missing thread, a missing account and an account of another type all end up here and
        // take the failure path below.
        if (!account)
            throw std::runtime_error("no thread-service account");
        // Bound to this screen: only a screen still there hears the answer.
        AccountServerCall::server(navigator_.get())
            .loadThreadMembers(thread_->threadId(), account, pendingRequest_, lifetime(),
                               [this](bool ok) { onLoadParticipantsCallback(ok); });
        spinner_->startAnimating();
    } catch (const std::exception& e) {
        Log::error(QStringLiteral("error load participants"), &e);
        // Uses the same path as a failed answer, so the pending request is cleared and the screen
        // doesn't stay on "Loading...".
        onLoadParticipantsCallback(false);
    }
}

void ThreadInfoController::onLoadParticipantsCallback(bool succeeded)
{
    // participants_ gets a value even on failure, at least an empty list; that and the reset below
    // end the loading state. The copy must come before the reset, which lets go of the list.
    participants_ = pendingRequest_ ? *pendingRequest_ : QList<std::shared_ptr<BuddyAccount>>();
    pendingRequest_.reset();
    if (spinner_)
        spinner_->stopAnimating();
    if (!succeeded)
        Alerts::showError(QStringLiteral("failed to load participants"));
    if (isViewLoaded())
        tableView()->reloadData();
}

void ThreadInfoController::inviteNewParticipants()
{
    if (!thread_ || navigator_ == nullptr)
        return;
    navigator_->presentModal(
        EditScreenCloser::navigationControllerPelluneStyle(NewChatController::initForInvite(thread_, navigator_)),
        ModalPresentationStyle::FormSheet, this);
}

void ThreadInfoController::startReinvite()
{
    if (isViewLoaded())
        tableView()->setEditing(true, true);
}

// Asks the server to take the thread's own account out of its room. The table and the member list
// are left as they are.
void ThreadInfoController::doEnd()
{
    if (!thread_)
        return;
    AccountServerCall::run(navigator_.get(), QStringLiteral("leave chat"), [&](Server& session) {
        session.leaveChatRoom(thread_->userAccount(), thread_->room());
    });
}

// Makes each button once and keeps it on later calls. Until this has run, footerButton() gives
// null even where it would pick a button.
void ThreadInfoController::buildFooter()
{
    if (!leaveChatButton_) {
        leaveChatButton_ = std::make_shared<BigRedButton>(
            Util::localizedString(QStringLiteral("button.deattach.thread"), QStringLiteral("Deattach Thread")),
            QStringLiteral("red"));
        leaveChatButton_->setTarget([this] { endChat(); }, lifetime());
        leaveChatButton_->setAutoresizingMask(FlexibleWidth);
    }
    if (!rejoinChatButton_) {
        rejoinChatButton_ = std::make_shared<BigRedButton>(
            Util::localizedString(QStringLiteral("button.reattach.thread"), QStringLiteral("Reattach Thread")),
            QStringLiteral("green"));
        rejoinChatButton_->setTarget([this] { rejoinChat(); }, lifetime());
        rejoinChatButton_->setAutoresizingMask(FlexibleWidth);
    }
}

// Picks by the first rule that fits: an online room account gives the leave button; otherwise a
// thread still in its room gives none; otherwise the rejoin button needs an own account that is
// online and allowed to rejoin. With no room account, not in the room and the own account offline,
// the result is null and the footer height 0.
BigRedButton* ThreadInfoController::footerButton() const
{
    if (!thread_)
        return nullptr;
    if (const auto roomAccount = thread_->groupChatAccount(); roomAccount && roomAccount->online())
        return leaveChatButton_.get();
    if (thread_->isInRoom())
        return nullptr;
    const std::shared_ptr<UserAccount> own = thread_->userAccount();
    if (!own || !own->online() || !GroupChatInfoController::isRejoinAllowed(*own))
        return nullptr;
    return rejoinChatButton_.get();
}

double ThreadInfoController::heightForFooterInSection(TableView* tableView, int section)
{
    // Only the room is kept below the last section; the buttons themselves are not shown.
    if (section != numberOfSectionsInTableView(tableView) - 1)
        return 0;
    const BigRedButton* button = footerButton();
    return button != nullptr ? button->preferredHeight() : 0;
}

void ThreadInfoController::viewDidLoad()
{
    UITableViewPelluneController::viewDidLoad();
    TableView* table = tableView();
    table->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    table->setSectionHeaderHeight(6);
    table->setSectionFooterHeight(0);
    table->setContentInset(EdgeInsets{0, 0, 6, 0});
    const std::shared_ptr<UserAccount> own = thread_ ? thread_->userAccount() : nullptr;
    // Without an own account the heading is still made, with a null account and service 0.
    headerView_ = std::make_shared<AccountInfoHeadingView>(own, own ? own->service() : 0, this);
    QRectF frame = headerView_->frame();
    // Just the width is taken from the table; the heading keeps its own height.
    frame.setWidth(table->bounds().width());
    headerView_->setFrame(frame);
    headerView_->reloadData();
    table->setTableHeaderView(headerView_);
    // Must come before the reload below, because the last section's footer height is read from
    // these buttons.
    buildFooter();
    // A throwaway tile of zero size tells the row height; if it gives none, the table keeps the
    // height it has.
    const double height = AccountTile::tileWithFrame(QRectF())->tileRowHeight();
    if (height > 0)
        table->setRowHeight(height);
    table->reloadData();
    Log::info(QStringLiteral("loadView, ThreadInfoController"));
}

void ThreadInfoController::viewWillAppear(bool animated)
{
    UITableViewPelluneController::viewWillAppear(animated);
    if (auto selected = tableView()->indexPathForSelectedRow())
        tableView()->deselectRowAtIndexPath(*selected, false);
    // Reads accounts and the footer height afresh whenever the screen appears, also on the way
    // back from another one.
    tableView()->reloadData();
}

int ThreadInfoController::numberOfRowsInSection(TableView*, int section)
{
    if (section == 0)
        return 1;
    // No member rows exist while loading, so the loading cell appears once, in section 0. That
    // matters because there is a single spinner to place in it.
    return participants_ ? int(participants_->size()) : 0;
}

QString ThreadInfoController::titleForHeaderInSection(TableView*, int section)
{
    return section == 1 ? Util::localizedString(QStringLiteral("label.thread.participants"), QStringLiteral("Participants"))
                        : QString();
}

// Turns a table position into an account. A row outside the list gives null, such as row 3 with
// three members, and so does section 1 before the members have come.
std::shared_ptr<Account> ThreadInfoController::accountAt(const IndexPath& path) const
{
    if (path.section == 0)
        return thread_ ? thread_->userAccount() : nullptr;
    if (!participants_ || path.row < 0 || path.row >= participants_->size())
        return nullptr;
    return participants_->at(path.row);
}

std::shared_ptr<TableViewCell> ThreadInfoController::loadingCell(TableView* tableView)
{
    std::shared_ptr<TableViewCell> cell = tableView->dequeueReusableCellWithIdentifier(kLoadingCell);
    if (!cell) {
        cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, kLoadingCell);
        cell->setSelectionStyle(TableViewCellSelectionStyle::None);
        auto label = std::make_shared<Label>(QRectF());
        label->setTag(kLoadingLabelTag);
        label->setBackgroundColor(Color::clearColor());
        label->setText(Util::localizedString(QStringLiteral("label.loading"), QStringLiteral("Loading...")));
        label->sizeToFit();
        cell->contentView()->addSubview(label);
    }
    View* content = cell->contentView();
    View* label = content->viewWithTag(kLoadingLabelTag);
    // The spinner belongs to the screen and not to the cell, so it is put into whichever cell is
    // being returned; a reused cell may hold it already.
    if (spinner_->superview() != content)
        content->addSubview(spinner_);
    const QRectF bounds = content->bounds();
    const QSizeF labelSize = label->frame().size();
    const QSizeF spinnerSize = spinner_->frame().size();
    // Centres label and spinner as a pair, the spinner 4 points to the left. With a width of 320,
    // a label of 80 and a spinner of 20, x is 130: the spinner spans 106 to 126 and the label 130
    // to 210.
    const qreal x = std::floor((bounds.width() - labelSize.width() + spinnerSize.width()) / 2);
    label->setFrame(QRectF(QPointF(x, std::floor((bounds.height() - labelSize.height()) / 2)), labelSize));
    spinner_->setFrame(QRectF(QPointF(x - 4 - spinnerSize.width(), std::floor((bounds.height() - spinnerSize.height()) / 2)),
                              spinnerSize));
    // Flexible margins on all sides keep the pair in the middle if the cell is resized afterwards.
    for (View* v : {label, static_cast<View*>(spinner_.get())})
        v->setAutoresizingMask(FlexibleLeftMargin | FlexibleRightMargin | FlexibleTopMargin | FlexibleBottomMargin);
    return cell;
}

std::shared_ptr<TableViewCell> ThreadInfoController::cellForRowAtIndexPath(TableView* tableView,
                                                                           const IndexPath& indexPath)
{
    if (isLoading())
        return loadingCell(tableView);
    // This object goes along as the delegate that creates the tile and gives it its account.
    std::shared_ptr<TableViewCell> cell = TileTableView::tileCellForRowAtIndexPath(*tableView, indexPath, *this);
    // Both branches set the same three properties, since a reused cell may come with the values of
    // the other section.
    if (indexPath.section == 0) {
        cell->setSelectionStyle(TableViewCellSelectionStyle::None);
        cell->setAccessoryType(TableViewCellAccessoryType::None);
        cell->setEditingAccessoryType(TableViewCellAccessoryType::None);
    } else {
        cell->setSelectionStyle(TableViewCellSelectionStyle::Blue);
        cell->setAccessoryType(TableViewCellAccessoryType::DisclosureIndicator);
        cell->setEditingAccessoryType(TableViewCellAccessoryType::Checkmark);
    }
    return cell;
}

// Returning no path refuses the selection; a member is opened through the tile's own action
// instead.
std::optional<IndexPath> ThreadInfoController::willSelectRowAtIndexPath(TableView*, const IndexPath&)
{
    return std::nullopt;
}

std::shared_ptr<AccountTile> ThreadInfoController::createTileForRowAtIndexPath(TableView*, const IndexPath&,
                                                                               TileTableViewCell* cell)
{
    // shared_from_this() works only once a shared_ptr owns the screen, so no tile can be made
    // while the constructor runs.
    return makeListTile(*cell, std::static_pointer_cast<ThreadInfoController>(shared_from_this()));
}

void ThreadInfoController::activateTile(TableView*, AccountTile* tile, const IndexPath& path, TileTableViewCell*)
{
    // The account may be null here, for a position that accountAt can't match.
    if (tile != nullptr)
        tile->setAccount(accountAt(path));
}

void ThreadInfoController::onMainAction(const std::shared_ptr<Account>& account, AccountTile* fromView)
{
    // The user's own accounts have no contact details.
    if (!account || std::dynamic_pointer_cast<UserAccount>(account))
        return;
    if (navigator_ != nullptr)
        navigator_->showContactDetails(account, *this, fromView);
}

void ThreadInfoController::onAccessoryAction(const std::shared_ptr<Account>& account, AccountTile* fromView)
{
    onMainAction(account, fromView);
}
