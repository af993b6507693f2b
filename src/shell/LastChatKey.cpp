/*
 * Builds the list that identifies a chat in the archive, with the unsent text at its end. The
 * result is empty for a chat that cannot be identified; otherwise it has two elements, or three
 * when there is input text.
 */
#include "shell/LastChatKey.h"

#include "foundation/StringUtil.h"
#include "model/BuddyAccount.h"
#include "model/Chat.h"
#include "model/GroupChat.h"
#include "model/MetaChat.h"
#include "model/UserAccount.h"

QStringList LastChatKey::forStream(ChatStream& stream, const QString& inputText)
{
    QStringList array;
    if (stream.isThread() || stream.isInvite())
        return array;
    if (auto* room = dynamic_cast<GroupChat*>(&stream)) {
        const std::shared_ptr<UserAccount> account = room->userAccount();
        // Without its account a room has no key, so nothing is answered rather than a partial
        // entry.
        if (!account)
            return array;
        array << account->key() + QLatin1Char('|') + lowercaseStringNoSpace(account->username())
              << room->room();
    } else if (auto* merged = dynamic_cast<MetaChat*>(&stream)) {
        const std::shared_ptr<BuddyAccount> contact = merged->currentPeerBuddyAccount();
        if (!contact)
            return array;
        // The second place is filled for chats without a room too, so the input text is at index 2
        // for every kind of chat.
        array << contact->key() << QString(QLatin1String(""));
    } else if (auto* chat = dynamic_cast<Chat*>(&stream)) {
        if (chat->buddyAccountKey().isEmpty())
            return array;
        array << chat->buddyAccountKey() << QString(QLatin1String(""));
    } else {
        return array;
    }
    if (!inputText.isEmpty())
        array << inputText;
    return array;
}

QStringList LastChatKey::forSaving(const QStringList& array)
{
    return array.size() < 2 ? QStringList() : array;
}
