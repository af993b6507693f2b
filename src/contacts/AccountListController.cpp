/*
 * Shows the user's accounts as a grouped table and carries out what is done to them: add, edit,
 * set status, log out, delete. The table callbacks ask user() each time instead of keeping a list,
 * and userAccountAtSection turns a section number into an account. Thread-service accounts come
 * first, then an overall section when there are two or more IM accounts, then the IM accounts.
 * AccountsDataChangeNotification reloads the table, and editing_ changes together with the bar
 * buttons in doEdit and doneEdit. An account picker that can be opened over a given screen is here
 * as well.
 */
#include "contacts/AccountListController.h"

#include "contacts/AccountController.h"
#include "contacts/AccountScreenSupport.h"
#include "contacts/MainAccountTile.h"
#include "contacts/SetStatusController.h"
#include "foundation/Localized.h"
#include "foundation/Log.h"
#include "foundation/Util.h"
#include "model/Resource.h"
#include "model/Service.h"
#include "model/User.h"
#include "model/UserAccount.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableView.h"
#include "screenkit/AccountServerCall.h"
#include "screenkit/Navigator.h"
#include "session/Server.h"
#include "shell/Alerts.h"
#include "shell/CellFactory.h"
#include "shell/EditScreenCloser.h"
#include "shell/EditSelectionController.h"
#include "shell/ImageHelpers.h"
#include "shell/KeyboardGeometry.h"
#include "shell/PelluneNavigationController.h"
#include "shell/PelluneTableViewCell.h"
#include "shell/PopoverControllerPelluneCategory.h"
#include "shell/PopoveredNav.h"
#include "shell/ProfileArchives.h"
#include "shell/ScreenParts.h"
#include "shell/ServerEventHub.h"
#include "shell/ServiceIcons.h"
#include "shell/StatusIcons.h"
#include "shell/TableStyling.h"
#include "shell/UICache.h"

namespace {

constexpr const char* kClassName = "AccountListController";
const QString kAccountCell = QStringLiteral("MainAccountRow");
const QString kStatusCell = QStringLiteral("StatusAccountRow");
const QString kOverallCell = QStringLiteral("AllAccountsDetail");
const QString kHeadingCell = QStringLiteral("AllAccountsHeading");
const QString kReEditKey = QStringLiteral("reEdit");

// Wraps the screen in a navigation controller and shows it as a form sheet over the given one.
// Without a navigator nothing is shown, only logged.
void presentAsFormSheet(const std::shared_ptr<ViewController>& root, ViewController& from,
                        Navigator* navigator)
{
    const std::shared_ptr<PelluneNavigationController> nav =
        EditScreenCloser::navigationControllerPelluneStyle(root);
    if (navigator != nullptr)
        navigator->presentModal(nav, ModalPresentationStyle::FormSheet, &from);
    else
        Log::error(QStringLiteral("no application to show the form sheet"));
}

} // namespace

AccountListController::AccountListController(std::shared_ptr<Navigator> navigator)
    : UITableViewPelluneController(TableViewStyle::Grouped), navigator_(std::move(navigator))
{
    InstanceCount::created(kClassName);
    setTitle(localized("title.accounts", "Accounts"));
    tabBarItem_ =
        TabBarItem{title(), Image::named(QStringLiteral("tab_accounts.png")), 100, TabBarItem::System::None};
    // The editor's saveMe and deleteAccount below both post this, so the table also follows
    // changes made on another screen.
    AccountsDataChangeNotification.observe(lifetime(), {}, [this] { invalidateData(); });
}

AccountListController::~AccountListController()
{
    InstanceCount::destroyed(kClassName);
}

// Sections

bool AccountListController::isAllIMAccountsEnabled() const
{
    // Counts IM accounts only: two thread-service accounts and one IM account give no overall
    // section.
    return user().imAccountCount() > 1;
}

bool AccountListController::isAllAccountsSection(int section) const
{
    return isAllIMAccountsEnabled() && section == user().hoxaAccountCount();
}

