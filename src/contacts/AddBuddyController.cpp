/*
 * Runs the form that adds a contact to one of the user's accounts, or that answers somebody's
 * request to add the user. The constructor builds the cells once, and they hold the form's state:
 * what is typed or picked stays in them until a save reads it. startFromController opens the form
 * directly, or asks with an alert first when there is a request to answer. Answers from the alert,
 * the Cancel sheet and the Save button reach the server through three save methods, which go by
 * way of AccountServerCall. The account and group pickers both report back to
 * editSelectionSelected.
 */
#include "contacts/AddBuddyController.h"

#include "contacts/AccountListController.h"
#include "contacts/AccountScreenSupport.h"
#include "foundation/Localized.h"
#include "foundation/Log.h"
#include "foundation/Util.h"
#include "model/BuddyAccount.h"
#include "model/User.h"
#include "model/UserAccount.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "screenkit/AccountServerCall.h"
#include "screenkit/Navigator.h"
#include "session/Server.h"
#include "shell/ActionSheetLauncher.h"
#include "shell/Alerts.h"
#include "shell/EditNameValueCell.h"
#include "shell/EditNameValueSelectionCell.h"
#include "shell/EditScreenCloser.h"
#include "shell/EditSelectionController.h"
#include "shell/ImageHelpers.h"
#include "shell/KeyboardGeometry.h"
#include "shell/LabelNameValueCell.h"
#include "shell/NameColumn.h"
#include "shell/NameValueParts.h"
#include "shell/PelluneNavigationController.h"
#include "shell/ServiceIcons.h"
#include "shell/UsernameFieldWords.h"

namespace {

constexpr const char* kClassName = "AddBuddyController";
const QString kAccountContext = QStringLiteral("account");
const QString kGroupContext = QStringLiteral("group");

// Puts the same value in place of every "%@", so it suits formats with a single value: "enter %@"
// with "nickname" gives "enter nickname". The format is taken by value because replace changes it
// in place.
QString filled(QString format, const QString& value)
{
    return format.replace(QStringLiteral("%@"), value);
}

} // namespace

std::shared_ptr<AddBuddyController>
AddBuddyController::initWithNonBuddy(const std::shared_ptr<BuddyAccount>& contact,
                                     bool isForAcceptingBuddyAddRequest, std::shared_ptr<Navigator> navigator)
{
    return std::make_shared<AddBuddyController>(contact, isForAcceptingBuddyAddRequest, std::move(navigator));
}

// A given contact fixes the account; otherwise the first online account is preselected. With
// nobody online userAccount_ stays null, the form can still be built, and doSave refuses to go on.
AddBuddyController::AddBuddyController(const std::shared_ptr<BuddyAccount>& contact,
                                       bool isForAcceptingBuddyAddRequest,
                                       std::shared_ptr<Navigator> navigator)
    : UITableViewPelluneController(TableViewStyle::Grouped), nonBuddy_(contact),
      acceptingBuddyAddRequest_(isForAcceptingBuddyAddRequest), navigator_(std::move(navigator))
{
    InstanceCount::created(kClassName);
    if (nonBuddy_ != nullptr) {
        userAccount_ = nonBuddy_->userAccount();
    } else {
        const auto online = user().allOnlineUserAccountsIncludingHoxa();
        if (!online.isEmpty())
            userAccount_ = online.first();
    }

    accountCell_ = std::make_shared<TableViewCell>(TableViewCellStyle::Default, kAccountContext);
    // Without an account the label and keyboard still need some service to go by, so AIM's are
    // used.
    const std::int32_t service = userAccount_ != nullptr ? userAccount_->service() : ServiceAIM;
    const QString usernameLabel = UsernameFieldWords::labelForUsername(service);
    // The class of the username cell records whether the name can be typed. A known contact gets a
    // plain label, a new one an edit field, and later code tells them apart by dynamic_cast rather
    // than by a flag.
    if (nonBuddy_ != nullptr) {
        auto cell =
            std::make_shared<LabelNameValueCell>(QRectF(0, 0, 320, kRowHeight), QStringLiteral("username"));
        cell->setNameString(usernameLabel);
        cell->setValueString(nonBuddy_->username());
        cell->setMultiline(false);
        usernameCell_ = cell;
    } else {
        auto cell =
            std::make_shared<EditNameValueCell>(QRectF(0, 0, 320, kRowHeight), QStringLiteral("username"));
        cell->setNameString(usernameLabel);
        TextField* field = cell->value();
        field->setPlaceholder(
            filled(localized("format.enter.field.lowercase", "enter %@"), usernameLabel.toLower()));
        field->setKeyboardType(UsernameFieldWords::keyboardTypeForUsername(service));
        field->setAutocapitalizationType(TextAutocapitalizationType::None);
        field->setAutocorrectionType(TextAutocorrectionType::No);
        usernameCell_ = cell;
    }
    usernameCell_->setSelectionStyle(TableViewCellSelectionStyle::None);

    nicknameCell_ =
        std::make_shared<EditNameValueCell>(QRectF(0, 0, 320, kRowHeight), QStringLiteral("nickname"));
    const QString nicknameLabel = localized("label.nickname", "Nickname");
    nicknameCell_->setNameString(nicknameLabel);
    nicknameCell_->value()->setPlaceholder(
        filled(localized("format.enter.field.lowercase", "enter %@"), nicknameLabel.toLower()));
    nicknameCell_->value()->setAutocapitalizationType(TextAutocapitalizationType::Sentences);
    nicknameCell_->value()->setAutocorrectionType(TextAutocorrectionType::No);
    nicknameCell_->setSelectionStyle(TableViewCellSelectionStyle::None);

    groupCell_ = std::make_shared<EditNameValueSelectionCell>(QRectF(0, 0, 320, kRowHeight), kGroupContext);
    groupCell_->setNameString(localized("label.group", "Group"));
    groupCell_->setValueString(QString());
    groupCell_->setAccessoryType(TableViewCellAccessoryType::DisclosureIndicator);

    setTitle(localized("title.add.buddy", "Add Buddy"));
    navigationItem()->setLeftBarButtonItem(std::make_shared<BarButtonItem>(
        BarButtonSystemItem::Cancel, [this](BarButtonItem*) { doCancel(); }, lifetime()));
    navigationItem()->setRightBarButtonItem(std::make_shared<BarButtonItem>(
        BarButtonSystemItem::Save, [this](BarButtonItem*) { doSave(); }, lifetime()));
    // Comes last because it writes to the account, username, nickname and group cells, which must
    // all exist by now.
    updateUserAccount();
}

