#include "contacts/AccountController.h"

#include "contacts/AccountScreenSupport.h"
#include "contacts/FBConnectController.h"
#include "contacts/ServiceSelectionController.h"
#include "contacts/SetStatusController.h"
#include "foundation/Localized.h"
#include "foundation/Log.h"
#include "foundation/PelluneParams.h"
#include "foundation/Util.h"
#include "model/Service.h"
#include "model/UserAccount.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "screenkit/AccountInfoHeadingView.h"
#include "screenkit/AccountServerCall.h"

#include "session/Server.h"
#include "shell/Alerts.h"
#include "shell/BackgroundsAndColors.h"
#include "shell/EditNameValueCell.h"
#include "shell/EditNameValueSelectionCell.h"
#include "shell/EditScreenCloser.h"
#include "shell/EditSelectionController.h"
#include "shell/EditTextController.h"
#include "shell/KeyboardGeometry.h"
#include "shell/LabelNameValueCell.h"
#include "shell/NameColumn.h"
#include "shell/ServerEventHub.h"
#include "shell/TableStyling.h"
#include "shell/UICache.h"
#include "shell/UsernameFieldWords.h"
#include <QLineEdit> // TextField holds a QPointer to its editor

#include <algorithm>

namespace {

constexpr const char* kClassName = "AccountController";
const QString kChangeAccountKey = QStringLiteral("delayedChangeAccount");
const QString kFocusKey = QStringLiteral("focusUsername");
constexpr TextAutocapitalizationType kNoCapitals = TextAutocapitalizationType::None;
// Wide enough for "Display Name" at the smallest name size.
constexpr qreal kNameWidth = 100;

QString numberOrEmpty(std::int32_t value)
{
    return value == 0 ? QString() : QString::number(value);
}

} // namespace

AccountController::AccountController(const std::shared_ptr<UserAccount>& account,
                                     std::shared_ptr<Navigator> navigator)
    : account_(account), navigator_(std::move(navigator)), newAccount_(account == nullptr)
{
    InstanceCount::created(kClassName);
    saveButton_ = std::make_shared<BarButtonItem>(
        BarButtonSystemItem::Save, [this](BarButtonItem*) { doSaveNew(); }, lifetime());
    if (newAccount_) {
        setTitle(localized("title.add.account", "Add Account"));
        navigationItem()->setLeftBarButtonItem(std::make_shared<BarButtonItem>(
            BarButtonSystemItem::Cancel, [this](BarButtonItem*) { doCancel(); }, lifetime()));
        serviceSelection_ = std::make_shared<ServiceSelectionController>(this);
    } else {
        setTitle(localized("title.account.info", "Account Info"));
        if (account_->isEditable()) {
            navigationItem()->setLeftBarButtonItem(std::make_shared<BarButtonItem>(
                BarButtonSystemItem::Cancel, [this](BarButtonItem*) { doCancel(); }, lifetime()));
            // Its own item, not saveButton_: it stays enabled whatever is typed.
            navigationItem()->setRightBarButtonItem(std::make_shared<BarButtonItem>(
                BarButtonSystemItem::Save, [this](BarButtonItem*) { doSaveNew(); }, lifetime()));
        }
    }
    AccountsDataChangeNotification.observe(
        lifetime(), {},
        [this](const QList<std::shared_ptr<UserAccount>>& accounts) { onAccountsDataChange(accounts); });
}

AccountController::~AccountController()
{
    if (accountTable_) {
        accountTable_->setDataSource(nullptr);
        accountTable_->setDelegate(nullptr);
    }
    InstanceCount::destroyed(kClassName);
}

std::shared_ptr<AccountController>
AccountController::initAsAddAccountModal(std::shared_ptr<Navigator> navigator)
{
    return std::make_shared<AccountController>(nullptr, std::move(navigator));
}