// With one thread-service account and two IM accounts, section 0 is the first, section 1 the
// overall one, and sections 2 and 3 give IM indexes 0 and 1. The overall section and numbers out
// of range give null, so callers must check.
std::shared_ptr<UserAccount> AccountListController::userAccountAtSection(int section) const
{
    const int hoxa = user().hoxaAccountCount();
    if (section < 0)
        return nullptr;
    if (section < hoxa) {
        const auto accounts = user().allHoxaAccounts();
        return section < accounts.size() ? accounts.at(section) : nullptr;
    }
    const int index = section - hoxa - (isAllIMAccountsEnabled() ? 1 : 0);
    const auto accounts = user().allIMAccounts();
    if (index < 0 || index >= accounts.size())
        return nullptr;
    return accounts.at(index);
}

// Offline wins over a message still stored; a blank message falls back to the name of the mode.
QString AccountListController::statusMessage(const UserAccount& account)
{
    if (account.mode() == ModeOffline)
        return localized("label.buddy.offline", "Offline");
    if (!account.statusMessage().isEmpty())
        return account.statusMessage();
    return Resource::capitalizedDisplayFromMode(account.mode());
}

// Actions

void AccountListController::invalidateData()
{
    // The notification can come before the view is loaded; then there is no table to refresh, and
    // viewWillAppear reloads it later.
    if (isViewLoaded())
        tableView()->reloadData();
    // Rows may have come or gone, so a popover showing this screen is sized again.
    if (PopoverController* popover = PopoveredNav::currentPopover(*this))
        PopoverControllerPelluneCategory::refreshContentSizeAnimated(*popover, true);
}

void AccountListController::addAccount()
{
    presentAsFormSheet(AccountController::initAsAddAccountModal(navigator_), *this, navigator_.get());
}

// Null is passed for the overall section, where no single account is meant.
void AccountListController::showStatusModalView(const std::shared_ptr<UserAccount>& account)
{
    if (NavigationController* nav = navigationController())
        nav->pushViewController(std::make_shared<SetStatusController>(account, false, navigator_), true);
}

void AccountListController::openEditor(const std::shared_ptr<UserAccount>& account)
{
    if (NavigationController* nav = navigationController())
        nav->pushViewController(AccountController::initWithAccount(account, navigator_), true);
}

void AccountListController::doEdit()
{
    if (editing_ && navigationItem()->leftBarButtonItem())
        return;
    navigationItem()->setLeftBarButtonItem(std::make_shared<BarButtonItem>(
        BarButtonSystemItem::Done, [this](BarButtonItem*) { doneEdit(); }, lifetime()));
    navigationItem()->setRightBarButtonItem(nullptr);
    editing_ = true;
    setEditing(true, true);
}

// Puts up the Edit and Add buttons and ends editing. loadView calls it to set up the bar for the
// first time, and viewDidDisappear calls it so that the screen comes back out of edit mode.
void AccountListController::doneEdit()
{
    // When loadView calls this there may be no left button yet, which is why the button is part of
    // the test; with editing_ alone the bar could stay empty.
    if (!editing_ && navigationItem()->leftBarButtonItem())
        return;
    navigationItem()->setLeftBarButtonItem(std::make_shared<BarButtonItem>(
        BarButtonSystemItem::Edit, [this](BarButtonItem*) { doEdit(); }, lifetime()));
    navigationItem()->setRightBarButtonItem(std::make_shared<BarButtonItem>(
        BarButtonSystemItem::Add, [this](BarButtonItem*) { addAccount(); }, lifetime()));
    navigationItem()->rightBarButtonItem()->setToolTip(
        Util::localizedString(QStringLiteral("tooltip.add.account"), QStringLiteral("Add Account")));
    navigationItem()->rightBarButtonItem()->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    editing_ = false;
    if (isViewLoaded() && tableView()->isEditing()) {
        setEditing(false, true);
        invalidateData();
    }
}

// Null stands for all accounts; otherwise only the given one is logged out.
void AccountListController::logout(const std::shared_ptr<UserAccount>& account)
{
    AccountServerCall::run(navigator_.get(), QStringLiteral("log out"), [&account](Server& server) {
        if (account)
            server.logoutSingleAccount(account);
        else
            server.logoutAllAccounts();
    });
}