AddBuddyController::~AddBuddyController()
{
    // The table is asked for only when the view is loaded. Its data source and delegate are
    // cleared so that it holds no pointer to this controller if it lives on for a while.
    if (isViewLoaded()) {
        tableView()->setDataSource(nullptr);
        tableView()->setDelegate(nullptr);
    }
    InstanceCount::destroyed(kClassName);
}

// Needs a shared_ptr that already owns the controller, so it cannot be used in the constructor.
std::shared_ptr<AddBuddyController> AddBuddyController::self()
{
    return std::static_pointer_cast<AddBuddyController>(shared_from_this());
}

// Decides both the arrow on the account row and whether a tap there opens the picker. A contact's
// own account stays fixed. Without a contact, two online accounts give a choice and exactly one
// gives none.
bool AddBuddyController::isAccountChangeable() const
{
    if (userAccount_ == nullptr)
        return false;
    if (nonBuddy_ != nullptr && nonBuddy_->userAccount() == userAccount_)
        return false;
    return user().allOnlineUserAccountsIncludingHoxa().size() != 1;
}

// Brings the cells in line with userAccount_. It must run after each change of that field, as the
// constructor and editSelectionSelected do, or the form would show one account and save to
// another.
void AddBuddyController::updateUserAccount()
{
    accountCell_->textLabel()->setText(userAccount_ != nullptr ? userAccount_->username() : QString());
    accountCell_->imageView()->setImage(
        userAccount_ != nullptr ? ImageHelpers::imageScaledKeepingAspectRatioForSize(
                                      ServiceIcons::image48x(userAccount_->service()), QSizeF(24, 24))
                                : Image());
    accountCell_->setAccessoryType(isAccountChangeable() ? TableViewCellAccessoryType::DisclosureIndicator
                                                         : TableViewCellAccessoryType::None);
    if (userAccount_ != nullptr) {
        const std::int32_t service = userAccount_->service();
        // Only one of the two casts succeeds, depending on whether the form was opened with a
        // contact. Text already typed in the field is left alone; just its label, placeholder and
        // keyboard follow the service.
        if (auto* label = dynamic_cast<LabelNameValueCell*>(usernameCell_.get()))
            label->setNameString(UsernameFieldWords::labelForUsername(service));
        if (auto* field = dynamic_cast<EditNameValueCell*>(usernameCell_.get())) {
            field->setNameString(UsernameFieldWords::labelForUsername(service));
            TextField* value = field->value();
            value->setPlaceholder(UsernameFieldWords::exampleForUsername(service));
            value->setKeyboardType(UsernameFieldWords::keyboardTypeForUsername(service));
            value->setAutocapitalizationType(TextAutocapitalizationType::None);
            value->setAutocorrectionType(TextAutocorrectionType::No);
        }
    }
    // The username label changes with the service and may change in width, so the name column is
    // lined up again across the three cells.
    NameColumn::align({usernameCell_.get(), nicknameCell_.get(), groupCell_.get()},
                      NameValueParts::kDefaultNameWidth);
    if (isViewLoaded())
        tableView()->reloadData();
}

