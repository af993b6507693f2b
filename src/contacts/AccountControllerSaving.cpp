// What the account editor writes: checking and creating a new account on Save, the fields when
// the screen is left, the properties the server keeps, the own icon, and the privacy texts.

#include "contacts/AccountController.h"

#include "contacts/AccountScreenSupport.h"
#include "contacts/BuddyIconSelectionController.h"
#include "foundation/Localized.h"
#include "foundation/Log.h"
#include "foundation/StringUtil.h"
#include "foundation/Util.h"
#include "model/Service.h"
#include "model/User.h"
#include "model/UserAccount.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "screenkit/AccountInfoHeadingView.h"
#include "screenkit/AccountServerCall.h"

#include "screenkit/Navigator.h"
#include "session/Server.h"
#include "shell/Alerts.h"
#include "shell/ChatsContainerInterface.h"
#include "shell/EditNameValueCell.h"
#include "shell/EditNameValueSelectionCell.h"
#include "shell/EditSelectionController.h"
#include "shell/EditTextController.h"
#include "shell/LabelNameValueCell.h"
#include "shell/ServerEventHub.h"
#include "shell/UsernameFieldWords.h"
#include <QLineEdit> // TextField holds a QPointer to its editor

namespace {

QString setting(const QString& key, const QString& defaultValue)
{
    const QString value = UserDefaults::standardUserDefaults().stringForKey(key).trimmed();
    return value.isEmpty() ? defaultValue : value;
}

QString errorTitle()
{
    return localized("title.error", "Error");
}

// The label with its first letter in capitals: "ICQ Number" keeps its capitals.
QString capitalizedFirst(const QString& label)
{
    return label.isEmpty() ? label : label.left(1).toUpper() + label.mid(1);
}

QStringList privacyTexts(const QList<int>& values)
{
    QStringList texts;
    for (int value : values)
        texts << AccountController::formatPrivacyString(value);
    return texts;
}

// Turns an empty text into a null QString, which is what gets stored for a cleared field. Qt
// compares null and empty strings as equal, so this affects what is stored and not whether a field
// counts as changed.
QString nullIfEmpty(const QString& value)
{
    return value.isEmpty() ? QString() : value;
}

} // namespace

// Names and settings

QString AccountController::formatAccountUsername(const QString& text)
{
    // Removes plain spaces anywhere in the name, not only at its ends, and lowers the case: "Bob
    // Smith " becomes "bobsmith". Comparing, checking and creating go through this form, so two
    // spellings of one name meet as the same account.
    QString name = text;
    name.remove(QLatin1Char(' '));
    return name.toLower();
}

QString AccountController::gtalkMailDomain()
{
    return setting(QStringLiteral("gtalkMailDomain"), QStringLiteral("gmail.com"));
}

QString AccountController::yahooMailDomain()
{
    return setting(QStringLiteral("yahooMailDomain"), QStringLiteral("yahoo.com"));
}

// Empty text succeeds with 0 while a typed "0" fails, so a 0 result means the field was blank. "
// 5222 " gives 5222; "65536", "-1" and "abc" fail and leave port as the caller set it.
bool AccountController::parsePort(const QString& text, std::uint16_t& port)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        port = 0;
        return true;
    }
    bool ok = false;
    // Read at full width and checked before the cast, because casting first would wrap 65537 to 1
    // and let it pass.
    const uint value = trimmed.toUInt(&ok);
    if (!ok || value < 1 || value > 65535)
        return false;
    port = static_cast<std::uint16_t>(value);
    return true;
}

// Works like parsePort, except that blank and a typed "0" both succeed with 0. "128" and "1.5"
// fail and leave priority untouched.
bool AccountController::parsePriority(const QString& text, int& priority)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        priority = 0;
        return true;
    }
    bool ok = false;
    const int value = trimmed.toInt(&ok);
    // The range an XMPP server takes for a presence priority.
    if (!ok || value < -128 || value > 127)
        return false;
    priority = value;
    return true;
}

void AccountController::showInvalidPriority()
{
    Alerts::showError(
        localized("error.invalid.priority", "Invalid Priority"),
        localized("error.priority.range", "The priority must be a whole number from -128 to 127."));
}

// Passes when the form has no password cell. The password is not trimmed, so one made of spaces
// counts as given. The alert is shown here, so callers just stop on false.
bool AccountController::passwordGiven()
{
    // A Facebook account signs on with the token its sign-in gives, not a password.
    if (!passwordCell_ || service() == ServiceFacebook || !passwordCell_->valueString().isEmpty())
        return true;
    Alerts::showError(errorTitle(),
                      localized("format.field.required", "%@ is required")
                          .replace(QStringLiteral("%@"), capitalizedFirst(passwordCell_->nameString())));
    return false;
}

// Save