std::shared_ptr<AccountController>
AccountController::initWithAccount(const std::shared_ptr<UserAccount>& account,
                                   std::shared_ptr<Navigator> navigator)
{
    return std::make_shared<AccountController>(account, std::move(navigator));
}

std::shared_ptr<AccountController>
AccountController::initAsAddAccountWithService(std::int32_t service, std::shared_ptr<Navigator> navigator)
{
    auto controller = std::make_shared<AccountController>(nullptr, std::move(navigator));
    controller->serviceSelection_.reset();
    controller->selectedService_ = service;
    controller->setUpNewAccountButtons(false);
    return controller;
}

std::int32_t AccountController::service() const
{
    return account_ ? account_->service() : selectedService_;
}

bool AccountController::isOnline() const
{
    return account_ && account_->online();
}

void AccountController::setUpNewAccountButtons(bool saveEnabled)
{
    saveButton_->setEnabled(saveEnabled);
    navigationItem()->setRightBarButtonItem(saveButton_, false);
}

// Building

void AccountController::serviceSelection(ServiceSelectionController*, std::int32_t service)
{
    selectedService_ = service;
    holdKeysForUsername();
    // A second tap before the form is built replaces the first: the form is built once.
    performLater(kChangeAccountKey, kChangeAccountDelay, [this] { delayedChangeAccount(); });
}

void AccountController::delayedChangeAccount()
{
    if (accountTable_ || selectedService_ == kNoService)
        return;
    setUpNewAccountButtons(false);
    buildAccountView();
    view()->addSubview(accountTable_);
    if (serviceSelection_ && serviceSelection_->isViewLoaded())
        serviceSelection_->view()->removeFromSuperview();
    if (selectedService_ == ServiceFacebook) {
        startFacebookSignIn();
        return;
    }
    focusUsernameSoon();
}

TableView* AccountController::buildAccountView()
{
    if (accountTable_) {
        headerView_->reloadData();
        return accountTable_.get();
    }
    const QRectF bounds = view()->bounds();
    accountTable_ = std::make_shared<TableView>(bounds, TableViewStyle::Grouped);
    accountTable_->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    accountTable_->setDelegate(this);
    accountTable_->setDataSource(this);
    accountTable_->setContentInset(EdgeInsets{0, 0, 6, 0});
    accountTable_->setSectionFooterHeight(0);
    accountTable_->setSectionHeaderHeight(6);
    TableStyling::setPelluneStyle(*accountTable_);
    buildPrimaryCells();
    headerView_ = std::make_shared<AccountInfoHeadingView>(account_, selectedService_, this);
    accountTable_->setTableHeaderView(headerView_);
    updateOnlineFields();
    return accountTable_.get();
}

std::shared_ptr<EditNameValueCell>
AccountController::makeFieldCell(const QString& identifier, const QString& name, const QString& placeholder,
                                 TextAutocapitalizationType capitalization, TextAutocorrectionType correction,
                                 KeyboardType keyboard)
{
    auto cell = std::make_shared<EditNameValueCell>(QRectF(0, 0, 320, 44), identifier);
    cell->setKey(identifier);
    cell->setNameWidth(kNameWidth);
    cell->setNameString(name);
    TextField* field = cell->value();
    field->setAccessibilityIdentifier(identifier);
    field->setPlaceholder(placeholder);
    field->setAutocapitalizationType(capitalization);
    field->setAutocorrectionType(correction);
    field->setKeyboardType(keyboard);
    cell->setSelectionStyle(TableViewCellSelectionStyle::None);
    return cell;
}

std::shared_ptr<EditNameValueSelectionCell> AccountController::makeSelectionCell(const QString& identifier,
                                                                                 const QString& name,
                                                                                 const QString& value,
                                                                                 bool disclosure)
{
    auto cell = std::make_shared<EditNameValueSelectionCell>(QRectF(0, 0, 320, 44), identifier);
    cell->setKey(identifier);
    cell->setNameWidth(kNameWidth);
    cell->setNameString(name);
    cell->setValueString(value);
    if (disclosure) {
        cell->setAccessoryType(TableViewCellAccessoryType::DisclosureIndicator);
        cell->setValueTextColor(AccountScreenSupport::valueColor());
    }
    return cell;
}

