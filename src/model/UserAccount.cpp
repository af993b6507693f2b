/*
 * Keeps the state of one messaging account and carries it to and from a keyed archive. The service
 * number and the lower-cased user name are its identity: equality, hash, order and the cached key
 * come from them, and the key also names the account's secrets in the keyring. Setters of archived
 * fields store the value and then call edited(), which tells the registry once the account is
 * filed. The Facebook token lives both as an extended property and in facebookToken_, so setting
 * and decoding must keep the two in step. What encodeWithCoder writes, decodeFields reads back
 * under the same names.
 */
#include "model/UserAccount.h"

#include "foundation/CryptoUtil.h"
#include "foundation/Log.h"
#include "foundation/StringUtil.h"
#include "model/Icon.h"
#include "model/ImageFit.h"
#include "model/ModelKeys.h"
#include "model/Resource.h"
#include "model/User.h"
#include "platform/core/Exception.h"
#include "platform/core/KeyedArchiver.h"
#include "platform/core/KeyedUnarchiver.h"

#include <optional>

namespace {

const QString kRegisteredAcct = QStringLiteral("registeredAcct");
const QString kFbUsername = QStringLiteral("fbUsername");
const QString kFbAccessToken = QStringLiteral("fbAccessToken");
// A top-level entry of the archive, beside the properties map and not inside it.
const QString kFbAccessTokenInKeyring = QStringLiteral("fbAccessTokenInKeyring");

// Names the token in log lines, never its text.
QString tokenWhat(const QString& accountKey)
{
    return QStringLiteral("%1 (Facebook access token)").arg(accountKey);
}

QByteArray encipher(const QString& text)
{
    return CryptoUtil::zwEncrypt(text.toUtf8());
}

// The text of enciphered bytes; nothing (and a problem for the coder) when they do not decipher.
// The reason never holds the secret.
std::optional<QString> decipher(KeyedUnarchiver& coder, const QByteArray& cipherText, const QString& what)
{
    try {
        const QByteArray plain = CryptoUtil::zwDecrypt(cipherText);
        // An empty plain text is a valid secret without characters. It returns as an empty string
        // that is not null, so the caller can tell it from a failure, which is nullopt.
        if (plain.isEmpty())
            return QString(QLatin1String(""));
        QString text = stringWithUTF8Data(plain);
        // Null here means the bytes were not valid UTF-8. That case falls through to the report
        // and ends as nullopt, like a failed decryption.
        if (!text.isNull())
            return text;
        coder.reportProblem(
            QStringLiteral("%1 %2 is not UTF-8 once deciphered").arg(coder.currentClassName(), what));
    } catch (const PelluneException& e) {
        coder.reportProblem(
            QStringLiteral("%1 %2 not deciphered: %3").arg(coder.currentClassName(), what, e.reason()));
    }
    return std::nullopt;
}

} // namespace

UserAccount::UserAccount() : UserAccount(kClassName, 0, QString()) {}

UserAccount::UserAccount(std::int32_t service, const QString& username)
    : UserAccount(kClassName, service, username)
{
}

// The other constructors end here, so lower-casing and instance counting happen in one place. The
// className pointer is kept, not the text, and the destructor uses it again, so it must outlive
// the account.
UserAccount::UserAccount(const char* className, std::int32_t service, const QString& username)
    : className_(className), service_(service), username_(username.toLower())
{
    InstanceCount::created(className_);
}

UserAccount::~UserAccount()
{
    InstanceCount::destroyed(className_);
}

// The first call makes the account and later calls share that same object, so a change made
// through one pointer is seen by every holder.
std::shared_ptr<UserAccount> UserAccount::zwAccount()
{
    // Kept for the whole run, past the end of main.
    static const auto* account = new std::shared_ptr<UserAccount>(
        std::make_shared<UserAccount>(ServiceZW, QStringLiteral("UGFFDYQ BAIVJMX")));
    return *account;
}

// Lower-casing makes "Bob" and "bob" the same account for isEqual, hash and key. A null key_ is
// the mark for "not built", so the next key() call builds it from the new name.
void UserAccount::setUsername(const QString& username)
{
    username_ = username.toLower();
    key_ = QString();
    edited();
}

