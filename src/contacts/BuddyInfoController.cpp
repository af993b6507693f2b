/*
 * Shows the details of one contact, or of an address-book person with the contacts linked to it,
 * as a grouped table with a heading, service tabs and footer buttons. At most one of personObject_
 * and buddyAccount_ is set, and the building methods branch on which. Tab switches, Edit, Done and
 * change notifications lead to invalidateData, which rebuilds header, footer and rows before it
 * reloads the table. The table callbacks answer from the rows stored in sections_. Button actions
 * read the object shown at the time of the tap and send server work through AccountServerCall.
 */
#include "contacts/BuddyInfoController.h"

#include "contacts/AccountController.h"
#include "contacts/AddBuddyController.h"
#include "contacts/BuddyInfoFooterView.h"
#include "contacts/IMHandleCell.h"
#include "content/EmailSegment.h"
#include "content/PhoneSegment.h"
#include "content/URLBox.h"
#include "foundation/HtmlText.h"
#include "foundation/Localized.h"
#include "foundation/Log.h"
#include "foundation/Preferences.h"
#include "foundation/Util.h"
#include "model/ABPersonObject.h"
#include "model/BuddyAccount.h"
#include "model/ChatStream.h"
#include "model/GroupChatAccount.h"
#include "model/MetaChat.h"
#include "model/Resource.h"
#include "model/Service.h"
#include "model/User.h"
#include "model/UserAccount.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TableView.h"
#include "rooms/GroupChatInfoController.h"
#include "screenkit/AccountInfoHeadingView.h"
#include "screenkit/AccountServerCall.h"
#include "screenkit/Navigator.h"
#include "session/Server.h"
#include "shell/ActionSheetLauncher.h"
#include "shell/Alerts.h"
#include "shell/CellFactory.h"
#include "shell/ChatsContainerInterface.h"
#include "shell/EditNameValueSelectionCell.h"
#include "shell/EditScreenCloser.h"
#include "shell/EditSelectionController.h"
#include "shell/EditTextController.h"
#include "shell/ImageHelpers.h"
#include "shell/LabelNameValueCell.h"
#include "shell/NameColumn.h"
#include "shell/OKCancelActionDelegate.h"
#include "shell/PelluneNavigationController.h"
#include "shell/PopoverControllerPelluneCategory.h"
#include "shell/PopoveredNav.h"
#include "shell/ServiceIcons.h"
#include "shell/TableStyling.h"
#include "shell/UICache.h"
#include "shell/UIViewControllerPelluneCategory.h"
#include "shell/UsernameFieldWords.h"

#include <cmath>

namespace {

constexpr const char* kClassName = "BuddyInfoController";
// These two keys name a row and, as the context object, the edit screen opened from it, so the
// editor callbacks can tell which row they answer for.
const QString kNicknameKey = QStringLiteral("nickname");
const QString kGroupKey = QStringLiteral("group");
constexpr int kPounceAlertTag = 1;

QString filled(QString format, const QString& value)
{
    return format.replace(QStringLiteral("%@"), value);
}

QString capitalized(const QString& value)
{
    return value.isEmpty() ? value : value.left(1).toUpper() + value.mid(1);
}

// XMPP and Facebook contacts get no block button.
bool supportsBlocking(const BuddyAccount& contact)
{
    return !contact.isXMPP() && !contact.isFBIM();
}

// The longest name, "Authorization", fits at the smallest font.
constexpr qreal kNameWidth = 100;

std::shared_ptr<TableViewCell> labelRow(const QString& name, const QString& value, const QString& key,
                                        bool multiLine)
{
    return CellFactory::createLabelCellNamed(name, value, key, multiLine);
}

} // namespace

// The screen must be owned by a shared_ptr from the start, because self() relies on
// shared_from_this.
std::shared_ptr<BuddyInfoController>
BuddyInfoController::initWithAccount(const std::shared_ptr<Account>& account,
                                     std::shared_ptr<Navigator> navigator)
{
    return std::make_shared<BuddyInfoController>(account, std::move(navigator));
}

BuddyInfoController::BuddyInfoController(const std::shared_ptr<Account>& account,
                                         std::shared_ptr<Navigator> navigator)
    : UITableViewPelluneController(TableViewStyle::Grouped), navigator_(std::move(navigator))
{
    InstanceCount::created(kClassName);
    // An address-book account becomes personObject_, anything else that is a contact becomes
    // buddyAccount_. A null or other account leaves both null, and the screen then shows no rows.
    if (account != nullptr && account->isAddressBookObject())
        personObject_ = std::dynamic_pointer_cast<ABPersonObject>(account);
    else
        buddyAccount_ = std::dynamic_pointer_cast<BuddyAccount>(account);
    setTitle(localized("title.buddy.info", "Buddy Info"));
    editItem_ = std::make_shared<BarButtonItem>(
        BarButtonSystemItem::Edit, [this](BarButtonItem*) { doEdit(); }, lifetime());
    doneItem_ = std::make_shared<BarButtonItem>(
        BarButtonSystemItem::Done, [this](BarButtonItem*) { doneEdit(); }, lifetime());
    // What shows at creation is watched; the screen follows it and the segments it switches to.
    observe(buddyAccount_);
    observe(personObject_);
}

BuddyInfoController::~BuddyInfoController()
{
    // The table and the footer point back to this screen without owning it, so those pointers are
    // cleared here. Only a loaded view has a table to detach.
    if (isViewLoaded()) {
        tableView()->setDataSource(nullptr);
        tableView()->setDelegate(nullptr);
    }
    if (footer_ != nullptr)
        footer_->setController(nullptr);
    InstanceCount::destroyed(kClassName);
}

// Throws while no shared_ptr owns the screen yet, so the constructor cannot use it.
std::shared_ptr<BuddyInfoController> BuddyInfoController::self()
{
    return std::static_pointer_cast<BuddyInfoController>(shared_from_this());
}