void AccountController::buildPrimaryCells()
{
    const std::int32_t s = service();
    usernameCell_ = makeFieldCell(QStringLiteral("usernameCell"), UsernameFieldWords::labelForUsername(s),
                                  UsernameFieldWords::exampleForUsername(s), kNoCapitals,
                                  TextAutocorrectionType::No, UsernameFieldWords::keyboardTypeForUsername(s));
    TextField* username = usernameCell_->value();
    username->addAction(
        ControlEventEditingChanged, [this, username] { onTextFieldChange(username, username->text()); },
        lifetime());
    if (account_)
        usernameCell_->setValueString(account_->username());

    passwordCell_ = makeFieldCell(QStringLiteral("passwordCell"), localized("label.password", "Password"),
                                  localized("label.password.placeholder", "Required"), kNoCapitals,
                                  TextAutocorrectionType::No, KeyboardType::Default);
    passwordCell_->value()->setSecureTextEntry(true);
    if (account_)
        passwordCell_->setValueString(account_->password());

    nicknameCell_ = makeFieldCell(
        QStringLiteral("nicknameCell"), localized("label.description", "Description"),
        localized("label.description.placeholder", "enter description"),
        TextAutocapitalizationType::Sentences, TextAutocorrectionType::No, KeyboardType::Default);
    TextField* nickname = nicknameCell_->value();
    nickname->addAction(
        ControlEventEditingChanged, [this, nickname] { onTextFieldChange(nickname, nickname->text()); },
        lifetime());
    if (account_)
        nicknameCell_->setValueString(account_->nickname());

    if (s == ServiceFacebook) {
        fbUsername_ =
            std::make_shared<LabelNameValueCell>(QRectF(0, 0, 320, 44), QStringLiteral("fbUsernameCell"));
        fbUsername_->setKey(QStringLiteral("fbUsernameCell"));
        fbUsername_->setNameWidth(kNameWidth);
        fbUsername_->setNameString(localized("label.name", "Name"));
        fbUsername_->setMultiline(false);
        if (account_)
            fbUsername_->setValueString(account_->extendedProperty(QStringLiteral("fbUsername")));
        // The user name cell still carries the Facebook user id.
        primaryCells_ = {fbUsername_, nicknameCell_};
    } else {
        primaryCells_ = {usernameCell_, passwordCell_, nicknameCell_};
    }
}

void AccountController::setUpLegacySSL()
{
    const QString tls = localized("label.ssl.option.tls", "TLS");
    const QString legacy = localized("label.ssl.option.legacy.ssl", "Legacy SSL");
    legacySSL_ = makeSelectionCell(QStringLiteral("legacyssl"), localized("label.ssl.option", "SSL Option"),
                                   account_ && account_->isLegacySSL() ? legacy : tls, false);
}

