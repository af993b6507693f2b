/*
 * Identifies a room by own account and room name, and carries the password along without making it
 * part of the identity. Archiving writes the account as its key and lets the kept password decide
 * what text goes into the archive; unarchiving looks the account up again and hands the password
 * back the deciphered text and the keyring flag. Both directions must use the same archive keys
 * and build the room attributes from the same account key and room.
 */
#include "model/GroupChatKey.h"

#include "foundation/CryptoUtil.h"
#include "foundation/StringUtil.h"
#include "model/GroupChat.h"
#include "model/User.h"
#include "model/UserAccount.h"
#include "platform/core/Exception.h"
#include "platform/core/KeyedArchiver.h"
#include "platform/core/KeyedUnarchiver.h"

#include <QHash>

GroupChatKey::GroupChatKey(std::shared_ptr<UserAccount> account, QString room, QString password)
    : userAccount_(std::move(account)), room_(std::move(room)), password_(KeptPassword(std::move(password)))
{
}

GroupChatKey::GroupChatKey(const GroupChat& groupChat)
    : GroupChatKey(groupChat.userAccount(), groupChat.room())
{
}

bool GroupChatKey::isEqual(const GroupChatKey& other) const
{
    // Two keys without an account match each other, but never one that has an account.
    const bool accounts = userAccount_ && other.userAccount_ ? userAccount_->isEqual(*other.userAccount_)
                                                             : !userAccount_ && !other.userAccount_;
    // QString compares null and empty as equal, so the null test is what keeps a missing room
    // apart from an empty one. The password is not compared.
    return accounts && room_.isNull() == other.room_.isNull() && room_ == other.room_;
}

std::size_t GroupChatKey::hash() const
{
    const std::size_t account = userAccount_ ? userAccount_->hash() : 0;
    const std::size_t room = room_.isNull() ? 0 : qHash(room_);
    // Uses just the fields isEqual compares, so equal keys hash alike. Account hash 2 and room
    // hash 5 give 29 * 2 + 5 = 63.
    return std::size_t(29) * account + room;
}

QString GroupChatKey::description() const
{
    return QStringLiteral("%1|%2").arg(userAccount_ ? userAccount_->key() : QString(), room_);
}

QString GroupChatKey::archiveClassName() const
{
    return QString::fromLatin1(kClassName);
}

void GroupChatKey::encodeWithCoder(KeyedArchiver& coder) const
{
    const QString accountKey = userAccount_ ? userAccount_->key() : QString();
    coder.encodeString(accountKey, QStringLiteral("ua"));
    coder.encodeString(room_, QStringLiteral("r"));
    const QString password =
        password_.textForArchive(KeptPassword::roomAttributes(accountKey, room_),
                                 QStringLiteral("Pellune IM password of room %1 (%2)").arg(room_, accountKey),
                                 QStringLiteral("room ") + description());
    // With no text to archive, "p" is left out, and the reader tests for its presence before
    // deciphering.
    if (!password.isEmpty())
        coder.encodeBytes(CryptoUtil::zwEncrypt(password.toUtf8()), QStringLiteral("p"));
    if (password_.isInKeyringMark())
        coder.encodeBool(true, QStringLiteral("pInKeyring"));
}

std::shared_ptr<GroupChatKey> GroupChatKey::initWithCoder(KeyedUnarchiver& coder)
{
    const QString accountKey = coder.decodeString(QStringLiteral("ua"));
    auto key = std::make_shared<GroupChatKey>(
        accountKey.isEmpty() ? nullptr : user().userAccountForArchivedKey(accountKey),
        coder.decodeString(QStringLiteral("r")));
    const QString passwordKey = QStringLiteral("p");
    QString archivedPassword;
    if (coder.containsValueForKey(passwordKey)) {
        // A password that does not decipher leaves the bookmark without it; the reason never
        // holds the secret.
        try {
            const QByteArray plain = CryptoUtil::zwDecrypt(coder.decodeBytes(passwordKey));
            const QString password = stringWithUTF8Data(plain);
            // Empty plain text counts as no password and is not reported as a problem.
            if (plain.isEmpty())
                ;
            else if (password.isNull())
                coder.reportProblem(QStringLiteral("GroupChatKey password is not UTF-8 once deciphered"));
            else
                archivedPassword = password;
        } catch (const PelluneException& e) {
            coder.reportProblem(QStringLiteral("GroupChatKey password not deciphered: %1").arg(e.reason()));
        }
    }
    // Runs also when nothing was deciphered, since the flag is stored apart from the text. The
    // attributes take the account key as archived, so they do not depend on the account being
    // found.
    key->password_.restore(archivedPassword, coder.decodeBool(QStringLiteral("pInKeyring")),
                           KeptPassword::roomAttributes(accountKey, key->room_),
                           QStringLiteral("room %1|%2").arg(accountKey, key->room_));
    return key;
}