// Watches one object's state and icon through the same callback. A null object is skipped, which
// lets the constructor pass both fields though at most one is set.
void BuddyInfoController::observe(const std::shared_ptr<Account>& object)
{
    if (object == nullptr)
        return;
    const auto changed = [this](const Notification& n) { onBuddyDataChange(n); };
    BuddyStateChangeNotification.observe(lifetime(), object, changed);
    BuddyIconChangeNotification.observe(lifetime(), object, changed);
}

// Rebuilds for the contact on screen or for a person, and ignores news of a contact that is no
// longer shown, for example after a switch to the person's tab.
void BuddyInfoController::onBuddyDataChange(const Notification& notification)
{
    const bool shown = buddyAccount_ != nullptr &&
                       notification.object().identity() == NotificationObject(buddyAccount_).identity();
    const bool person = notification.objectPointer<ABPersonObject>() != nullptr;
    if (shown || person)
        invalidateData();
}

// The person comes first; null when the screen was made without a usable account.
std::shared_ptr<Account> BuddyInfoController::shownAccount() const
{
    if (personObject_ != nullptr)
        return personObject_;
    return buddyAccount_;
}

// While a contact is shown this is the person it is linked to, which is why the tabs stay visible
// in both views. Null for a contact without a card.
std::shared_ptr<ABPersonObject> BuddyInfoController::shownPerson() const
{
    if (personObject_ != nullptr)
        return personObject_;
    return buddyAccount_ != nullptr ? std::dynamic_pointer_cast<ABPersonObject>(buddyAccount_->ABPerson())
                                    : nullptr;
}

// Launching

void BuddyInfoController::launchFromController(ViewController& controller, View* fromView)
{
    // A source view that is in a window anchors a popover; without one the screen is pushed on the
    // caller's navigation. The chats pane is offered the screen first, and a popover is made here
    // only when it declines.
    if (fromView != nullptr && fromView->window() != nullptr) {
        // The chats pane's details popover, one open at a time with its other sheets.
        if (navigator_ != nullptr && navigator_->showDetailsInChatsPane(self(), fromView))
            return;
        auto navigation = EditScreenCloser::navigationControllerPelluneStyle(self());
        auto popover =
            PopoverControllerPelluneCategory::initWithNavigationControllerAndResizeContentView(navigation);
        PopoverControllerPelluneCategory::presentPopoverFromRectAndUpdateContentSize(
            *popover, fromView->bounds(), fromView);
        return;
    }
    if (NavigationController* navigation = controller.navigationController())
        navigation->pushViewController(self(), true);
    else
        Log::error([&] {
            return QStringLiteral("buddy info: %1 has no navigation to push on")
                .arg(QLatin1String(kClassName));
        });
}

void BuddyInfoController::pushChatDetailView(const std::shared_ptr<Account>& peer, ViewController& controller,
                                             std::shared_ptr<Navigator> navigator)
{
    showDetails(peer, controller, nullptr, std::move(navigator));
}

// A room goes to its own info screen and a null account opens nothing; all other accounts get a
// new screen of this class.
void BuddyInfoController::showDetails(const std::shared_ptr<Account>& account, ViewController& from,
                                      View* fromView, std::shared_ptr<Navigator> navigator)
{
    if (account == nullptr)
        return;
    if (const auto room = std::dynamic_pointer_cast<GroupChatAccount>(account)) {
        GroupChatInfoController::pushFrom(room->groupChat(), from, std::move(navigator));
        return;
    }
    initWithAccount(account, std::move(navigator))->launchFromController(from, fromView);
}

// Building

void BuddyInfoController::invalidateData()
{
    // Before the view loads there is no table to fill; viewWillAppear calls this again once there
    // is.
    if (!isViewLoaded())
        return;
    rebuildHeader();
    // The footer comes before the reload because heightForFooterInSection reads its frame, and the
    // rows before it because the table callbacks read sections_.
    updateFooter();
    rebuildCells();
    tableView()->reloadData();
    // New rows can change the height, so a popover around the screen is sized again.
    if (PopoverController* popover = PopoveredNav::currentPopover(*this))
        PopoverControllerPelluneCategory::refreshContentSizeAnimated(*popover, true);
}

void BuddyInfoController::rebuildHeader()
{
    NavigationItem* item = navigationItem();
    // Edit is offered for a person only, as its contact rows are the ones that can be unlinked or
    // moved. While editing, Done takes its place and the back button is hidden, so that editing is
    // ended through doneEdit.
    if (tableView()->isEditing()) {
        item->setHidesBackButton(true);
        item->setRightBarButtonItem(doneItem_);
    } else {
        item->setHidesBackButton(false);
        item->setRightBarButtonItem(personObject_ != nullptr ? editItem_ : nullptr);
    }
    // The tabs must be settled before resizeHeader runs, which chooses between the plain heading
    // and the wrapper by serviceTabs_.
    rebuildServiceSegments();
    const std::shared_ptr<Account> shown = shownAccount();
    if (headerView_ == nullptr) {
        headerView_ =
            std::make_shared<AccountInfoHeadingView>(shown, shown != nullptr ? shown->service() : 0, this);
        // The heading can change height on its own later; it is then fitted again without
        // rebuilding the rows.
        AccountHeaderHeightChangeNotification.observe(lifetime(), headerView_, [this] { resizeHeader(); });
    } else {
        headerView_->setAccount(shown);
    }
    const QRectF h = headerView_->frame();
    headerView_->setFrame(QRectF(h.x(), h.y(), tableView()->bounds().width(), h.height()));
    headerView_->reloadData();
    resizeHeader();
}

