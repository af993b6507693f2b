#pragma once

#include "platform/graphics/Image.h"

#include <QByteArray>
#include <QString>

#include <memory>

class Account;
class BuddyAccount;
class UserAccount;

// A new icon of a contact, or of the own account when there is no contact user name. The icon
// bytes come as Base64 text, or not at all when only the hash is known.
class BuddyIconEvent {
public:
    BuddyIconEvent(QString hash, std::shared_ptr<UserAccount> account, QString contactUsername,
                   QString iconDataBase64);

    const std::shared_ptr<UserAccount>& account() const { return account_; }
    // Null for the own account's icon.
    const QString& contactUsername() const { return buddyUsername_; }
    const QString& hash() const { return hash_; }
    const QString& iconDataBase64() const { return iconDataBase64_; }

    bool isUserAccountEvent() const { return buddyUsername_.isEmpty(); }
    bool isBuddyAccountEvent() const { return !isUserAccountEvent(); }
    bool hasIconData() const { return !iconDataBase64_.isNull(); }
    // Empty without Base64 text (or when it decodes to nothing).
    QByteArray iconData() const;
    // A null image without data, or when the data is no image.
    Image iconImage() const;
    bool isNoIconHash() const;

    // The registry's contact of that name on the account, filed as a placeholder when missing;
    // null for the own account's icon.
    std::shared_ptr<BuddyAccount> contact() const;
    // The contact, else the own account.
    std::shared_ptr<Account> buddyIconOwner() const;

private:
    std::shared_ptr<UserAccount> account_;
    QString buddyUsername_;
    QString hash_;
    QString iconDataBase64_;
};