// Deleting

void AccountListController::deleteAccount(const std::shared_ptr<UserAccount>& account, int section)
{
    // Two refusals come first, an IM account still online and open chats, and both leave
    // everything as it was. After that the order matters: sign off, remove from the user, bring
    // the table in line, then notify and save.
    const bool hoxa = account->service() == ServiceHoxa;
    if (account->online() && !hoxa) {
        Alerts::showInfo(localized("error.account.still.online", "Account Still Online"),
                         localized("error.account.still.online.detail",
                                   "Please first take account offline before deleting."));
        return;
    }
    if (!user().chatsUnderUserAccount(*account).isEmpty()) {
        Alerts::showInfo(
            localized("error.chats.open", "Chats Open"),
            localized("error.chats.open.detail", "Please first close chats for account before deleting."));
        return;
    }
    // A thread-service account may go while online; the server hears of it first.
    if (account->online() &&
        !AccountServerCall::run(navigator_.get(), QStringLiteral("sign off the account before deleting it"),
                                [&account](Server& server) { server.logoutSingleAccount(account); }))
        return;

    // Taken before the removal, because the table still shows the sections of that moment.
    const int imBefore = user().imAccountCount();
    user().removeUserAccount(account);
    TableView* table = tableView();
    // With no accounts left the table still has one section, for the "No Accounts Configured"
    // header, so deleting the last section would not match numberOfSectionsInTableView.
    if (user().userAccountCount() == 0) {
        Log::info(QStringLiteral("do nothing, just invalidate, with last row..."));
        table->reloadData();
    } else if (!hoxa && imBefore == 2) {
        // Going from two IM accounts to one also ends the overall section, so two sections go in
        // one update. With one thread-service account and the second IM account deleted, these are
        // sections 3 and 1, numbered as before the removal; the table goes from 4 sections to 2.
        table->beginUpdates();
        table->deleteSections({section, user().hoxaAccountCount()}, TableViewRowAnimation::None);
        table->endUpdates();
    } else {
        // Here exactly one section disappears, as when three IM accounts become two or a
        // thread-service account goes.
        table->deleteSections({section}, TableViewRowAnimation::Right);
    }
    invalidateData();

    // Saved at once, so a crash cannot bring the account back; its contacts leave the lists.
    AccountsDataChangeNotification.post({}, {account});
    BuddyListChangeNotification.post();
    if (ScreenParts* parts = screenParts(navigator_))
        parts->archives().save();

    if (editing_) {
        // The count is read when the delay ends, not now, as it may have changed by then. With no
        // account left the screen leaves edit mode.
        performLater(kReEditKey, kReEditDelay, [this] {
            if (user().userAccountCount() > 0)
                doEdit();
            else
                doneEdit();
        });
    }
}

// Picker

void AccountListController::pushAccountPickerFrom(ViewController& from, bool onlineOnly, const QString& title,
                                                  const QString& prompt, EditSelectionDelegate* delegate,
                                                  const QVariant& contextObject, bool modal,
                                                  Navigator* navigator)
{
    const auto accounts =
        onlineOnly ? user().allOnlineUserAccountsIncludingHoxa() : user().allUserAccountsIncludingHoxa();
    pushAccountPickerFrom(from, accounts, title, prompt, delegate, contextObject, modal, navigator);
}

void AccountListController::pushAccountPickerFrom(ViewController& from,
                                                  const QList<std::shared_ptr<UserAccount>>& accounts,
                                                  const QString& title, const QString& prompt,
                                                  EditSelectionDelegate* delegate,
                                                  const QVariant& contextObject, bool modal,
                                                  Navigator* navigator)
{
    // Filled in one pass, so that the same index means the same account in texts, objects and
    // images.
    QStringList texts;
    std::vector<QVariant> objects;
    std::vector<Image> images;
    for (const auto& account : accounts) {
        texts << account->usernameForDisplay();
        // The account itself travels in the QVariant as a shared pointer, so whoever receives the
        // choice gets the object and need not look it up by name.
        objects.push_back(QVariant::fromValue(account));
        images.push_back(ImageHelpers::imageScaledKeepingAspectRatioForSize(
            ServiceIcons::image48x(account->service()), QSizeF(24, 24)));
    }
    auto picker = std::make_shared<EditSelectionController>(title, prompt, texts, objects);
    picker->setDisplayImages(images);
    picker->setDelegate(delegate);
    picker->setContextObject(contextObject);
    if (modal)
        presentAsFormSheet(picker, from, navigator);
    else
        picker->launchFromViewController(from);
}