void BuddyInfoController::resizeHeader()
{
    // With no tabs the heading is the table header itself and the wrapper is let go.
    if (serviceTabs_ == nullptr) {
        headerWrapper_.reset();
        tableView()->setTableHeaderView(headerView_);
        return;
    }
    const QRectF h = headerView_->frame();
    if (headerWrapper_ == nullptr) {
        headerWrapper_ = std::make_shared<View>();
        headerWrapper_->setBackgroundColor(Color::clearColor());
        headerWrapper_->setOpaque(false);
        headerWrapper_->setAutoresizingMask(FlexibleWidth);
    }
    const QSizeF tabs = serviceTabs_->frame().size();
    // The wrapper is 10 higher than heading and tabs together, and the tabs start 10 above the
    // heading's lower edge. With a heading of 100 and tabs of 36 the wrapper is 146 high and the
    // tabs span 90 to 126, which leaves 20 free below them.
    headerWrapper_->setFrame(QRectF(0, 0, h.width(), h.height() + tabs.height() + 10));
    headerView_->setFrame(QRectF(0, 0, h.width(), h.height()));
    headerView_->setAutoresizingMask(FlexibleWidth);
    headerWrapper_->addSubview(headerView_);
    serviceTabs_->setFrame(
        QRectF(std::floor((h.width() - tabs.width()) / 2), h.height() - 10, tabs.width(), tabs.height()));
    serviceTabs_->setAutoresizingMask(FlexibleLeftMargin | FlexibleRightMargin | FlexibleBottomMargin);
    headerWrapper_->addSubview(serviceTabs_);
    tableView()->setTableHeaderView(headerWrapper_);
}

void BuddyInfoController::rebuildServiceSegments()
{
    const std::shared_ptr<ABPersonObject> person = shownPerson();
    if (person == nullptr) {
        if (serviceTabs_ != nullptr)
            serviceTabs_->removeFromSuperview();
        serviceTabs_.reset();
        return;
    }
    const QList<std::shared_ptr<BuddyAccount>> contacts = person->allExistingBuddyAccounts();
    // One segment stands for the card and one for each contact, hence the extra one. The control
    // is kept while the count fits and built anew otherwise: a third contact turns three segments
    // into four.
    if (serviceTabs_ != nullptr && serviceTabs_->numberOfSegments() != contacts.size() + 1) {
        serviceTabs_->removeFromSuperview();
        serviceTabs_.reset();
    }
    if (serviceTabs_ == nullptr) {
        const QSizeF icon(20, 20);
        std::vector<Image> images{ImageHelpers::imageScaledKeepingAspectRatioForSize(
            Image::named(QStringLiteral("ab_48.png")), icon)};
        for (const auto& contact : contacts)
            images.push_back(ImageHelpers::imageScaledKeepingAspectRatioForSize(
                ServiceIcons::serviceImage48x(contact.get()), icon));
        serviceTabs_ = std::make_shared<SegmentedControl>(images);
        serviceTabs_->setSegmentedControlStyle(SegmentedControlStyle::Plain);
        serviceTabs_->setMomentary(false);
        serviceTabs_->addAction(
            ControlEventValueChanged, [this] { serviceSegmentChanged(); }, lifetime());
        const qreal screen = UIViewControllerPelluneCategory::isPortrait(*this) ? 320 : 480;
        // Each segment gets 50 points until the row is wider than the screen; then all share the
        // screen less 20. In portrait six segments take 300, while seven would need 350 and get
        // 300 as well.
        qreal width = 50.0 * double(images.size());
        if (width > screen)
            width = screen - 20;
        serviceTabs_->setFrame(QRectF(0, 0, width, 36));
    }
    // Index 0 is the card, and the contact at position n of the list is segment n + 1. For a
    // contact missing from the list the selection stays as it was.
    if (personObject_ != nullptr) {
        serviceTabs_->setSelectedSegmentIndex(0);
    } else {
        const qsizetype at = contacts.indexOf(buddyAccount_);
        if (at >= 0)
            serviceTabs_->setSelectedSegmentIndex(int(at) + 1);
    }
}

// Maps the chosen segment back to the object to show: 0 is the person, 2 is contacts[1]. Choosing
// what is already shown returns early, so no rebuild or fade follows.
void BuddyInfoController::serviceSegmentChanged()
{
    const std::shared_ptr<ABPersonObject> person = shownPerson();
    if (serviceTabs_ == nullptr || person == nullptr)
        return;
    const int index = serviceTabs_->selectedSegmentIndex();
    if (index == 0) {
        if (personObject_ != nullptr)
            return;
        personObject_ = person;
        buddyAccount_.reset();
    } else {
        const QList<std::shared_ptr<BuddyAccount>> contacts = person->allExistingBuddyAccounts();
        // The list is read again here, so an index past a list that has since shrunk is dropped.
        if (index < 1 || index > contacts.size() || contacts[index - 1] == buddyAccount_)
            return;
        buddyAccount_ = contacts[index - 1];
        personObject_.reset();
    }
    invalidateData();
    doTransition();
}

void BuddyInfoController::doTransition()
{
    view()->layer().addFadeTransition(kFadeDuration, AnimationCurve::Linear, QStringLiteral("transition"));
}

// Needs buddyAccount_ to be set. A blocked contact gets a plain mark in place of the pounce
// button, so a pounce cannot be changed from this row while the block lasts.
void BuddyInfoController::setUserNameCellAccessoryImage(TableViewCell& cell)
{
    if (buddyAccount_->isBlocked()) {
        auto blocked = std::make_shared<ImageView>(Image::named(QStringLiteral("blocked.png")));
        blocked->setBackgroundColor(Color::clearColor());
        cell.setAccessoryView(blocked);
        return;
    }
    auto pounce = std::make_shared<Button>(ButtonType::Custom, QRectF(0, 0, 40, 40));
    pounce->setBackgroundColor(Color::clearColor());
    const bool set = user().isPounceSetForBuddyAccount(*buddyAccount_);
    pounce->setImage(
        Image::named(set ? QStringLiteral("buddy_pounce_on.png") : QStringLiteral("buddy_pounce_off.png")));
    pounce->addAction(
        ControlEventTouchUpInside, [this] { pounceUnPounceBuddy(); }, lifetime());
    cell.setAccessoryView(pounce);
}

