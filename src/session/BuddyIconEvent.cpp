/*
 * Decodes the stored Base64 text to bytes, and those to an image, afresh on each call, and tells
 * whose icon it is by whether the contact name is empty.
 */
#include "session/BuddyIconEvent.h"

#include "foundation/DataCodecs.h"
#include "model/BuddyAccount.h"
#include "model/Icon.h"
#include "model/User.h"
#include "model/UserAccount.h"

#include <utility>

BuddyIconEvent::BuddyIconEvent(QString hash, std::shared_ptr<UserAccount> account, QString contactUsername,
                               QString iconDataBase64)
    : account_(std::move(account)), buddyUsername_(std::move(contactUsername)), hash_(std::move(hash)),
      iconDataBase64_(std::move(iconDataBase64))
{
}

QByteArray BuddyIconEvent::iconData() const
{
    // Null text means only the hash is known; text that is empty but not null passes this test and
    // goes to the decoder.
    if (!hasIconData())
        return QByteArray();
    return DataCodecs::dataWithBase64EncodedString(iconDataBase64_);
}

Image BuddyIconEvent::iconImage() const
{
    const QByteArray data = iconData();
    if (data.isEmpty())
        return Image();
    return Image::fromData(data);
}

bool BuddyIconEvent::isNoIconHash() const
{
    return Icon::isNoIconHash(hash_);
}

std::shared_ptr<BuddyAccount> BuddyIconEvent::contact() const
{
    // Stops an empty name from reaching the lookup, which files a placeholder for a contact it
    // can't find.
    if (isUserAccountEvent() || !account_)
        return nullptr;
    return user().buddyAccountByHandle(buddyUsername_, account_, true);
}

std::shared_ptr<Account> BuddyIconEvent::buddyIconOwner() const
{
    if (isBuddyAccountEvent())
        return contact();
    return account_;
}