void AccountController::doSaveNew()
{
    // The steps run in a fixed order: check port and priority, check or create the account, then
    // close. A refused value shows its alert and leaves the form open with the later steps undone.
    // The other fields are not stored here; saveMe does that, reading the cells again.
    if (!usernameCell_)
        return;
    // A port the account cannot use is refused before anything is written.
    std::uint16_t port = 0;
    if (jabberPort_ && !parsePort(jabberPort_->valueString(), port)) {
        Alerts::showError(localized("error.invalid.port", "Invalid Port"),
                          localized("error.port.range", "The port must be a number from 1 to 65535."));
        return;
    }
    int priority = 0;
    if (jabberPriority_ && !parsePriority(jabberPriority_->valueString(), priority)) {
        showInvalidPriority();
        return;
    }
    const QString name = formatAccountUsername(usernameCell_->valueString());
    // A missing account counts as renamed, so a new form goes through saveUsername. With the name
    // unchanged, only the password still has to be checked.
    const bool renamed = !(account_ && account_->username() == name);
    if (renamed ? !saveUsername() : !passwordGiven())
        return;
    saveClicked_ = true;
    // Closing may let this screen go: what the call needs is taken first.
    std::shared_ptr<Navigator> navigator = navigator_;
    doClose();
    // The list of accounts opens with the new one, once the form has gone.
    // The call holds nothing of this screen, which may be gone by then.
    RunLoop::performLater(Owner(), 0, [navigator = std::move(navigator)] {
        if (navigator == nullptr || !navigator->openAccountsPopover())
            Log::info(QStringLiteral("no accounts popover to open yet"));
    });
}

// Creates the account for the typed name in place of the one being edited, if there is one.
// Validation and the editable check come before the removal, so a refused name leaves the old
// account where it was.
bool AccountController::saveUsername()
{
    if (!validateNewAccountCreation())
        return false;
    if (account_) {
        if (!account_->isEditable()) {
            Alerts::showError(errorTitle(),
                              localized("error.account.not.editable",
                                        "Unable to edit account after creation, please delete and re-add"));
            return false;
        }
        // The user name is the account's identity: a new name is a new account.
        user().removeUserAccount(account_);
    }
    const QString name = formatAccountUsername(usernameCell_->valueString());
    std::shared_ptr<UserAccount> created = user().userIMAccountFromService(service(), name);
    created->setEditable(true);
    account_ = created;
    return true;
}

// Checks name, password, address form and duplicates in that order and shows one alert for the
// first that fails. It also rewrites the user name cell for ServiceGTalk and ServiceYahoo, so it
// must run before the final name is read.
bool AccountController::validateNewAccountCreation()
{
    const std::int32_t s = service();
    QString name = formatAccountUsername(usernameCell_->valueString());
    if (name.isEmpty()) {
        Alerts::showError(
            errorTitle(),
            localized("format.field.required", "%@ is required")
                .replace(QStringLiteral("%@"), capitalizedFirst(UsernameFieldWords::labelForUsername(s))));
        return false;
    }
    if (!passwordGiven())
        return false;
    const bool hasAt = name.contains(QLatin1Char('@'));
    if ((s == ServiceMySpace || s == ServiceJabber || s == ServiceMSN) && !hasAt) {
        Alerts::showError(localized("error.invalid.username", "Invalid username"),
                          localized("error.please.enter.valid.email", "Please enter a valid email address"));
        return false;
    }
    // A bare name gets the domain. The cell is updated too, because saveUsername takes the name
    // from there.
    if (s == ServiceGTalk && !hasAt) {
        name += QLatin1Char('@') + gtalkMailDomain();
        usernameCell_->setValueString(name);
    }
    if (s == ServiceYahoo) {
        const qsizetype at = name.toLower().indexOf(QLatin1Char('@') + yahooMailDomain().toLower());
        if (at >= 0)
            name = name.left(at);
        usernameCell_->setValueString(name);
    }
    // Looked up after the rewriting above, so the form that will be stored is the one compared. A
    // match with the account being edited is allowed; otherwise it would be refused as its own
    // duplicate.
    if (user().userIMAccountExistsForService(s, name)) {
        const std::shared_ptr<UserAccount> existing = user().userIMAccountFromService(s, name);
        if (existing != account_) {
            Log::error([&] {
                return QStringLiteral("Username already exists %1:%2").arg(StringFromService(s), name);
            });
            Alerts::showError(localized("error.account.already.exists", "Account Already Exists"), name);
            return false;
        }
    }
    return true;
}

// Leaving