// Makes all rows anew from the shown object, then lists the non-empty groups as sections. A
// pointer from cellWithKey must not be kept past this call, since the rows it came from are let
// go.
void BuddyInfoController::rebuildCells()
{
    // Cleared on both paths, so a switch from person to contact leaves no phone or e-mail rows
    // behind.
    for (auto* rows : {&buddyCells_, &profileCells_, &groupCells_, &imCells_, &phoneCells_, &emailCells_}) {
        rows->clear();
        rows->reserve(3);
    }
    sections_.clear();

    if (personObject_ != nullptr) {
        std::shared_ptr<BuddyAccount> current;
        // With meta chats enabled and a chat active with this person, the contact that chat
        // currently talks to is marked. Otherwise current stays null and matches no row.
        if (Preferences::isMetaChatEnabled() && user().hasActiveChat(personObject_)) {
            if (const auto meta = std::dynamic_pointer_cast<MetaChat>(
                    user().chatStreamForPeerAccount(personObject_, false)))
                current = meta->currentPeerBuddyAccount();
        }
        for (const auto& contact : personObject_->allExistingBuddyAccounts()) {
            auto row = std::make_shared<IMHandleCell>(contact);
            if (contact == current)
                row->setAccessoryView(
                    std::make_shared<ImageView>(Image::named(QStringLiteral("chat_open_read.png"))));
            imCells_.push_back(row);
        }
        for (int i = 0; i < personObject_->phoneNumberCount(); ++i)
            phoneCells_.push_back(labelRow(personObject_->phoneLocalizedLabelAtIndex(i),
                                           personObject_->phoneNumberAtIndex(i), QStringLiteral("phone"),
                                           false));
        for (int i = 0; i < personObject_->emailCount(); ++i)
            emailCells_.push_back(labelRow(personObject_->emailLocalizedLabelAtIndex(i),
                                           personObject_->emailAtIndex(i), QStringLiteral("email"), false));
    } else if (buddyAccount_ != nullptr) {
        BuddyAccount& c = *buddyAccount_;
        const bool facebook = c.isFBIM();
        // Nickname and group changes go to the server, so the rows that edit them are enabled only
        // while the own account is online.
        const bool ownOnline = c.userAccount() != nullptr && c.userAccount()->online();
        const QString displayName = c.extendedProperty(QStringLiteral("displayName"));
        // A Facebook contact has no username row; its blocked mark or pounce button sits on the
        // name row below instead.
        if (!facebook) {
            auto row = labelRow(UsernameFieldWords::labelForUsername(c.service()), c.username(),
                                QStringLiteral("username"), false);
            setUserNameCellAccessoryImage(*row);
            buddyCells_.push_back(row);
        }
        const QString nickname = c.nickname();
        // A nickname that merely repeats the username or the display name is shown as empty. With
        // username "sam12" and nickname "sam12" the row is blank.
        const QString shownNickname =
            nickname == c.username() || nickname == displayName ? QString() : nickname;
        if (facebook) {
            auto row = labelRow(localized("label.name", "Name"), shownNickname, kNicknameKey, false);
            setUserNameCellAccessoryImage(*row);
            buddyCells_.push_back(row);
        } else {
            auto row = CellFactory::createSelectionCellNamed(localized("label.nickname", "Nickname"),
                                                             shownNickname, kNicknameKey, false);
            row->setEnabled(ownOnline);
            buddyCells_.push_back(row);
        }
        const QString first = c.extendedProperty(QStringLiteral("firstName"));
        const QString last = c.extendedProperty(QStringLiteral("lastName"));
        if (!first.isEmpty() || !last.isEmpty())
            buddyCells_.push_back(labelRow(localized("label.name", "Name"),
                                           QStringLiteral("%1, %2").arg(last, first), QStringLiteral("name"),
                                           false));
        if (!displayName.isEmpty() && displayName != c.username())
            buddyCells_.push_back(labelRow(localized("label.display.name", "Display Name"), displayName,
                                           QStringLiteral("displayname"), false));

        // Durations of zero or less get no row, and an offline contact gets neither.
        if (c.online()) {
            if (c.onlineDuration() > 0)
                profileCells_.push_back(labelRow(localized("label.online", "Online"),
                                                 Util::formatTimeInterval(c.onlineDuration(), false),
                                                 QStringLiteral("onlinetime"), false));
            if (c.idleDuration() > 0)
                profileCells_.push_back(labelRow(localized("label.idle", "Idle"),
                                                 Util::formatTimeInterval(c.idleDuration(), false),
                                                 QStringLiteral("idletime"), false));
        }
        // Services send these as HTML at times: shown as the text they stand for.
        if (c.isXMPP()) {
            // An XMPP contact can be signed in from several resources at once, each with a status
            // of its own, so there is one row per resource in place of a single status.
            for (const auto& resource : c.resources())
                profileCells_.push_back(labelRow(resource->name(),
                                                 HtmlText::toPlainText(resource->formatedDisplayStatus()),
                                                 resource->name(), true));
        } else {
            const QString status = HtmlText::toPlainText(c.statusMessage());
            if (!status.isEmpty())
                profileCells_.push_back(
                    labelRow(localized("label.status", "Status"), status, QStringLiteral("status"), true));
            const QString profile = HtmlText::toPlainText(c.extendedProperty(QStringLiteral("profile")));
            if (!profile.isEmpty())
                profileCells_.push_back(labelRow(localized("label.profile", "Profile"), profile,
                                                 QStringLiteral("profile"), true));
        }

        // Naming the own account helps only when there are several for the service; with one the
        // row is left out.
        if (c.userAccount() != nullptr && user().userAccountCountForService(c.service()) > 1)
            groupCells_.push_back(labelRow(localized("label.your.account", "Your Account"),
                                           c.userAccount()->display(), QStringLiteral("useraccount"), false));
        // A pending request wins over the subscription's own value: "both" shows as "Both", but as
        // "Pending..." while the request is open.
        if (!facebook && !c.subscription().isEmpty())
            groupCells_.push_back(labelRow(localized("label.authorization", "Authorization"),
                                           c.isSubscribePending() ? localized("label.pending", "Pending...")
                                                                  : capitalized(c.subscription()),
                                           QStringLiteral("subscription"), false));
        // A contact in Work and Friends shows "Work, Friends"; one in no group shows Unfiled.
        const QString groups = c.groups().isEmpty() ? localized("group.unfiled", "Unfiled")
                                                    : c.groups().join(QStringLiteral(", "));
        if (facebook) {
            groupCells_.push_back(labelRow(localized("label.group", "Group"), groups, kGroupKey, false));
        } else {
            auto row = CellFactory::createSelectionCellNamed(localized("label.group", "Group"), groups,
                                                             kGroupKey, false);
            row->setEnabled(ownOnline);
            groupCells_.push_back(row);
        }
    }

    // Editing deals with the person's contacts alone, so the other rows are made but not listed,
    // and the rebuild in doneEdit brings them back.
    const bool editing = tableView()->isEditing();
    std::vector<TableViewCell*> shown;
    for (const auto* rows :
         {&imCells_, &phoneCells_, &emailCells_, &buddyCells_, &profileCells_, &groupCells_}) {
        if (editing && rows != &imCells_)
            continue;
        // An empty group makes no section, so section numbers are not fixed to a kind of row; the
        // callbacks go by the row's type or key.
        if (!rows->empty())
            sections_.push_back(*rows);
        // The plain pointers stay good through align because the row members above own the cells.
        for (const auto& row : *rows)
            if (dynamic_cast<LabelNameValueCell*>(row.get()) != nullptr)
                shown.push_back(row.get());
    }
    NameColumn::align(shown, kNameWidth);
}