void AccountController::updateOnlineFields()
{
    updateLogInOutButton();
    const std::int32_t s = service();
    const bool online = isOnline();
    // A Facebook account's user name is the id its sign-in gives.
    usernameCell_->setEnabled(s != ServiceFacebook && (!account_ || account_->isEditable()));
    passwordCell_->setEnabled(!online);
    if (headerView_) {
        if (online && account_->isSettingBuddyIconSupported())
            headerView_->setIconTarget([this] { changeBuddyIcon(); });
        else
            headerView_->setIconTarget(nullptr);
    }

    secondaryCells_.clear();
    const auto keep = [this](const std::shared_ptr<TableViewCell>& cell) { secondaryCells_.push_back(cell); };

    if (isXMPPService(s)) {
        if (!jabberResource_) {
            jabberResource_ = makeFieldCell(
                QStringLiteral("resource"), localized("label.resource", "Resource"),
                localized("label.resource.placeholder", "Resource name"),
                TextAutocapitalizationType::Sentences, TextAutocorrectionType::Yes, KeyboardType::Default);
            const QString resource = account_ ? account_->resourceName() : QString();
            jabberResource_->setValueString(resource.isEmpty() ? PelluneParams::userAssignedDeviceName()
                                                               : resource);
        }
        if (!jabberPriority_) {
            jabberPriority_ =
                makeFieldCell(QStringLiteral("priority"), localized("label.priority", "Priority"),
                              localized("label.priority.placeholder", "Default"), kNoCapitals,
                              TextAutocorrectionType::No, KeyboardType::NumberPad);
            jabberPriority_->setValueString(numberOrEmpty(account_ ? account_->priority() : 0));
        }
        jabberResource_->setEnabled(!online);
        jabberPriority_->setEnabled(!online);
        keep(jabberResource_);
        keep(jabberPriority_);
    } else {
        jabberResource_.reset();
        jabberPriority_.reset();
    }

    if (s == ServiceJabber) {
        if (!jabberHost_) {
            jabberHost_ = makeFieldCell(QStringLiteral("host"), localized("label.host", "Host"),
                                        localized("label.host.placeholder", "Default"), kNoCapitals,
                                        TextAutocorrectionType::No, KeyboardType::URL);
            jabberHost_->setValueString(account_ ? account_->host() : QString());
        }
        if (!jabberPort_) {
            jabberPort_ = makeFieldCell(QStringLiteral("port"), localized("label.port", "Port"),
                                        localized("label.port.placeholder", "Default"), kNoCapitals,
                                        TextAutocorrectionType::No, KeyboardType::NumberPad);
            jabberPort_->setValueString(numberOrEmpty(account_ ? account_->port() : 0));
        }
        if (!legacySSL_)
            setUpLegacySSL();
        jabberHost_->setEnabled(!online);
        jabberPort_->setEnabled(!online);
        legacySSL_->setEnabled(!online);
        keep(jabberHost_);
        keep(jabberPort_);
        keep(legacySSL_);
    } else {
        jabberHost_.reset();
        jabberPort_.reset();
        legacySSL_.reset();
    }

    const QString displayNameLabel = localized("label.display.name", "Display Name");
    const QString displayName =
        account_ ? account_->extendedProperty(QStringLiteral("displayName")) : QString();
    if (online && (s == ServiceHoxa || s == ServiceMSN)) {
        if (!msnDisplayName_)
            msnDisplayName_ =
                makeSelectionCell(QStringLiteral("displayName"), displayNameLabel, displayName, false);
        keep(msnDisplayName_);
    } else {
        msnDisplayName_.reset();
    }
    if (online && s == ServiceICQ) {
        if (!icqDisplayName_) {
            icqDisplayName_ =
                std::make_shared<LabelNameValueCell>(QRectF(0, 0, 320, 44), QStringLiteral("displayName"));
            icqDisplayName_->setKey(QStringLiteral("displayName"));
            icqDisplayName_->setNameWidth(kNameWidth);
            icqDisplayName_->setNameString(displayNameLabel);
            icqDisplayName_->setMultiline(false);
            icqDisplayName_->setValueString(displayName);
        }
        keep(icqDisplayName_);
    } else {
        icqDisplayName_.reset();
    }
    if (online && s == ServiceAIM) {
        if (!aimProfile_) {
            aimProfile_ = makeSelectionCell(QStringLiteral("profile"), localized("label.profile", "Profile"),
                                            account_->extendedProperty(QStringLiteral("profile")), true);
            aimProfile_->setMultiline(true);
        }
        keep(aimProfile_);
    } else {
        aimProfile_.reset();
    }
    if (online && s == ServiceFacebook) {
        if (!facebookStatus_)
            facebookStatus_ = makeSelectionCell(
                QStringLiteral("facebookStatus"), localized("label.facebook.status", "Status"),
                account_->extendedProperty(QStringLiteral("facebookStatus")), false);
        keep(facebookStatus_);
    } else {
        facebookStatus_.reset();
    }
    if (online && (s == ServiceAIM || s == ServiceICQ || s == ServiceMSN || s == ServiceYahoo)) {
        if (!privacyControl_)
            privacyControl_ =
                makeSelectionCell(QStringLiteral("privacy"), localized("label.privacy", "Privacy"),
                                  privacyDisplayForValue(currentPrivacyValue()), true);
        keep(privacyControl_);
    } else {
        privacyControl_.reset();
    }

    std::vector<std::shared_ptr<TableViewCell>> rows = primaryCells_;
    rows.insert(rows.end(), secondaryCells_.begin(), secondaryCells_.end());
    NameColumn::align(rows, kNameWidth);
    if (accountTable_)
        accountTable_->reloadData();
}

