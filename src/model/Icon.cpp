/*
 * Keeps icons as a hash with image bytes, turns the bytes into pictures on demand, and reads and
 * writes icons as archive files. The load, store and delete methods get their path from
 * iconFilePath(), so an icon is found again only while service, usernames and suffix stay the
 * same. Loading runs through load() and initWithCoder(), storing through storeAt() and
 * encodeWithCoder(). The no-icon hash is a special value that selects a bundled picture instead of
 * the bytes.
 */
#include "model/Icon.h"

#include "foundation/DataCodecs.h"
#include "foundation/Log.h"
#include "foundation/Util.h"
#include "model/BuddyAccount.h"
#include "model/ImageFit.h"
#include "model/UserAccount.h"
#include "platform/core/KeyedArchiver.h"
#include "platform/core/KeyedUnarchiver.h"
#include "platform/graphics/Graphics.h"

#include <QFile>

namespace {

const QString kNoIconPicture = QStringLiteral("no_icon_dark.png");

// Every character matched here is below 0x80, so two hex digits are enough to escape it. The
// percent sign must be included, or a literal "%2F" in a name would look the same as an escaped
// slash.
bool needsEscape(QChar c)
{
    return c.unicode() < 0x20 || c.unicode() == 0x7F || c == QLatin1Char('/') || c == QLatin1Char('\\') ||
           c == QLatin1Char('%');
}

QString docFile(const QString& name)
{
    return Util::docPath() + QLatin1Char('/') + name;
}

} // namespace

Icon::Icon()
{
    // Both constructors report to the counter because the destructor reports for either kind.
    InstanceCount::created(kClassName);
}

Icon::Icon(const QString& hash, const QByteArray& imageData) : hash_(hash), imageData_(imageData)
{
    InstanceCount::created(kClassName);
}

Icon::~Icon()
{
    InstanceCount::destroyed(kClassName);
}

Image Icon::image() const
{
    if (isNoIconHash(hash_))
        return Image::named(kNoIconPicture);
    // The flag, not the picture, records that decoding was tried, so bytes that give a null image
    // are not decoded again on each call. The cache is mutable and filled without a lock.
    if (!imageMade_) {
        image_ = Image::fromData(imageData_);
        imageMade_ = true;
    }
    return image_;
}

Image Icon::image(const QSizeF& size) const
{
    if (isNoIconHash(hash_))
        return imageScaledKeepingAspectRatioForSize(Image::named(kNoIconPicture), size);
    // When the full picture has already been made, scaling it avoids decoding the bytes again.
    // Otherwise the bytes are decoded straight at the wanted size, and imageMade_ stays false.
    if (imageMade_)
        return imageScaledKeepingAspectRatioForSize(image_, size);
    return Image::fromData(imageData_, size, Graphics::screenScale());
}

bool Icon::isNoIcon() const
{
    // Broader than isNoIconHash(): a null hash or null bytes also count, so a default-constructed
    // icon is a no-icon. Bytes that are empty but not null do not count by themselves.
    return hash_.isNull() || imageData_.isNull() || isNoIconHash(hash_);
}

QString Icon::fileNamePart(const QString& text)
{
    // Most names need no change and are returned as they are, without building a second string.
    if (std::none_of(text.cbegin(), text.cend(), needsEscape))
        return text;
    QString escaped;
    escaped.reserve(text.size() + 8);
    for (const QChar c : text) {
        // A slash (0x2F) becomes "%2F" and a line feed (0x0A) becomes "%0A", the zero fill keeping
        // two digits. Upper case keeps the spelling uniform, so the same text gives the same file
        // name.
        if (needsEscape(c))
            escaped +=
                QLatin1Char('%') + QStringLiteral("%1").arg(c.unicode(), 2, 16, QLatin1Char('0')).toUpper();
        else
            escaped += c;
    }
    return escaped;
}

QString Icon::iconFilePath(const UserAccount& account, const QString& buddyUsername, const QString& suffix)
{
    QString name = QStringLiteral("icon.") + StringFromService(account.service());
    // Empty parts are left out together with their dot. Account "a/b" with no contact and suffix
    // "3" gives "icon.<service>.a%2Fb.3".
    for (const QString& part : {account.username(), buddyUsername, suffix}) {
        if (!part.isEmpty())
            name += QLatin1Char('.') + fileNamePart(part);
    }
    return docFile(name);
}

std::shared_ptr<Icon> Icon::load(const QString& path)
{
    // A file that yields no root object gives a null icon; callers decide whether that becomes a
    // new empty icon or stays null.
    const std::optional<ArchiveValue> root = KeyedUnarchiver::unarchiveObjectWithFile(path);
    return root ? root->toObject<Icon>() : nullptr;
}

bool Icon::storeAt(const QString& path) const
{
    // The archiver takes shared objects; this one only lends itself for the write.
    const std::shared_ptr<Icon> self(std::shared_ptr<Icon>(), const_cast<Icon*>(this));
    // The aliasing constructor with an empty owner makes a pointer that owns nothing, so dropping
    // it does not delete this icon. It is valid only during this call. The const_cast is needed
    // for the pointer type; encodeWithCoder() itself is const.
    return KeyedArchiver::archiveRootObject(ArchiveValue(self), path);
}