// Finds the first listed row with the key; null when there is none or when editing has left it
// out. The cell is still owned by the screen.
TableViewCell* BuddyInfoController::cellWithKey(const QString& key) const
{
    for (const auto& rows : sections_) {
        for (const auto& row : rows) {
            if (auto* named = dynamic_cast<LabelNameValueCell*>(row.get());
                named != nullptr && named->key() == key)
                return row.get();
        }
    }
    return nullptr;
}

// The footer

std::shared_ptr<Button> BuddyInfoController::createButton(const QString& title, std::function<void()> action)
{
    // The action is tied to lifetime(). A long title may wrap to two lines and shrink from 14 to
    // 11 points before it is cut off.
    std::shared_ptr<Button> button = CellFactory::buttonRoundedRect();
    button->setTitle(title);
    button->setTitleColor(UICache::colorWithRed(0.196f, 0.31f, 0.522f, 1));
    Label* label = button->titleLabel();
    label->setFont(UICache::boldSystemFontOfSize(14));
    label->setNumberOfLines(2);
    label->setAdjustsFontSizeToFitWidth(true);
    label->setMinimumFontSize(11);
    label->setLineBreakMode(LineBreakMode::TailTruncation);
    button->addAction(ControlEventTouchUpInside, std::move(action), lifetime());
    return button;
}

void BuddyInfoController::updateFooter()
{
    if (footer_ == nullptr) {
        footer_ = std::make_shared<BuddyInfoFooterView>();
        footer_->setBackgroundColor(Color::clearColor());
        footer_->setOpaque(false);
        footer_->setAutoresizingMask(FlexibleWidth);
    }
    // A person has no footer buttons: c is null then and keep removes each of them.
    const BuddyAccount* c = personObject_ == nullptr ? buddyAccount_.get() : nullptr;
    // Brings one button in line with whether it applies now. An existing button gets a new title
    // but keeps the action it was made with, so the actions capture this alone and read
    // buddyAccount_ when tapped.
    const auto keep = [this](std::shared_ptr<Button>& button, bool present, const QString& title,
                             std::function<void()> action) {
        if (!present) {
            if (button != nullptr)
                button->removeFromSuperview();
            button.reset();
            return;
        }
        if (button == nullptr) {
            button = createButton(title, std::move(action));
            footer_->addSubview(button);
        } else {
            button->setTitle(title);
        }
    };
    keep(chatButton_, c != nullptr, localized("button.chat", "Chat"), [this] { chat(); });
    keep(favButton_, c != nullptr && !user().isFavoriteBuddyAccount(*c) && !c->isNonBuddy(),
         localized("button.favorite.add", "Add to Favorites"), [this] { addToFavorites(); });
    // A linked contact is unlinked in its person's details; it has nothing to link.
    keep(linkToABCardButton_, c != nullptr && !c->isNonBuddy() && c->ABPerson() == nullptr,
         localized("button.choose.address.book.card", "Link To Address Book Card"),
         [this] { doLaunchSelectContactFromAddressBook(); });
    QString blockTitle;
    if (c != nullptr && c->service() == ServiceYahoo)
        blockTitle = c->isBlocked()
                         ? localized("label.appear.online", "Appear Online")
                         : localized("label.appear.online.permanent", "Appear Permanently Offline");
    else if (c != nullptr)
        blockTitle = c->isBlocked() ? localized("label.unblock.buddy", "Unblock Buddy")
                                    : localized("label.block.buddy", "Block Buddy");
    keep(blockButton_, c != nullptr && supportsBlocking(*c), blockTitle, [this] { toggleBlockBuddy(); });
    // The title is worked out even when the button is not wanted, hence the second null test.
    keep(addRemoveButton_, c != nullptr && !c->isFBIM(),
         c != nullptr && c->isNonBuddy() ? localized("title.add.buddylist", "Add To Buddy List")
                                         : localized("title.delete.buddy", "Delete Buddy"),
         [this] { addRemoveBuddy(); });
    footer_->setController(this);
    // 75 covers the top row and each full-width button below adds 55, the same steps layoutFooter
    // uses: three of them give 240. The two methods must change together.
    qreal height = 75;
    for (const auto* button : {&blockButton_, &addRemoveButton_, &linkToABCardButton_}) {
        if (*button != nullptr)
            height += 55;
    }
    const qreal width = std::floor(view()->bounds().width());
    footer_->setFrame(QRectF(0, 0, width, height));
    footer_->setNeedsLayout();
    Log::info([&] { return QStringLiteral("%1, %2").arg(int(width)).arg(int(height)); });
}