void AccountController::updateLogInOutButton()
{
    if (!account_ || account_->isEditable())
        return;
    const bool online = account_->online();
    const QString wanted =
        online ? localized("button.log.out", "Log Out") : localized("button.log.in", "Log In");
    const std::shared_ptr<BarButtonItem>& current = navigationItem()->rightBarButtonItem();
    if (current && current->title() == wanted)
        return;
    navigationItem()->setRightBarButtonItem(std::make_shared<BarButtonItem>(
        wanted, BarButtonItemStyle::Bordered,
        [this, online](BarButtonItem*) {
            if (online)
                logout();
            else
                changeStatus();
        },
        lifetime()));
}

void AccountController::logout()
{
    if (!account_ || !account_->online())
        return;
    const std::shared_ptr<UserAccount> account = account_;
    AccountServerCall::run(navigator_.get(), QStringLiteral("log out account"),
                           [account](Server& server) { server.logoutSingleAccount(account); });
}

void AccountController::changeStatus()
{
    if (!account_)
        return;
    subviewClicked_ = true;
    if (NavigationController* nav = navigationController())
        nav->pushViewController(std::make_shared<SetStatusController>(account_, false, navigator_), true);
}

void AccountController::onTextFieldChange(TextField* field, const QString& newString)
{
    if (!headerView_)
        return;
    if (usernameCell_ && field == usernameCell_->value()) {
        if (nicknameCell_->valueString().isEmpty())
            headerView_->setDisplayNameText(formatAccountUsername(newString));
        saveButton_->setEnabled(!newString.isEmpty());
    } else if (nicknameCell_ && field == nicknameCell_->value()) {
        QString name = newString;
        if (name.isEmpty() && fbUsername_)
            name = fbUsername_->valueString();
        if (name.isEmpty())
            name = usernameCell_->valueString();
        headerView_->setDisplayNameText(name);
    }
}

void AccountController::onAccountsDataChange(const QList<std::shared_ptr<UserAccount>>& accounts)
{
    if (!account_ || !accountTable_)
        return;
    if (!accounts.contains(account_))
        return;
    headerView_->reloadData();
    updateOnlineFields();
}

// Facebook

void AccountController::startFacebookSignIn()
{
    if (fbConnect_)
        return;
    fbConnect_ = std::make_shared<FBConnectController>();
    fbConnect_->setDelegate(this);
    fbConnect_->connect();
}

void AccountController::onFBConnectionFailed()
{
    doCancel();
}

void AccountController::onFBConnectionSuccessfulWithUID(const QString& uid, const QString& userName,
                                                        const QString& accessToken, const QString& expireDate)
{
    if (usernameCell_)
        usernameCell_->setValueString(uid);
    if (fbUsername_)
        fbUsername_->setValueString(userName);
    fbAccessToken_ = accessToken;
    fbExpireDate_ = expireDate;
    if (accountTable_)
        accountTable_->reloadData();
    performLater(QStringLiteral("saveFacebookAccount"), 0, [this] { doSaveNew(); });
}

// Closing

