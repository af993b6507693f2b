#pragma once

#include <QString>

#include <cstdint>
#include <memory>

class BuddyAccount;
class UserAccount;

// A file that a contact offers to an own account; the token names the transfer in the calls
// that accept or decline it.
class FileTransferRequest {
public:
    FileTransferRequest(QString fileName, std::int32_t size, std::shared_ptr<UserAccount> account,
                        QString buddyUsername, QString message, QString transferToken);

    const std::shared_ptr<UserAccount>& account() const { return account_; }
    const QString& buddyUsername() const { return buddyUsername_; }
    const QString& transferToken() const { return transferToken_; }
    const QString& fileName() const { return fileName_; }
    // Null when the offer came without text.
    const QString& message() const { return message_; }
    std::int32_t size() const { return size_; }

    // The registry's contact of the sender on the account, filed as a placeholder when missing;
    // null without a sender.
    std::shared_ptr<BuddyAccount> buddyAccount() const;

    // For the log; the token shows masked.
    QString description() const;

private:
    std::shared_ptr<UserAccount> account_;
    QString buddyUsername_;
    QString transferToken_;
    QString fileName_;
    QString message_;
    std::int32_t size_;
};