void BuddyInfoController::layoutFooter()
{
    if (footer_ == nullptr)
        return;
    // Frames jump into place without animation, even when the call comes from an animated change;
    // the earlier setting is put back at the end.
    const bool animations = View::areAnimationsEnabled();
    View::setAnimationsEnabled(false);
    const QSizeF size = footer_->bounds().size();
    Log::info(
        [&] { return QStringLiteral("footer (%1, %2)").arg(int(size.width())).arg(int(size.height())); });
    const qreal m = size.width() > 400 ? 30 : 10;
    const qreal full = size.width() - 2 * m;
    qreal y = 20;
    if (chatButton_ != nullptr && favButton_ != nullptr) {
        // Chat and favorite share a row with a margin at each side and one between. At a width of
        // 320 the margin is 10, each is 145 wide, and the second starts at 165 and ends at 310.
        const qreal c = std::floor((size.width() - 3 * m) / 2);
        chatButton_->setFrame(QRectF(m, 20, c, kButtonHeight));
        favButton_->setFrame(QRectF(2 * m + c, 20, c, kButtonHeight));
        y = 75;
    } else if (Button* one = chatButton_ != nullptr ? chatButton_.get() : favButton_.get()) {
        one->setFrame(QRectF(m, 20, full, kButtonHeight));
        y = 75;
    }
    for (Button* button : {linkToABCardButton_.get(), blockButton_.get(), addRemoveButton_.get()}) {
        // A missing button leaves no gap, since y moves on only for those placed.
        if (button == nullptr)
            continue;
        button->setFrame(QRectF(m, y, full, kButtonHeight));
        y += 55;
    }
    View::setAnimationsEnabled(animations);
}

// Actions

void BuddyInfoController::pounceUnPounceBuddy()
{
    if (buddyAccount_ == nullptr)
        return;
    // This method only asks; the pounce itself is set or removed in alertViewClickedButtonAtIndex.
    const bool set = user().isPounceSetForBuddyAccount(*buddyAccount_);
    const QString name = buddyAccount_->display();
    auto alert = set ? std::make_shared<AlertView>(
                           localized("label.remove.pounce.title", "Remove Buddy Pounce"),
                           filled(localized("label.pounce.unset",
                                            "You are currently set to be alerted the next time %@ "
                                            "comes online.  Are you sure you want to remove the pounce?"),
                                  name),
                           nullptr, localized("button.cancel", "Cancel"),
                           QStringList{localized("button.remove", "Remove")})
                     : std::make_shared<AlertView>(
                           localized("label.set.pounce.title", "Set Buddy Pounce"),
                           filled(localized("label.pounce.set",
                                            "Do you want to be alerted the next time %@ comes online?"),
                                  name),
                           nullptr, localized("button.cancel", "Cancel"),
                           QStringList{localized("button.set.pounce", "Set Pounce")});
    alert->setTag(kPounceAlertTag);
    alert->setDelegate(std::static_pointer_cast<AlertViewDelegate>(self()));
    alert->show();
}

void BuddyInfoController::alertViewClickedButtonAtIndex(AlertView* alertView, int buttonIndex)
{
    if (alertView == nullptr || buttonIndex == alertView->cancelButtonIndex() || buddyAccount_ == nullptr)
        return;
    // The state is read again here rather than carried over from the question: a pounce that is
    // set is removed, and otherwise one is added.
    if (user().isPounceSetForBuddyAccount(*buddyAccount_))
        user().removePounce(buddyAccount_);
    else
        user().addPounceForBuddyAccount(buddyAccount_);
}

void BuddyInfoController::chat()
{
    chatWithBuddyAccount(buddyAccount_);
}

// Serves both the Chat button and a tap on a person's contact row. Without an online own account
// it shows an error and leaves the details open.
void BuddyInfoController::chatWithBuddyAccount(const std::shared_ptr<BuddyAccount>& contact)
{
    if (contact == nullptr || contact->userAccount() == nullptr || !contact->userAccount()->online()) {
        Alerts::showError(localized("error.not.logged.in", "Not Logged In"));
        return;
    }
    if (navigator_ != nullptr)
        navigator_->showContactChat(contact, *this);
    else
        Log::error(
            [&] { return QStringLiteral("no chats pane to open the chat with %1 in").arg(contact->key()); });
    UIViewControllerPelluneCategory::closePopover(*this);
    invalidateData();
}

void BuddyInfoController::addToFavorites()
{
    if (buddyAccount_ == nullptr)
        return;
    view()->layer().addFadeTransition(kFavoriteFadeDuration, AnimationCurve::Linear,
                                      QStringLiteral("addFav"));
    user().addFavoriteBuddyAccount(buddyAccount_);
}

void BuddyInfoController::toggleBlockBuddy()
{
    const std::shared_ptr<BuddyAccount> contact = buddyAccount_;
    if (contact == nullptr)
        return;
    if (contact->isBlocked()) {
        // The lambda captures the local contact by reference, so it relies on being called before
        // run returns.
        AccountServerCall::run(navigator_.get(), QStringLiteral("unblock buddy"),
                               [&](Server& server) { server.setBuddyBlocking(false, contact); });
        return;
    }
    // For OSCAR contacts blocking needs privacy setting 4, so with any other value the user is
    // asked first whether to change it.
    if (contact->isOSCAR() && contact->userAccount() != nullptr) {
        const int privacy =
            Util::toInt(contact->userAccount()->extendedProperty(QStringLiteral("privacy")), 4);
        if (privacy != 4) {
            QString title =
                localized("label.privacy.change",
                          "Your privacy setting is set to \"%@\".  In order to block, it must be set to "
                          "\"%@\", do you want to change it now?");
            // Each step fills the first placeholder left, so the order matters: the present
            // setting goes in first, the needed one second. Translations must keep both
            // placeholders in that order.
            title.replace(title.indexOf(QStringLiteral("%@")), 2,
                          AccountController::formatPrivacyString(privacy));
            title.replace(title.indexOf(QStringLiteral("%@")), 2, AccountController::formatPrivacyString(4));
            // The sheet can be answered after this screen is gone; the weak pointer then makes the
            // answer do nothing.
            const std::weak_ptr<BuddyInfoController> weak = self();
            auto answer = OKCancelActionDelegate::initWithTarget(
                [weak] {
                    if (const auto screen = weak.lock())
                        screen->changePrivacySettingThenBlock();
                },
                nullptr);
            auto sheet = std::make_shared<ActionSheet>(
                title, nullptr, localized("label.privacy.change.no", "No, do not change"),
                localized("label.privacy.change.yes", "Yes, change my setting"));
            sheet->setDelegate(std::static_pointer_cast<ActionSheetDelegate>(answer));
            ActionSheetLauncher::showActionSheet(*sheet, blockButton_.get());
            return;
        }
    }
    AccountServerCall::run(navigator_.get(), QStringLiteral("block buddy"),
                           [&](Server& server) { server.setBuddyBlocking(true, contact); });
}