QString AddBuddyController::nickname() const
{
    // Trimmed, so a field holding only spaces counts as empty and saveAddBuddy then leaves the
    // contact's nickname as it is.
    return nicknameCell_->valueString().trimmed();
}

QString AddBuddyController::group() const
{
    return groupCell_->valueString().trimmed();
}

// Starting

void AddBuddyController::startFromController(ViewController* controller)
{
    // Held weakly, so a waiting alert does not keep the calling screen alive.
    startFromController_ =
        controller != nullptr ? controller->weak_from_this() : std::weak_ptr<ViewController>();
    // Only a request that names a contact needs an answer first; everything else goes straight to
    // the form.
    if (!acceptingBuddyAddRequest_ || nonBuddy_ == nullptr) {
        presentForm();
        return;
    }
    const QString account = nonBuddy_->userAccount() != nullptr ? nonBuddy_->userAccount()->key() : QString();
    QString message =
        localized("format.authorization.request", "Account: %@\n\n%@ wants to add you as a buddy.");
    // Each replace fills the first "%@" still left, so the account goes in before the contact's
    // username. filled() would put one value in both places.
    message.replace(message.indexOf(QStringLiteral("%@")), 2, account);
    message.replace(message.indexOf(QStringLiteral("%@")), 2, nonBuddy_->username());
    auto alert = std::make_shared<AlertView>(
        localized("label.authorization.request", "Authorization Request"), message, nullptr,
        localized("button.deny", "Deny"), QStringList{localized("button.accept", "Accept")});
    // The alert keeps the form until it is answered.
    alert->setDelegate(std::static_pointer_cast<AlertViewDelegate>(self()));
    alert->show();
}

void AddBuddyController::presentForm()
{
    // Without a navigator nothing opens. If the calling screen is gone by now, lock() yields null
    // and the form is presented without it.
    if (navigator_ == nullptr)
        return;
    navigator_->presentModal(EditScreenCloser::navigationControllerPelluneStyle(self()),
                             ModalPresentationStyle::FormSheet, startFromController_.lock().get());
}

void AddBuddyController::alertViewClickedButtonAtIndex(AlertView* alertView, int buttonIndex)
{
    // The alert's cancel button is Deny, so here cancelling sends a refusal, unlike in the action
    // sheet, where Cancel sends nothing.
    if (alertView != nullptr && buttonIndex == alertView->cancelButtonIndex()) {
        saveDenyAdd();
        return;
    }
    // Someone who is already an authorized buddy has no nickname or group to be asked for, so the
    // request is accepted at once without adding. For anyone else the form opens and the answer
    // waits for its buttons. The contact is not null here, because the alert is shown only when
    // there is one.
    if (!nonBuddy_->isNonBuddy() && !nonBuddy_->isUnauthorized())
        saveAcceptAdd(false);
    else
        presentForm();
}

// Saving

void AddBuddyController::doSave()
{
    // Handled before the checks below: the name and account of a request come from the contact,
    // not from the fields.
    if (acceptingBuddyAddRequest_) {
        saveAcceptAdd(true);
        doClose();
        return;
    }
    // This and the invalid name below return before doClose, so the form stays open with its
    // contents and the user can correct them.
    if (userAccount_ == nullptr) {
        Alerts::showError(localized("title.error", "Error"),
                          localized("error.account.not.selected", "Account Not Selected"));
        return;
    }
    QString name = nonBuddy_ != nullptr ? nonBuddy_->username() : QString();
    // A typed name replaces the contact's. With a given contact the cell is a label, the cast
    // gives null and the contact's username stands.
    if (auto* field = dynamic_cast<EditNameValueCell*>(usernameCell_.get()))
        name = field->valueString().trimmed();
    if (name.isEmpty()) {
        const QString label = UsernameFieldWords::labelForUsername(userAccount_->service());
        Alerts::showError(filled(localized("format.invalid", "Invalid %@"), label),
                          filled(localized("format.enter.valid", "Please enter a valid %@"), label));
        return;
    }
    saveAddBuddy(name);
    doClose();
}

