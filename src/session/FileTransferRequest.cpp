/*
 * Keeps the details of one file offer as given and looks up the sender's contact on each request
 * instead of storing it.
 */
#include "session/FileTransferRequest.h"

#include "model/BuddyAccount.h"
#include "model/User.h"
#include "model/UserAccount.h"
#include "session/LogMask.h"

#include <utility>

FileTransferRequest::FileTransferRequest(QString fileName, std::int32_t size,
                                         std::shared_ptr<UserAccount> account, QString buddyUsername,
                                         QString message, QString transferToken)
    : account_(std::move(account)), buddyUsername_(std::move(buddyUsername)),
      transferToken_(std::move(transferToken)), fileName_(std::move(fileName)), message_(std::move(message)),
      size_(size)
{
}

std::shared_ptr<BuddyAccount> FileTransferRequest::buddyAccount() const
{
    // Without an account there is nothing to search in, so this gives null just as a missing
    // sender does.
    if (buddyUsername_.isEmpty() || !account_)
        return nullptr;
    return user().buddyAccountByHandle(buddyUsername_, account_, true);
}

QString FileTransferRequest::description() const
{
    // LogMask knows "tk" as a secret name, so a token shows as the mask, while an empty token
    // stays visibly empty.
    return QStringLiteral("FT request from %1 to %2, fileName=%3, size=%4, token=%5, messsage=%6")
        .arg(buddyUsername_, account_ ? account_->key() : QString(), fileName_)
        .arg(size_)
        .arg(LogMask::value(QStringLiteral("tk"), transferToken_), message_);
}