void AccountController::saveMe()
{
    if (!account_)
        return;
    if (passwordCell_ && account_->password() != passwordCell_->valueString())
        account_->setPassword(passwordCell_->valueString());

    const QString nickname = nullIfEmpty(trim(nicknameCell_->valueString()));
    // Blank against blank is no change, even if one is null and the other empty. Clearing "Bob"
    // makes the first test true and stores a null nickname; "Bob" to "Rob" is caught by the
    // second.
    const QString old = account_->nickname();
    if (old.isEmpty() != nickname.isEmpty() || (!old.isEmpty() && old != nickname))
        account_->setNickname(nickname);

    // saveJabberFields has to stay on the left of the &&: it does the storing, and behind online()
    // it would be skipped for an offline account.
    if (saveJabberFields() && account_->online())
        Alerts::showInfo(localized("warning.changes.saved", "Changes Saved"),
                         localized("warning.changes.saved.after.login",
                                   "Some changes will be effective the next time you log in"));
    if (account_->service() == ServiceFacebook)
        saveFBFields();

    // Posted after the writes, even when no field changed, so observers such as the account list
    // read the new values.
    AccountsDataChangeNotification.post({}, {account_});
}

// Cells the form lacks are null and skipped. Each value is stored only if it differs, and the
// result tells saveMe whether any was. A bad port or priority raises an alert but does not stop
// the other fields from being saved.
bool AccountController::saveJabberFields()
{
    bool changed = false;
    if (jabberHost_) {
        const QString host = nullIfEmpty(jabberHost_->valueString().trimmed());
        if (host != nullIfEmpty(account_->host())) {
            account_->setHost(host);
            changed = true;
        }
    }
    if (jabberPort_) {
        std::uint16_t port = 0;
        if (!parsePort(jabberPort_->valueString(), port)) {
            // Never wrapped into another port: the stored one stays.
            Log::error(QStringLiteral("port not saved, not a number from 1 to 65535"));
            Alerts::showError(localized("error.invalid.port", "Invalid Port"),
                              localized("error.port.range", "The port must be a number from 1 to 65535."));
        } else if (port != account_->port()) {
            account_->setPort(port);
            changed = true;
        }
    }
    if (legacySSL_) {
        // The cell holds only display text, so the choice is recognised by comparing with the
        // localized label. The picker must offer exactly this text, or the setting reads as off.
        const bool legacy =
            legacySSL_->valueString() == localized("label.ssl.option.legacy.ssl", "Legacy SSL");
        if (legacy != account_->isLegacySSL()) {
            account_->setLegacySSL(legacy);
            changed = true;
        }
    }
    if (jabberResource_) {
        const QString resource = nullIfEmpty(jabberResource_->valueString().trimmed());
        if (resource != nullIfEmpty(account_->resourceName())) {
            account_->setResourceName(resource);
            changed = true;
        }
    }
    if (jabberPriority_) {
        int priority = 0;
        if (!parsePriority(jabberPriority_->valueString(), priority)) {
            // The stored priority stays rather than a silent 0.
            Log::error(QStringLiteral("priority not saved, not a whole number from -128 to 127"));
            showInvalidPriority();
        } else if (priority != account_->priority()) {
            account_->setPriority(priority);
            changed = true;
        }
    }
    return changed;
}

void AccountController::saveFBFields()
{
    if (fbUsername_ && !fbUsername_->valueString().isEmpty())
        account_->setExtendedProperty(fbUsername_->valueString(), QStringLiteral("fbUsername"));
    // Only a sign-in on this screen brings a token; an account shown later keeps its own.
    if (!fbAccessToken_.isEmpty()) {
        // Token and expiry date are written as a pair, so a new token is not left beside the date
        // of an old one.
        account_->setExtendedProperty(fbAccessToken_, QStringLiteral("fbAccessToken"));
        account_->setExtendedProperty(fbExpireDate_, QStringLiteral("fbAccesTokenExpireDate"));
    }
}

// Properties the server keeps

bool AccountController::editTextSaved(EditTextController* editor, const QString& savedText)
{
    // The editor carries the key of the cell it was opened for, and that key picks both the cell
    // and the property. A key that matches none, or a missing account, ends without storing.
    const QString key = editor->contextObject().toString();
    EditNameValueSelectionCell* cell = nullptr;
    QString property;
    if (aimProfile_ && key == aimProfile_->key()) {
        cell = aimProfile_.get();
        property = QStringLiteral("profile");
    } else if (msnDisplayName_ && key == msnDisplayName_->key()) {
        cell = msnDisplayName_.get();
        property = QStringLiteral("displayName");
    } else if (facebookStatus_ && key == facebookStatus_->key()) {
        cell = facebookStatus_.get();
        property = QStringLiteral("facebookStatus");
    }
    if (cell == nullptr || !account_)
        return true;
    cell->setValueString(savedText);
    if (accountTable_)
        accountTable_->reloadData();
    callServerSetPropertyName(property, savedText);
    return true;
}

bool AccountController::editTextCancelled(EditTextController*)
{
    return true;
}