void AddBuddyController::doCancel()
{
    // A plain add can just be dropped, but a request still needs an answer, so leaving its form
    // asks what to do about it.
    if (!acceptingBuddyAddRequest_ || nonBuddy_ == nullptr) {
        doClose();
        return;
    }
    // The order of the last two buttons matters: actionSheetDidDismissWithButtonIndex takes the
    // first as accept and the other as deny. A new button needs its own case there.
    auto sheet = std::make_shared<ActionSheet>(
        filled(localized("format.accept.without.adding",
                         "Do you want to accept the request without adding %@ to your buddy list?"),
               nonBuddy_->username()),
        nullptr, localized("button.cancel", "Cancel"), QString(),
        QStringList{localized("button.accept.request", "Accept Request"),
                    localized("button.deny.request", "Deny Request")});
    sheet->setDelegate(std::static_pointer_cast<ActionSheetDelegate>(self()));
    ActionSheetLauncher::showActionSheet(*sheet, navigationItem()->leftBarButtonItem().get());
}

void AddBuddyController::actionSheetDidDismissWithButtonIndex(ActionSheet* actionSheet, int buttonIndex)
{
    // Cancel returns before doClose, so the user is back in the form and the request remains
    // unanswered.
    if (actionSheet == nullptr || buttonIndex == actionSheet->cancelButtonIndex() || nonBuddy_ == nullptr)
        return;
    if (buttonIndex == actionSheet->firstOtherButtonIndex()) {
        Log::info([&] {
            return QStringLiteral("accept buddy add request without adding to buddy list, %1")
                .arg(nonBuddy_->key());
        });
        // False accepts the request without adding the contact, and any nickname or group entered
        // in the form is not sent.
        saveAcceptAdd(false);
    } else {
        Log::info([&] { return QStringLiteral("denying buddy add request, %1").arg(nonBuddy_->key()); });
        saveDenyAdd();
    }
    doClose();
}

void AddBuddyController::doClose()
{
    EditScreenCloser::closeEditViewControllerForModal(*this, false);
}

void AddBuddyController::saveAddBuddy(const QString& username)
{
    const std::shared_ptr<UserAccount> account = userAccount_;
    std::shared_ptr<BuddyAccount> contact = nonBuddy_;
    // The given contact is used only if it belongs to the chosen account; otherwise one is looked
    // up by username under that account, since a contact is tied to its account.
    if (contact == nullptr || contact->userAccount() != account) {
        try {
            contact = user().buddyAccountByHandle(username, account, true);
        } catch (...) {
            // The lookup may throw. The error is shown to the user, and neither the nickname is
            // set nor the server called.
            Alerts::showError(std::current_exception());
            return;
        }
    }
    if (contact == nullptr)
        return;
    // An empty field leaves a nickname the contact has.
    if (!nickname().isEmpty())
        contact->setNickname(nickname());
    // Trimmed by group(), and empty when no group was picked, because the cell starts out with an
    // empty value.
    const QString chosenGroup = group();
    AccountServerCall::run(navigator_.get(), QStringLiteral("add buddy"),
                           [&](Server& server) { server.addContact(contact, chosenGroup); });
}

void AddBuddyController::saveDenyAdd()
{
    // Reached from the alert's Deny and from the sheet. Only the contact's username and account
    // are sent; nothing from the form is read.
    if (nonBuddy_ == nullptr)
        return;
    const auto contact = nonBuddy_;
    AccountServerCall::run(navigator_.get(), QStringLiteral("deny buddy request"), [&](Server& server) {
        server.denyAddRequest(contact->username(), contact->userAccount());
    });
}

// Accepts the request and, with alsoAdd, puts the contact on the buddy list in the same server
// call. The nickname and group are read from the cells only in that case and are sent empty
// otherwise, as when the alert is answered without the form ever opening.
void AddBuddyController::saveAcceptAdd(bool alsoAdd)
{
    if (nonBuddy_ == nullptr)
        return;
    const auto contact = nonBuddy_;
    const QString nick = alsoAdd ? nickname() : QString();
    const QString chosenGroup = alsoAdd ? group() : QString();
    AccountServerCall::run(navigator_.get(), QStringLiteral("accept buddy request"), [&](Server& server) {
        server.acceptAddRequest(contact->username(), contact->userAccount(), alsoAdd, nick, chosenGroup);
    });
}

// Life cycle

void AddBuddyController::viewDidLoad()
{
    UITableViewPelluneController::viewDidLoad();
    AccountScreenSupport::prepareTable(*tableView(), 6, kClassName);
}