std::shared_ptr<Icon> Icon::iconForUserAccount(const UserAccount& account)
{
    std::shared_ptr<Icon> icon = load(iconFilePath(account, QString(), QString()));
    if (icon == nullptr)
        return std::make_shared<Icon>();
    Log::debug([&] { return QStringLiteral("loaded user icon for %1").arg(account.key()); });
    return icon;
}

std::shared_ptr<Icon> Icon::iconForUserAccount(const UserAccount& account, const QString& suffix)
{
    // Unlike the overload without a suffix, this one passes null on, which IconHistory::icons()
    // relies on to notice entries whose file is gone.
    std::shared_ptr<Icon> icon = load(iconFilePath(account, QString(), suffix));
    if (icon != nullptr)
        Log::debug(
            [&] { return QStringLiteral("loaded user icon for %1, suffix %2").arg(account.key(), suffix); });
    return icon;
}

std::shared_ptr<Icon> Icon::iconForBuddyAccount(const BuddyAccount& contact)
{
    // The local shared pointer keeps the account alive while the path is built from it. A contact
    // without an account has no file name, so it gets a new empty icon.
    const auto account = contact.userAccount();
    if (account == nullptr)
        return std::make_shared<Icon>();
    std::shared_ptr<Icon> icon = load(iconFilePath(*account, contact.username(), QString()));
    if (icon == nullptr)
        return std::make_shared<Icon>();
    Log::debug([&] { return QStringLiteral("loaded buddy icon for %1").arg(contact.key()); });
    return icon;
}

bool Icon::storeForUserAccount(const UserAccount& account) const
{
    const QString path = iconFilePath(account, QString(), QString());
    const bool saved = storeAt(path);
    // The guard keeps the description and message from being built when debug logging is off.
    if (saved && Log::isDebugEnabled())
        Log::debug(QStringLiteral("saved buddy icon file for %1 to %2").arg(account.description(), path));
    else if (!saved)
        Log::error([&] {
            return QStringLiteral("unable to save buddy icon file for %1 to %2")
                .arg(account.description(), path);
        });
    return saved;
}

bool Icon::storeForUserAccount(const UserAccount& account, const QString& suffix) const
{
    const QString path = iconFilePath(account, QString(), suffix);
    const bool saved = storeAt(path);
    if (saved && Log::isDebugEnabled())
        Log::debug(QStringLiteral("saved buddy icon file for %1, suffix %2 to %3")
                       .arg(account.description(), suffix, path));
    else if (!saved)
        Log::error([&] {
            return QStringLiteral("unable to save buddy icon file for %1, suffix %2 to %3")
                .arg(account.description(), suffix, path);
        });
    return saved;
}

bool Icon::storeForBuddyAccount(const BuddyAccount& contact) const
{
    const auto account = contact.userAccount();
    if (account == nullptr)
        return false;
    const QString path = iconFilePath(*account, contact.username(), QString());
    // With the file removed, iconForBuddyAccount() later returns a new empty icon, whose hash is
    // null rather than the no-icon hash.
    const bool saved = isNoIcon() ? QFile::remove(path) : storeAt(path);
    if (saved && Log::isDebugEnabled())
        Log::debug(QStringLiteral("saved buddy icon file for %1 to %2").arg(contact.description(), path));
    else if (!saved)
        Log::error([&] {
            return QStringLiteral("unable to save buddy icon file for %1 to %2")
                .arg(contact.description(), path);
        });
    return saved;
}

void Icon::deleteForUserAccount(const UserAccount& account, const QString& suffix)
{
    // The result is ignored, so a file that is already gone is not reported.
    QFile::remove(iconFilePath(account, QString(), suffix));
}

QString Icon::noIconHash()
{
    static const QString hash = DataCodecs::base64EncodedString(QByteArray("\x02\x01\xD2\x04\x72", 5));
    return hash;
}

bool Icon::isNoIconHash(const QString& hash)
{
    // The null test must come first, because QString's isEmpty() is also true for a null string
    // and would turn "absent" into "no icon".
    return !hash.isNull() && (hash.isEmpty() || hash == noIconHash());
}

std::shared_ptr<Icon> Icon::noIconIcon()
{
    // Kept for the whole run, past the end of main.
    static const auto* icon = new std::shared_ptr<Icon>(std::make_shared<Icon>(noIconHash(), QByteArray()));
    return *icon;
}

Image Icon::noIconImageMedium()
{
    // Scaled once, on the first call, and never destroyed, so no destructor for it runs at exit;
    // callers get a copy.
    static const auto* image =
        new Image(imageScaledKeepingAspectRatioForSize(Image::named(kNoIconPicture), iconSizeMedium()));
    return *image;
}

QString Icon::archiveClassName() const
{
    return QString::fromLatin1(kClassName);
}

void Icon::encodeWithCoder(KeyedArchiver& coder) const
{
    coder.encodeString(hash_, QStringLiteral("hash"));
    coder.encodeBytes(imageData_, QStringLiteral("data"));
}

std::shared_ptr<Icon> Icon::initWithCoder(KeyedUnarchiver& coder)
{
    // Only the hash and bytes are restored; the picture is made when image() first asks for it.
    return std::make_shared<Icon>(coder.decodeString(QStringLiteral("hash")),
                                  coder.decodeBytes(QStringLiteral("data")));
}