// Works on the contact shown when the sheet is answered, and does nothing if there is none or it
// has no own account.
void BuddyInfoController::changePrivacySettingThenBlock()
{
    const std::shared_ptr<BuddyAccount> contact = buddyAccount_;
    if (contact == nullptr || contact->userAccount() == nullptr)
        return;
    const std::shared_ptr<UserAccount> account = contact->userAccount();
    const QString value = QString::number(4);
    // Blocked only once the server took the setting, which the account then keeps.
    AccountServerCall::run(navigator_.get(), QStringLiteral("change privacy setting"), [&](Server& server) {
        // The reply may come after this method has returned, so it captures by value and holds the
        // navigator itself.
        server.setAccountProperty(
            account, QStringLiteral("privacy"), value, lifetime(),
            [account, contact, value, navigator = navigator_](bool succeeded) {
                if (!succeeded) {
                    Alerts::showError(localized("error.privacy.change", "Privacy Not Changed"),
                                      filled(localized("error.privacy.change.detail",
                                                       "Your privacy setting could not be changed, so %@ was "
                                                       "not blocked."),
                                             contact->display()));
                    return;
                }
                // Stored before blocking so that a later toggleBlockBuddy reads 4 and does not ask
                // again.
                account->setExtendedProperty(QStringLiteral("privacy"), value);
                AccountServerCall::run(navigator.get(), QStringLiteral("block buddy"),
                                       [&](Server& s) { s.setBuddyBlocking(true, contact); });
            });
    });
}

void BuddyInfoController::addRemoveBuddy()
{
    if (buddyAccount_ == nullptr)
        return;
    // One button does both: someone not in the buddy list goes to the add screen, while a buddy is
    // deleted only after the sheet is confirmed.
    if (buddyAccount_->isNonBuddy()) {
        AddBuddyController::initWithNonBuddy(buddyAccount_, false, navigator_)->startFromController(this);
        return;
    }
    auto sheet =
        std::make_shared<ActionSheet>(localized("label.delete.from.buddylist", "Delete From Buddy List?"),
                                      nullptr, localized("label.do.not.delete", "No, do not delete"),
                                      localized("label.yes.delete", "Yes, permanently delete"));
    sheet->setDelegate(std::static_pointer_cast<ActionSheetDelegate>(self()));
    ActionSheetLauncher::showActionSheet(*sheet, addRemoveButton_.get());
}

void BuddyInfoController::actionSheetClickedButtonAtIndex(ActionSheet* actionSheet, int buttonIndex)
{
    if (actionSheet == nullptr || buttonIndex == actionSheet->cancelButtonIndex() || buddyAccount_ == nullptr)
        return;
    const std::shared_ptr<BuddyAccount> contact = buddyAccount_;
    // The screen closes only when run returns true; otherwise the contact stays on view.
    if (AccountServerCall::run(navigator_.get(), QStringLiteral("delete buddy"),
                               [&](Server& server) { server.removeContact(contact); }))
        EditScreenCloser::closeEditViewControllerForModal(*this, false);
}

// Sends the contact to the server, with a move between groups if a group is given. The old group
// is the first of its groups: a contact in Work and Friends given Family goes out with Family as
// the new group and Work as the old. An empty group leaves both empty, which is how a nickname is
// saved.
void BuddyInfoController::callUpdateContactWithNewGroup(const QString& group)
{
    const std::shared_ptr<BuddyAccount> contact = buddyAccount_;
    if (contact == nullptr)
        return;
    const QString old =
        !group.isEmpty() && !contact->groups().isEmpty() ? contact->groups().first() : QString();
    AccountServerCall::run(navigator_.get(), QStringLiteral("edit buddy"),
                           [&](Server& server) { server.updateContact(contact, group, old); });
}

// Edit screens

bool BuddyInfoController::editTextSaved(EditTextController* editor, const QString& savedText)
{
    if (editor == nullptr || editor->contextObject().toString() != kNicknameKey || buddyAccount_ == nullptr)
        return true;
    // The nickname is set on the contact first because the server call is given the contact, not
    // the name. For someone not in the buddy list no server call is made and the name changes here
    // alone.
    buddyAccount_->setNickname(savedText.trimmed());
    if (!buddyAccount_->isNonBuddy())
        callUpdateContactWithNewGroup(QString());
    // Tells the contact's observers, this screen among them when it was opened on the contact.
    buddyAccount_->postBuddyStateChange();
    return true;
}

bool BuddyInfoController::editTextCancelled(EditTextController*)
{
    return true;
}

bool BuddyInfoController::editSelectionSelected(EditSelectionController* picker,
                                                const QVariant& selectedObject, bool isNewText)
{
    if (picker == nullptr || picker->contextObject().toString() != kGroupKey)
        return true;
    const QString name = selectedObject.toString().trimmed();
    // A blank typed name changes nothing instead of asking for a nameless group.
    if (isNewText && name.isEmpty())
        return true;
    callUpdateContactWithNewGroup(name);
    return true;
}

// Life cycle

void BuddyInfoController::viewDidLoad()
{
    UITableViewPelluneController::viewDidLoad();
    TableView* table = tableView();
    table->setSectionHeaderHeight(6);
    table->setSectionFooterHeight(0);
    table->setContentInset(EdgeInsets{0, 0, 6, 0});
    TableStyling::setPelluneStyle(*table);
}