void AccountController::doCancel()
{
    saveClicked_ = false;
    doClose();
}

void AccountController::doClose()
{
    EditScreenCloser::closeEditViewControllerForModal(*this, true);
}

void AccountController::loadView()
{
    UIViewPelluneController::loadView();
    view()->setBackgroundColor(BackgroundsAndColors::instance()->groupTableBackgroundColor);
    if (serviceSelection_ && selectedService_ == kNoService) {
        TableView* services = serviceSelection_->tableView();
        services->setFrame(view()->bounds());
        services->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
        view()->addSubview(serviceSelection_->view());
        return;
    }
    buildAccountView();
    view()->addSubview(accountTable_);
    if (newAccount_ && selectedService_ == ServiceFacebook) {
        performLater(kChangeAccountKey, kChangeAccountDelay, [this] { startFacebookSignIn(); });
    } else if (newAccount_) {
        focusUsernameSoon();
    }
}

void AccountController::holdKeysForUsername()
{
    // Keys typed on after the choice of service are the username: they wait for its field, not
    // the list of services it replaces.
    Window* window = isViewLoaded() ? view()->window() : nullptr;
    if (window == nullptr)
        return;
    const std::weak_ptr<ViewController> weak = weak_from_this();
    window->holdKeys([weak, this] {
        if (weak.expired() || view()->window() == nullptr)
            return true;
        if (accountTable_ == nullptr)
            return selectedService_ == kNoService;
        return selectedService_ == ServiceFacebook || usernameCell_ == nullptr ||
               usernameCell_->value()->isFirstResponder();
    });
}

void AccountController::focusUsernameSoon()
{
    holdKeysForUsername();
    performLater(kFocusKey, 0, [this] {
        if (usernameCell_)
            usernameCell_->value()->becomeFirstResponder();
    });
}

void AccountController::viewWillDisappear(bool animated)
{
    UIViewPelluneController::viewWillDisappear(animated);
    if (subviewClicked_)
        return;
    const bool save = account_ && !account_->isEditable() ? true : saveClicked_;
    // Cleared whatever saving raises; the failure goes on to the caller.
    struct ClearOnExit {
        bool& flag;
        ~ClearOnExit() { flag = false; }
    } clear{saveClicked_};
    if (save)
        saveMe();
}

void AccountController::viewDidAppear(bool animated)
{
    UIViewPelluneController::viewDidAppear(animated);
    subviewClicked_ = false;
}

void AccountController::onKeyboardDidShow()
{
    if (accountTable_)
        KeyboardGeometry::repositionScrollViewInsetsWithKeyboardUp(true, *accountTable_, this);
}

void AccountController::onKeyboardDidHide()
{
    if (accountTable_)
        KeyboardGeometry::repositionScrollViewInsetsWithKeyboardUp(false, *accountTable_, this);
}

// Table

const std::vector<std::shared_ptr<TableViewCell>>& AccountController::cellsOfSection(int section) const
{
    return section == 0 ? primaryCells_ : secondaryCells_;
}

int AccountController::numberOfSectionsInTableView(TableView*)
{
    return secondaryCells_.empty() ? 1 : 2;
}

int AccountController::numberOfRowsInSection(TableView*, int section)
{
    return int(cellsOfSection(section).size());
}

std::shared_ptr<TableViewCell> AccountController::cellForRowAtIndexPath(TableView*,
                                                                        const IndexPath& indexPath)
{
    const auto& cells = cellsOfSection(indexPath.section);
    if (indexPath.row < 0 || size_t(indexPath.row) >= cells.size())
        return std::make_shared<TableViewCell>();
    return cells[size_t(indexPath.row)];
}