// Life cycle

void AccountListController::loadView()
{
    UITableViewPelluneController::loadView();
    doneEdit();
    AccountScreenSupport::prepareTable(*tableView(), 6, kClassName);
    loaded_ = true;
}

void AccountListController::viewWillAppear(bool animated)
{
    UITableViewPelluneController::viewWillAppear(animated);
    KeyboardGeometry::checkTableViewControllerOffsetForTransluscentTopBar(*this, EdgeInsets{0, 0, 6, 0});
    // Rows read the model only when they are built, so they are built anew on each appearance.
    tableView()->reloadData();
}

void AccountListController::viewDidDisappear(bool animated)
{
    UITableViewPelluneController::viewDidDisappear(animated);
    doneEdit();
}

void AccountListController::didReceiveMemoryWarning()
{
    AccountScreenSupport::didReceiveMemoryWarning(
        *this, kClassName, loaded_, [this] { UITableViewPelluneController::didReceiveMemoryWarning(); });
}

// Table

int AccountListController::numberOfSectionsInTableView(TableView*)
{
    // One IM account takes one section, more take one each plus the overall one: beside one
    // thread-service account, 1, 2 and 3 IM accounts give 2, 4 and 5 sections. With no accounts
    // one section remains to carry the header text.
    const int im = user().imAccountCount();
    const int count = user().hoxaAccountCount() + (im == 1 ? 1 : im > 1 ? im + 1 : 0);
    return count == 0 ? 1 : count;
}

int AccountListController::numberOfRowsInSection(TableView*, int section)
{
    if (user().userAccountCount() == 0)
        return 0;
    // While isOnlineForIMAccounts holds, the overall section has a heading as row 0 and its status
    // as row 1; otherwise the status is row 0. cellForRowAtIndexPath makes the same test and must
    // agree.
    if (isAllAccountsSection(section))
        return user().isOnlineForIMAccounts() ? 2 : 1;
    return 2;
}

// The IM title goes to the first section behind the thread-service accounts, be it the overall one
// or a single IM account. With IM accounts alone no section gets a title.
QString AccountListController::titleForHeaderInSection(TableView*, int section)
{
    const int hoxa = user().hoxaAccountCount();
    if (user().userAccountCount() == 0)
        return QStringLiteral("No Accounts Configured");
    if (hoxa > 0 && section == 0)
        return localized("title.thread.accounts", "Pellune Threads");
    if (hoxa > 0 && section == hoxa)
        return localized("title.im.accounts", "IM Services");
    return QString();
}

double AccountListController::heightForRowAtIndexPath(TableView*, const IndexPath& indexPath)
{
    // Row 0 of an account holds the tall tile. The overall section is left out because its row 0
    // is a heading or a status line.
    if (indexPath.row == 0 && !isAllAccountsSection(indexPath.section))
        return kAccountRowHeight;
    return kRowHeight;
}

std::shared_ptr<TableViewCell> AccountListController::accountCell(TableView* tableView,
                                                                  const std::shared_ptr<UserAccount>& account)
{
    // The tile is built once per cell and found again by its tag: a reused cell keeps the tile,
    // and only the account in it is exchanged.
    std::shared_ptr<TableViewCell> cell = tableView->dequeueReusableCellWithIdentifier(kAccountCell);
    if (!cell) {
        cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, kAccountCell);
        cell->setAccessoryType(TableViewCellAccessoryType::DisclosureIndicator);
        CellFactory::setEditingAccessoryType(TableViewCellAccessoryType::DisclosureIndicator, *cell);
        TableStyling::setPelluneStyleGrouped(*cell, int(kAccountRowHeight));
        auto tile = std::make_shared<MainAccountTile>(cell->contentView()->bounds());
        tile->setTag(kTileTag);
        tile->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
        cell->contentView()->addSubview(tile);
    }
    if (auto* tile = dynamic_cast<MainAccountTile*>(cell->contentView()->viewWithTag(kTileTag)))
        tile->setAccount(account);
    return cell;
}