void BuddyInfoController::viewWillAppear(bool animated)
{
    UITableViewPelluneController::viewWillAppear(animated);
    // Rebuilds on each appearance, which also picks up what changed while another screen covered
    // this one.
    invalidateData();
}

// Table

int BuddyInfoController::numberOfSectionsInTableView(TableView*)
{
    // At least one section is reported even with no rows, because the footer hangs on the last
    // section and would have no place otherwise.
    return std::max<int>(1, int(sections_.size()));
}

int BuddyInfoController::numberOfRowsInSection(TableView*, int section)
{
    return section >= 0 && size_t(section) < sections_.size() ? int(sections_[size_t(section)].size()) : 0;
}

std::shared_ptr<TableViewCell> BuddyInfoController::cellForRowAtIndexPath(TableView*,
                                                                          const IndexPath& indexPath)
{
    // Hands out the stored row itself, so the editing callbacks can ask for a row again and find
    // its type. An index out of range gives a blank cell, which their casts turn into null.
    if (indexPath.section >= 0 && size_t(indexPath.section) < sections_.size()) {
        const auto& rows = sections_[size_t(indexPath.section)];
        if (indexPath.row >= 0 && size_t(indexPath.row) < rows.size())
            return rows[size_t(indexPath.row)];
    }
    return std::make_shared<TableViewCell>();
}

double BuddyInfoController::heightForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath)
{
    auto* named = dynamic_cast<LabelNameValueCell*>(cellForRowAtIndexPath(tableView, indexPath).get());
    if (named == nullptr)
        return kRowHeight;
    // The text is measured in the table's width less 20, and 20 less again beside an accessory. At
    // 320 that is 300 or 280; the row is at least kRowHeight high whatever the text needs.
    qreal width = tableView->bounds().width() - 20;
    if (named->accessoryType() != TableViewCellAccessoryType::None || named->accessoryView() != nullptr)
        width -= 20;
    return std::max<qreal>(kRowHeight, named->minimumHeight(width));
}

// The footer belongs to the last section and is left out for a person. This must agree with
// viewForFooterInSection, and the height is the one updateFooter has set.
double BuddyInfoController::heightForFooterInSection(TableView* tableView, int section)
{
    const bool last = section == numberOfSectionsInTableView(tableView) - 1;
    if (last && personObject_ == nullptr && footer_ != nullptr)
        return footer_->frame().height();
    return 0;
}

std::shared_ptr<View> BuddyInfoController::viewForFooterInSection(TableView* tableView, int section)
{
    const bool last = section == numberOfSectionsInTableView(tableView) - 1;
    return last && personObject_ == nullptr ? footer_ : nullptr;
}

// Acts on the tap itself and returns no path on every branch, so no row is passed on for
// selection. While editing, taps do nothing.
std::optional<IndexPath> BuddyInfoController::willSelectRowAtIndexPath(TableView* tableView,
                                                                       const IndexPath& indexPath)
{
    const std::shared_ptr<TableViewCell> row = cellForRowAtIndexPath(tableView, indexPath);
    if (tableView->isEditing())
        return std::nullopt;
    if (auto* handle = dynamic_cast<IMHandleCell*>(row.get())) {
        chatWithBuddyAccount(handle->buddyAccount());
        return std::nullopt;
    }
    auto* selection = dynamic_cast<EditNameValueSelectionCell*>(row.get());
    if (selection != nullptr) {
        // Checked again at the tap, because the own account can go offline after the row was built
        // as enabled.
        const bool ownOnline = buddyAccount_ != nullptr && buddyAccount_->userAccount() != nullptr &&
                               buddyAccount_->userAccount()->online();
        if (!selection->enabled() || !ownOnline)
            return std::nullopt;
        if (selection->key() == kNicknameKey) {
            auto editor = std::make_shared<EditTextController>(
                localized("label.nickname.edit", "Edit Nickname"), buddyAccount_->username(),
                buddyAccount_->nickname(), false, this);
            // editTextSaved checks this context object and ignores the text without it, so it is
            // set before the launch.
            editor->setContextObject(kNicknameKey);
            editor->launchFromViewController(*this);
        } else if (selection->key() == kGroupKey) {
            const QStringList names = user().groupNames();
            // The names serve as the objects too, so editSelectionSelected can read the group's
            // name straight from the chosen object.
            std::vector<QVariant> objects(names.begin(), names.end());
            auto picker = std::make_shared<EditSelectionController>(
                localized("label.select.group", "Select Group"), QString(), names, objects);
            picker->setNewOptionDisplay(localized("label.new.group", "New Group"),
                                        localized("label.new.group", "New Group"),
                                        localized("label.enter.group.name", "Enter Group Name"), false);
            picker->setDelegate(this);
            picker->setContextObject(kGroupKey);
            picker->setSelectedObject(selection->valueString());
            picker->launchFromViewController(*this);
        }
        return std::nullopt;
    }
    auto* named = dynamic_cast<LabelNameValueCell*>(row.get());
    if (named != nullptr &&
        (named->key() == QLatin1String("email") || named->key() == QLatin1String("phone"))) {
        std::shared_ptr<Segment> segment;
        if (named->key() == QLatin1String("email"))
            segment = std::make_shared<EmailSegment>(named->valueString());
        else
            segment = std::make_shared<PhoneSegment>(named->valueString());
        auto box = std::make_shared<URLBox>(named->value()->bounds(), segment, named->value());
        box->promptOpenUrl();
    }
    return std::nullopt;
}

void BuddyInfoController::doEdit()
{
    // The editing state is set before the rebuild, because rebuildHeader and rebuildCells choose
    // buttons and sections by it. doneEdit keeps the same order.
    tableView()->setEditing(true, false);
    invalidateData();
    doTransition();
}

void BuddyInfoController::doneEdit()
{
    tableView()->setEditing(false, false);
    invalidateData();
    doTransition();
}