double AccountController::heightForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath)
{
    const auto& cells = cellsOfSection(indexPath.section);
    if (indexPath.row < 0 || size_t(indexPath.row) >= cells.size())
        return 44;
    auto* label = dynamic_cast<LabelNameValueCell*>(cells[size_t(indexPath.row)].get());
    if (label == nullptr)
        return 44;
    qreal width = tableView->bounds().width() - 20;
    if (label->accessoryType() != TableViewCellAccessoryType::None)
        width -= 20;
    return std::max<qreal>(40, label->minimumHeight(width));
}

void AccountController::showOnlineOnlyAlert()
{
    Alerts::showInfo(localized("error.online.only", "Online Only"),
                     localized("error.login.before.edit", "Please log in first before editing this field"));
}

void AccountController::pushTextEditor(TableViewCell* cell, const QString& title, const QString& prompt,
                                       bool multiLine)
{
    auto* named = dynamic_cast<LabelNameValueCell*>(cell);
    auto editor = std::make_shared<EditTextController>(
        title, prompt, named ? named->valueString() : QString(), multiLine, this);
    editor->setContextObject(named ? named->key() : QString());
    subviewClicked_ = true;
    editor->launchFromViewController(*this);
}

std::optional<IndexPath> AccountController::willSelectRowAtIndexPath(TableView* tableView,
                                                                     const IndexPath& indexPath)
{
    const auto& cells = cellsOfSection(indexPath.section);
    if (indexPath.row < 0 || size_t(indexPath.row) >= cells.size())
        return std::nullopt;
    TableViewCell* cell = cells[size_t(indexPath.row)].get();
    const QString username = account_ ? account_->username() : QString();

    if (cell == privacyControl_.get() && privacyControl_->enabled()) {
        if (!isOnline()) {
            showOnlineOnlyAlert();
            return std::nullopt;
        }
        std::vector<QVariant> values;
        for (int value : privacyOptions(*account_))
            values.push_back(value);
        auto picker = std::make_shared<EditSelectionController>(
            localized("label.privacy", "Privacy"), QString(), privacyDisplays(*account_), values);
        picker->setSelectedObject(currentPrivacyValue());
        picker->setDelegate(this);
        picker->setContextObject(privacyControl_->key());
        subviewClicked_ = true;
        picker->launchFromViewController(*this);
    } else if (cell == aimProfile_.get() && aimProfile_->enabled()) {
        if (!isOnline())
            showOnlineOnlyAlert();
        else
            pushTextEditor(cell, localized("label.edit.profile", "Edit Profile"),
                           localized("format.edit.profile.prompt", "Proflle: %@")
                               .replace(QStringLiteral("%@"), username),
                           true);
    } else if (cell == msnDisplayName_.get() && msnDisplayName_->enabled()) {
        if (!isOnline())
            showOnlineOnlyAlert();
        else
            pushTextEditor(cell, localized("label.display.name", "Display Name"), username, false);
    } else if (cell == facebookStatus_.get() && facebookStatus_->enabled()) {
        if (!isOnline())
            showOnlineOnlyAlert();
        else
            pushTextEditor(cell, localized("label.facebook.status.name", "Status"), account_->nickname(),
                           false);
    } else if (cell == legacySSL_.get() && legacySSL_->enabled()) {
        const QString tls = localized("label.ssl.option.tls", "TLS");
        const QString legacy = localized("label.ssl.option.legacy.ssl", "Legacy SSL");
        auto picker = std::make_shared<EditSelectionController>(localized("label.ssl.option", "SSL Option"),
                                                                QString(), QStringList{tls, legacy},
                                                                std::vector<QVariant>{tls, legacy});
        picker->setSelectedObject(legacySSL_->valueString());
        picker->setDelegate(this);
        picker->setContextObject(legacySSL_->key());
        subviewClicked_ = true;
        picker->launchFromViewController(*this);
    } else if (auto* field = dynamic_cast<EditNameValueCell*>(cell); field != nullptr && field->enabled()) {
        field->value()->becomeFirstResponder();
        tableView->scrollToRowAtIndexPath(indexPath, TableViewScrollPosition::Middle, true);
    }
    return std::nullopt;
}