bool AccountController::editSelectionSelected(EditSelectionController* picker, const QVariant& selectedObject,
                                              bool)
{
    // A privacy choice goes to the server right away, while the SSL choice only changes the cell's
    // text and is stored later by saveJabberFields.
    const QString key = picker->contextObject().toString();
    if (privacyControl_ && key == privacyControl_->key()) {
        const int value = selectedObject.toInt();
        // Offline, the choice is dropped and the cell keeps its old text. Picking the current
        // value again sends nothing.
        if (value != currentPrivacyValue() && isOnline()) {
            privacyControl_->setValueString(privacyDisplayForValue(value));
            callServerSetPropertyName(QStringLiteral("privacy"), QString::number(value));
        }
    } else if (legacySSL_ && key == legacySSL_->key()) {
        legacySSL_->setValueString(selectedObject.toString());
    }
    return true;
}

void AccountController::callServerSetPropertyName(const QString& name, const QString& value)
{
    if (!account_)
        return;
    // Mind the order: setExtendedProperty takes the value first, setAccountProperty the name
    // first. Both are strings, so a swap would compile. The local copy is set whatever becomes of
    // the server call.
    account_->setExtendedProperty(value, name);
    const std::shared_ptr<UserAccount> account = account_;
    AccountServerCall::run(navigator_.get(), QStringLiteral("set account property"),
                           [&](Server& server) { server.setAccountProperty(account, name, value); });
}

// Own icon

void AccountController::changeBuddyIcon()
{
    NavigationController* nav = navigationController();
    if (nav == nullptr)
        return;
    subviewClicked_ = true;
    nav->pushViewController(std::make_shared<BuddyIconSelectionController>(shared_from_this()), true);
}

void AccountController::setIconImageData(const QByteArray& data)
{
    if (!account_) {
        Alerts::showError(errorTitle(), localized("error.not.logged.in", "Not Logged In"));
        return;
    }
    const std::shared_ptr<UserAccount> account = account_;
    const bool sent =
        AccountServerCall::run(navigator_.get(), QStringLiteral("set buddy icon"), [&](Server& server) {
            server.setBuddyIconOnAccount(account, data, lifetime(),
                                         [this](bool ok) { stopSpinnerOnBuddyIcon(ok); });
        });
    // The spinner starts only when the call was handed over; otherwise no answer would come to
    // stop it.
    if (sent && headerView_)
        headerView_->spinner()->startAnimating();
}

// The result flag is ignored: the spinner stops on success and failure alike.
void AccountController::stopSpinnerOnBuddyIcon(bool)
{
    if (headerView_)
        headerView_->spinner()->stopAnimating();
}

// Privacy texts

QString AccountController::formatPrivacyString(int value)
{
    switch (value) {
    case 99:
        return localized("label.privacy.default", "Default");
    case 1:
        return localized("label.privacy.allow.all", "Allow anyone");
    case 2:
        return localized("label.privacy.block.all", "Block everyone");
    case 3:
        return localized("label.privacy.allow.permits", "Allow specific people");
    case 4:
        return localized("label.privacy.block.denies", "Block specific people");
    case 5:
        return localized("label.privacy.allow.buddies", "Allow buddy list only");
    default:
        return localized("label.n.a", "N/A");
    }
}

// The order carries meaning: allPrivacyDisplays follows it index by index, and privacyOptions
// relies on 99 standing first.
const QList<int>& AccountController::allPrivacyOptions()
{
    static const QList<int> options{99, 1, 2, 3, 4, 5};
    return options;
}

const QStringList& AccountController::allPrivacyDisplays()
{
    // Localized once, on the first call, and kept for the life of the program.
    static const QStringList displays = privacyTexts(allPrivacyOptions());
    return displays;
}

QList<int> AccountController::privacyOptions(const UserAccount& account)
{
    // Skips the leading 99, so OSCAR accounts are offered 1 to 5; the others get just 99 and 5.
    if (account.isOSCAR())
        return allPrivacyOptions().mid(1);
    return {99, 5};
}

QStringList AccountController::privacyDisplays(const UserAccount& account)
{
    return privacyTexts(privacyOptions(account));
}

int AccountController::currentPrivacyValue() const
{
    // 99 is not among the choices of an OSCAR account, so its fallback is 1.
    const int fallback = account_ && account_->isOSCAR() ? 1 : 99;
    if (!account_)
        return fallback;
    return Util::toInt(account_->extendedProperty(QStringLiteral("privacy")), fallback);
}

QString AccountController::privacyDisplayForValue(int value)
{
    // Uses the index the two lists share: 99 is at index 0 and gives "Default". An unknown value
    // gives an empty text here, not the "N/A" of formatPrivacyString.
    const qsizetype index = allPrivacyOptions().indexOf(value);
    return index < 0 ? QString() : allPrivacyDisplays().at(index);
}