void AddBuddyController::viewWillAppear(bool animated)
{
    UITableViewPelluneController::viewWillAppear(animated);
    // Focus goes to the username only where it can be typed, and is requested through performLater
    // rather than during the appearance itself. The bare field pointer relies on usernameCell_
    // keeping the same cell for as long as the form lives. Coming back from a picker runs this
    // again.
    if (auto* field = dynamic_cast<EditNameValueCell*>(usernameCell_.get()))
        performLater(QStringLiteral("focus"), 0, [field] { field->value()->becomeFirstResponder(); });
}

void AddBuddyController::onKeyboardWillShow()
{
    // Paired with onKeyboardDidHide, which makes the same call with false when the keyboard has
    // gone.
    KeyboardGeometry::repositionScrollViewInsetsWithKeyboardUp(true, *tableView(), this);
}

void AddBuddyController::onKeyboardDidHide()
{
    KeyboardGeometry::repositionScrollViewInsetsWithKeyboardUp(false, *tableView(), this);
}

// Table

int AddBuddyController::numberOfSectionsInTableView(TableView*)
{
    // Section 0 is the account, 1 the username, 2 the nickname and group. The row counts,
    // cellForRowAtIndexPath and willSelectRowAtIndexPath all rely on this layout and must change
    // together.
    return 3;
}

int AddBuddyController::numberOfRowsInSection(TableView*, int section)
{
    return section == 2 ? 2 : 1;
}

// Hands out the cells the controller owns instead of reusing cells from the table. That is why a
// reload, such as the one after a change of account, does not lose what was typed.
std::shared_ptr<TableViewCell> AddBuddyController::cellForRowAtIndexPath(TableView*,
                                                                         const IndexPath& indexPath)
{
    switch (indexPath.section) {
    case 0:
        return accountCell_;
    case 1:
        return usernameCell_;
    default:
        return indexPath.row == 0 ? std::static_pointer_cast<TableViewCell>(nicknameCell_)
                                  : std::static_pointer_cast<TableViewCell>(groupCell_);
    }
}

double AddBuddyController::heightForRowAtIndexPath(TableView*, const IndexPath&)
{
    return kRowHeight;
}

// Always returns nullopt, so no row becomes selected; the tap is acted on here instead. A tap on
// an account row that cannot change falls through to the last branch, where the cast fails and
// nothing happens.
std::optional<IndexPath> AddBuddyController::willSelectRowAtIndexPath(TableView*, const IndexPath& indexPath)
{
    if (indexPath.section == 0 && isAccountChangeable()) {
        AccountListController::pushAccountPickerFrom(*this, true, localized("title.account", "Account"),
                                                     localized("label.select.account", "Select Account"),
                                                     this, kAccountContext, false, navigator_.get());
    } else if (indexPath.section == 2 && indexPath.row == 1) {
        // The group names serve as both the displayed options and the objects behind them, so the
        // chosen object comes back as the name itself.
        const QStringList names = user().groupNames();
        std::vector<QVariant> objects(names.begin(), names.end());
        auto picker = std::make_shared<EditSelectionController>(
            localized("label.select.group", "Select Group"), QString(), names, objects);
        picker->setNewOptionDisplay(localized("label.new.group", "New Group"),
                                    localized("label.new.group", "New Group"),
                                    localized("label.enter.group.name", "Enter Group Name"), false);
        picker->setDelegate(this);
        // Both pickers report to this controller, and the context is what tells their answers
        // apart.
        picker->setContextObject(kGroupContext);
        picker->setSelectedObject(group());
        picker->launchFromViewController(*this);
    } else if (auto* field =
                   dynamic_cast<EditNameValueCell*>(cellForRowAtIndexPath(nullptr, indexPath).get())) {
        field->value()->becomeFirstResponder();
    }
    return std::nullopt;
}

// Receives the choice of either picker. Only the account context is checked, and anything else is
// taken as a group name, so a third picker would need its own branch before that.
bool AddBuddyController::editSelectionSelected(EditSelectionController* picker,
                                               const QVariant& selectedObject, bool)
{
    if (picker == nullptr)
        return true;
    if (picker->contextObject().toString() == kAccountContext) {
        // An object that holds no account converts to a null pointer, and the current account is
        // then kept.
        if (const auto account = selectedObject.value<std::shared_ptr<UserAccount>>()) {
            userAccount_ = account;
            updateUserAccount();
        }
    } else {
        // Trimmed on the way in, so " Work " is shown and saved as "Work".
        groupCell_->setValueString(selectedObject.toString().trimmed());
    }
    return true;
}