std::shared_ptr<TableViewCell> AccountListController::statusCell(TableView* tableView,
                                                                 const UserAccount& account)
{
    std::shared_ptr<TableViewCell> cell = tableView->dequeueReusableCellWithIdentifier(kStatusCell);
    if (!cell) {
        cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, kStatusCell);
        cell->textLabel()->setFont(UICache::systemFontOfSize(17));
        cell->textLabel()->setTextColor(AccountScreenSupport::valueColor());
        TableStyling::setPelluneStyleFlat(*cell);
    }
    // Set outside the creation block, as a reused cell may last have shown an account of the other
    // kind.
    cell->setAccessoryType(account.service() == ServiceHoxa
                               ? TableViewCellAccessoryType::None
                               : TableViewCellAccessoryType::DisclosureIndicator);
    cell->imageView()->setImage(StatusIcons::modeImage(&account));
    cell->textLabel()->setText(statusMessage(account));
    return cell;
}

std::shared_ptr<TableViewCell> AccountListController::overallStatusCell(TableView* tableView)
{
    std::shared_ptr<TableViewCell> cell = tableView->dequeueReusableCellWithIdentifier(kOverallCell);
    if (!cell) {
        cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, kOverallCell);
        cell->setAccessoryType(TableViewCellAccessoryType::DisclosureIndicator);
        cell->textLabel()->setTextColor(AccountScreenSupport::valueColor());
        TableStyling::setPelluneStyleFlat(*cell);
    }
    // There are three cases: no online mode, exactly one, or several. An overall message wins in
    // the last two; without one a single mode shows its name and several show the italic "Various"
    // text.
    const QList<std::int32_t> modes = user().onlineModes();
    const QString shared = user().overallStatusMessage();
    Label* label = cell->textLabel();
    // Reset on each use, because the last branch may have left a reused cell in italics.
    label->setFont(UICache::systemFontOfSize(17));
    if (modes.isEmpty()) {
        cell->imageView()->setImage(StatusIcons::modeImageForMode(ModeOffline));
        label->setText(Resource::capitalizedDisplayFromMode(ModeOffline));
    } else if (modes.size() == 1) {
        cell->imageView()->setImage(StatusIcons::modeImageForMode(modes.first()));
        label->setText(!shared.isEmpty() ? shared : Resource::capitalizedDisplayFromMode(modes.first()));
    } else {
        cell->imageView()->setImage(
            StatusIcons::multipleModesImage(std::vector<std::int32_t>(modes.begin(), modes.end())));
        if (!shared.isEmpty()) {
            label->setText(shared);
        } else {
            label->setFont(UICache::italicSystemFontOfSize(17));
            label->setText(localized("label.various.see.below", "Various (See Below)..."));
        }
    }
    return cell;
}