// An account that is not filed changes silently. This lets decodeFields go through setUsername on
// a new account without announcing anything to the registry.
void UserAccount::edited() const
{
    if (filed_)
        user().postRegistryChange();
}

// Fills the cache from inside a const method. Only setUsername clears it, so code that assigns
// service_ must do so before the key is first built, or clear it afterwards.
QString UserAccount::key() const
{
    if (key_.isNull())
        key_ = ModelKeys::account(service_, username_);
    return key_;
}

bool UserAccount::isEqual(const UserAccount& other) const
{
    return this == &other || (service_ == other.service_ && username_ == other.username_);
}

// Uses the same two fields as isEqual, as a hash must. Going through the unsigned 32-bit type
// stops a negative service number from being sign-extended: -1 counts as 4294967295. Service 2
// adds 58 to the hash of the name.
size_t UserAccount::hash() const
{
    return 29 * static_cast<size_t>(static_cast<std::uint32_t>(service_)) +
           (username_.isNull() ? 0 : qHash(username_));
}

int UserAccount::compareByServiceAndUsername(const UserAccount& other) const
{
    if (service_ != other.service_)
        return service_ < other.service_ ? -1 : 1;
    // QString::compare promises only the sign of its result, so it is folded to -1, 0 or 1. With
    // equal services, "anna" against "bob" gives -1.
    const int order = username_.compare(other.username_, Qt::CaseSensitive);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

bool UserAccount::isSettingBuddyIconSupported() const
{
    return service_ != ServiceMySpace && service_ != ServiceYahoo;
}

bool UserAccount::isSMSOutSupported() const
{
    return online() && (service_ == ServiceAIM || service_ == ServiceYahoo);
}

// Looks at the service alone, so the answer is the same offline; isChatRoomCapableAndOnline adds
// the connection test.
bool UserAccount::isChatRoomCapable() const
{
    return isJabber() || isOSCAR() || service_ == ServiceHoxa;
}

bool UserAccount::isChatRoomCapableAndOnline() const
{
    return online() && isChatRoomCapable();
}

// A separate list from isChatRoomCapable: MSN and Yahoo are named here but not there. A new
// service may need adding to both.
bool UserAccount::isGroupChatSupported() const
{
    return online() && (isXMPP() || isOSCAR() || service_ == ServiceMSN || service_ == ServiceYahoo ||
                        service_ == ServiceHoxa);
}

QString UserAccount::extendedProperty(const QString& name) const
{
    return extendedProperties_.value(name);
}

// The value comes first and the name second; both are strings, so the compiler will not notice a
// swap.
void UserAccount::setExtendedProperty(const QString& value, const QString& name)
{
    // encodeWithCoder takes the token's text from facebookToken_, not from the property, so a new
    // token has to reach both.
    if (name == kFbAccessToken)
        facebookToken_.setText(value);
    if (value.isNull()) {
        extendedProperties_.remove(name);
    } else {
        if (extendedProperties_.isEmpty())
            extendedProperties_.reserve(4);
        extendedProperties_.insert(name, value);
    }
    edited();
}

// Tests for null, not for empty: a property that is present with an empty text still counts as
// registered.
bool UserAccount::pelluneUser() const
{
    return !extendedProperty(kRegisteredAcct).isNull();
}

// Falls back in steps: the nickname, then for Facebook the "fbUsername" property, then the user
// name. An empty text at one step moves on to the next.
QString UserAccount::display() const
{
    return nickname_.isEmpty() ? usernameForDisplay() : nickname_;
}

QString UserAccount::usernameForDisplay() const
{
    if (service_ == ServiceFacebook) {
        const QString fbUsername = extendedProperty(kFbUsername);
        if (!fbUsername.isEmpty())
            return fbUsername;
    }
    return username_;
}

std::shared_ptr<Icon> UserAccount::iconObject()
{
    if (icon_ == nullptr)
        icon_ = Icon::iconForUserAccount(*this);
    return icon_;
}

// Uses the icon without a null check, so it depends on iconObject() giving an empty icon where
// there is no picture.
QString UserAccount::iconHash()
{
    return iconObject()->hash();
}

Image UserAccount::iconForDisplay()
{
    return iconObject()->image();
}

Image UserAccount::iconForDisplay(float width, float height)
{
    return iconObject()->image(QSizeF(width, height));
}

// Passing null empties the cache as clearIconCache does, so the next iconObject() call loads the
// icon again.
void UserAccount::setIcon(const std::shared_ptr<Icon>& icon)
{
    icon_ = icon;
    iconHashRequestPending_ = QString();
}

void UserAccount::clearIconCache()
{
    icon_.reset();
}

// Mode 0 is offline. Going offline leaves the last online mode and message as they were, so they
// still describe the previous session. Coming online makes the account not editable, and going
// offline does not undo that.
void UserAccount::updateStatus(std::int32_t mode, const QString& statusMessage)
{
    // Taken before mode_ is overwritten, because the calls below depend on the change and not on
    // the new mode alone. From 0 to 4 checks the bookmarked chats, from 4 to 0 disconnects the
    // group chats, and from 4 to 3 does neither.
    const std::int32_t old = mode_;
    mode_ = mode;
    statusMessage_ = statusMessage;
    edited();
    if (mode != 0) {
        setLastOnlineMode(mode, statusMessage);
        setEditable(false);
    }
    if (mode == 0 && old != 0)
        user().disconnectGroupChatsForUserAccountOnDisconnect(*this);
    else if (mode != 0 && old == 0)
        user().checkBookmarkedGroupChatsForUserAccount(*this);
}

void UserAccount::setLastOnlineMode(std::int32_t mode, const QString& statusMessage)
{
    lastOnlineMode_ = mode;
    lastOnlineStatusMessage_ = statusMessage;
    edited();
}

// Decides both what encodeWithCoder holds back from the plain properties and which enciphered
// properties decodeFields accepts. A name added here alone would not be archived at all, since
// encodeWithCoder writes just the Facebook token separately.
bool UserAccount::isSecretProperty(const QString& name)
{
    return name == kFbAccessToken;
}

QString UserAccount::archiveClassName() const
{
    return QString::fromLatin1(kClassName);
}

void UserAccount::encodeWithCoder(KeyedArchiver& coder) const
{
    coder.encodeInt32(service_, QStringLiteral("service"));
    coder.encodeString(username_, QStringLiteral("username"));
    const QString archivedPassword =
        password_.textForArchive(KeptPassword::accountAttributes(key()),
                                 QStringLiteral("Pellune IM password of %1").arg(key()), key());
    coder.encodeBytes(encipher(archivedPassword), QStringLiteral("password"));
    // Written only when set; the reader passes the flag to restore() together with the text above.
    if (password_.isInKeyringMark())
        coder.encodeBool(true, QStringLiteral("passwordInKeyring"));
    coder.encodeString(nickname_, QStringLiteral("nickname"));
    coder.encodeInt32(mode_, QStringLiteral("mode"));
    coder.encodeString(statusMessage_, QStringLiteral("status"));
    coder.encodeInt32(lastOnlineMode_, QStringLiteral("lastMode"));
    coder.encodeString(lastOnlineStatusMessage_, QStringLiteral("lastStatus"));
    coder.encodeString(resourceName_, QStringLiteral("resourceName"));
    coder.encodeInt32(priority_, QStringLiteral("priority"));
    coder.encodeString(host_, QStringLiteral("host"));
    coder.encodeInt32(port_, QStringLiteral("port"));
    coder.encodeBool(legacySSL_, QStringLiteral("legacySSL"));
    ArchiveValue::Map properties;
    for (auto it = extendedProperties_.cbegin(); it != extendedProperties_.cend(); ++it) {
        if (!isSecretProperty(it.key()))
            properties.insert(it.key(), ArchiveValue(it.value()));
    }
    // The token goes to the keyring like the password; the enciphered property is the fall-back.
    if (extendedProperties_.contains(kFbAccessToken) || facebookToken_.isInKeyringMark()) {
        const QString archivedToken = facebookToken_.textForArchive(
            KeptPassword::facebookTokenAttributes(key()),
            QStringLiteral("Pellune IM Facebook access token of %1").arg(key()), tokenWhat(key()));
        if (facebookToken_.isInKeyringMark())
            coder.encodeBool(true, kFbAccessTokenInKeyring);
        else
            properties.insert(kFbAccessToken, ArchiveValue(encipher(archivedToken)));
    }
    coder.encodeValue(ArchiveValue(std::move(properties)), QStringLiteral("properties"));
    coder.encodeBool(editable_, QStringLiteral("editable"));
}

void UserAccount::decodeFields(KeyedUnarchiver& coder)
{
    // The service and the user name come first because key() is built from both, and restoring the
    // password and the token below needs that key.
    service_ = coder.decodeInt32(QStringLiteral("service"));
    setUsername(coder.decodeString(QStringLiteral("username")));
    // A missing entry reads as no password; one that does not decipher marks the file as damaged
    // and leaves this account without its password.
    const QString passwordKey = QStringLiteral("password");
    const QString archivedPassword =
        coder.containsValueForKey(passwordKey)
            ? decipher(coder, coder.decodeBytes(passwordKey), passwordKey).value_or(QString())
            : QString(QLatin1String(""));
    password_.restore(archivedPassword, coder.decodeBool(QStringLiteral("passwordInKeyring")),
                      KeptPassword::accountAttributes(key()), key());
    nickname_ = coder.decodeString(QStringLiteral("nickname"));
    // Assigned directly and not through updateStatus, so loading an account leaves the last online
    // mode, the editable flag and the group chats alone.
    mode_ = Resource::normalizedMode(coder.decodeInt32(QStringLiteral("mode")));
    statusMessage_ = coder.decodeString(QStringLiteral("status"));
    lastOnlineMode_ = Resource::normalizedMode(coder.decodeInt32(QStringLiteral("lastMode")));
    lastOnlineStatusMessage_ = coder.decodeString(QStringLiteral("lastStatus"));
    resourceName_ = coder.decodeString(QStringLiteral("resourceName"));
    priority_ = coder.decodeInt32(QStringLiteral("priority"));
    host_ = coder.decodeString(QStringLiteral("host"));
    port_ = static_cast<std::uint16_t>(coder.decodeInt32(QStringLiteral("port")));
    legacySSL_ = coder.decodeBool(QStringLiteral("legacySSL"));
    extendedProperties_.clear();
    const ArchiveValue::Map properties = coder.decodeValue(QStringLiteral("properties")).toMap();
    for (auto it = properties.cbegin(); it != properties.cend(); ++it) {
        const ArchiveValue& value = it.value();
        // A token found here as plain text does not stay so: the next encodeWithCoder puts it in
        // the keyring or writes it enciphered.
        if (value.type() == ArchiveValue::Type::String) {
            // Older archives kept every property, credentials included, as plain text.
            extendedProperties_.insert(it.key(), value.toString());
        } else if (value.type() == ArchiveValue::Type::Bytes && isSecretProperty(it.key())) {
            if (std::optional<QString> secret = decipher(coder, value.toBytes(), it.key()))
                extendedProperties_.insert(it.key(), *secret);
        } else if (!value.isNull()) {
            coder.reportProblem(
                QStringLiteral("%1 property %2 is not text").arg(coder.currentClassName(), it.key()));
        }
    }
    const bool tokenInKeyring = coder.decodeBool(kFbAccessTokenInKeyring);
    facebookToken_.restore(extendedProperties_.value(kFbAccessToken), tokenInKeyring,
                           KeptPassword::facebookTokenAttributes(key()), tokenWhat(key()));
    // With the token in the keyring the archive holds no property for it, so the restored text is
    // copied back for callers of extendedProperty(). If no text came back, the property stays as
    // it was read.
    if (tokenInKeyring && !facebookToken_.text().isEmpty())
        extendedProperties_.insert(kFbAccessToken, facebookToken_.text());
    editable_ = coder.decodeBool(QStringLiteral("editable"));
}

std::shared_ptr<UserAccount> UserAccount::initWithCoder(KeyedUnarchiver& coder)
{
    auto account = std::make_shared<UserAccount>();
    account->decodeFields(coder);
    return account;
}