std::shared_ptr<TableViewCell> AccountListController::onlineHeadingCell(TableView* tableView)
{
    std::shared_ptr<TableViewCell> cell = tableView->dequeueReusableCellWithIdentifier(kHeadingCell);
    if (!cell) {
        auto heading = std::make_shared<PelluneTableViewCell>(TableViewCellStyle::Default, kHeadingCell);
        heading->setAccessoryType(TableViewCellAccessoryType::None);
        TableStyling::setPelluneStyleGrouped(*heading, int(kRowHeight));
        auto label = std::make_shared<Label>(QRectF(10, 9, 60, 24));
        label->setTag(kOnlineLabelTag);
        label->setBackgroundColor(Color::clearColor());
        label->setFont(UICache::boldSystemFontOfSize(17));
        label->setText(QStringLiteral("%1:").arg(localized("label.online", "Online")));
        // sizeToFit finds the width of the translated word; the frame is then set again to keep
        // that width at a height of 24.
        label->sizeToFit();
        label->setFrame(QRectF(10, 9, label->frame().width(), 24));
        heading->contentView()->addSubview(label);
        cell = heading;
    }
    // The label stays with a reused cell, but the icons depend on who is online, so the old strip
    // is removed first; otherwise strips would pile up.
    if (View* old = cell->contentView()->viewWithTag(kServiceStripTag))
        old->removeFromSuperview();
    const View* label = cell->contentView()->viewWithTag(kOnlineLabelTag);
    // A label 60 wide starting at 10 ends at 70, so the strip begins at 80 and is 320 wide, ending
    // at 400.
    const qreal x = label != nullptr ? label->frame().right() + 10 : 75;
    auto strip = std::make_shared<View>(QRectF(x, 9, 400 - x, 24));
    strip->setTag(kServiceStripTag);
    strip->setBackgroundColor(Color::clearColor());
    qreal iconX = 0;
    for (const auto& account : user().allOnlineIMAccounts()) {
        auto icon = std::make_shared<ImageView>(QRectF(iconX, 0, 24, 24));
        icon->setImage(ServiceIcons::serviceImage48x(account.get()));
        strip->addSubview(icon);
        // 24 for the icon and 3 for the gap, which puts the icons at 0, 27, 54.
        iconX += 27;
    }
    cell->contentView()->addSubview(strip);
    return cell;
}

std::shared_ptr<TableViewCell> AccountListController::cellForRowAtIndexPath(TableView* tableView,
                                                                            const IndexPath& indexPath)
{
    std::shared_ptr<TableViewCell> cell;
    if (isAllAccountsSection(indexPath.section)) {
        const bool heading = user().isOnlineForIMAccounts() && indexPath.row == 0;
        cell = heading ? onlineHeadingCell(tableView) : overallStatusCell(tableView);
    } else if (const std::shared_ptr<UserAccount> account = userAccountAtSection(indexPath.section)) {
        cell = indexPath.row == 0 ? accountCell(tableView, account) : statusCell(tableView, *account);
    } else {
        cell = std::make_shared<TableViewCell>();
    }
    cell->setSelectionStyle(TableViewCellSelectionStyle::Blue);
    return cell;
}

// Acts on the tap before a selection is made and returns nullopt in all cases, so the tap does not
// select the row.
std::optional<IndexPath> AccountListController::willSelectRowAtIndexPath(TableView*,
                                                                         const IndexPath& indexPath)
{
    if (isAllAccountsSection(indexPath.section)) {
        if (!editing_)
            showStatusModalView(nullptr);
        return std::nullopt;
    }
    const std::shared_ptr<UserAccount> account = userAccountAtSection(indexPath.section);
    if (!account)
        return std::nullopt;
    // While editing, status rows do not react, but row 0 of an account still opens its editor.
    if (indexPath.row == 0)
        openEditor(account);
    else if (!editing_)
        showStatusModalView(account);
    return std::nullopt;
}

// Both rows of an account count as editable, while editingStyleForRowAtIndexPath gives the delete
// control to row 0 alone. Deleting there removes the whole section.
bool AccountListController::canEditRowAtIndexPath(TableView*, const IndexPath& indexPath)
{
    return !isAllAccountsSection(indexPath.section) && userAccountAtSection(indexPath.section) != nullptr;
}

TableViewCellEditingStyle AccountListController::editingStyleForRowAtIndexPath(TableView*,
                                                                               const IndexPath& indexPath)
{
    return indexPath.row == 0 ? TableViewCellEditingStyle::Delete : TableViewCellEditingStyle::None;
}

void AccountListController::commitEditingStyle(TableView*, TableViewCellEditingStyle style,
                                               const IndexPath& indexPath)
{
    if (style != TableViewCellEditingStyle::Delete || indexPath.row != 0)
        return;
    // The account is looked up at the moment of the commit, and a section without one is ignored.
    if (const std::shared_ptr<UserAccount> account = userAccountAtSection(indexPath.section))
        deleteAccount(account, indexPath.section);
}

void AccountListController::didEndEditingRowAtIndexPath(TableView*, const IndexPath&)
{
    invalidateData();
}
