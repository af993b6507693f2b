/*
 * Presents a room as a peer by putting each question to the room itself, so no answer is kept here
 * that could go stale. Every call locks the weak pointer and holds the room until it returns. Once
 * the room is gone, texts are null, images are default ones and the presence is offline.
 */
#include "model/GroupChatAccount.h"

#include "foundation/Util.h"
#include "model/GroupChat.h"
#include "model/Resource.h"
#include "model/UserAccount.h"

GroupChatAccount::GroupChatAccount(const std::shared_ptr<GroupChat>& groupChat) : groupChat_(groupChat) {}

GroupChatAccount::~GroupChatAccount() = default;

QString GroupChatAccount::room() const
{
    const auto chat = groupChat();
    return chat ? chat->room() : QString();
}

std::shared_ptr<UserAccount> GroupChatAccount::userAccount() const
{
    const auto chat = groupChat();
    return chat ? chat->userAccount() : nullptr;
}

QString GroupChatAccount::statusMessage() const
{
    const auto chat = groupChat();
    if (!chat || !online())
        return QString();
    // The count leaves the user out, hence the one added below: 3 others read as "4 total
    // participants". A user alone in the room gets no text instead of a count of 1.
    const int count = chat->participantsCount();
    if (count == 0)
        return QString();
    // The user counts too.
    return Util::localizedString(QStringLiteral("format.participants"),
                                 QStringLiteral("%d total participants"))
        .replace(QLatin1String("%d"), QString::number(count + 1));
}

std::int32_t GroupChatAccount::mode() const
{
    return online() ? ModeAvailable : ModeOffline;
}

bool GroupChatAccount::online() const
{
    const auto chat = groupChat();
    const auto account = chat ? chat->userAccount() : nullptr;
    // A non-null account implies a non-null room, so the room needs no check of its own here.
    return account && account->online() && chat->isInRoom();
}

Image GroupChatAccount::iconForDisplay(float width, float height)
{
    const auto chat = groupChat();
    return chat ? chat->iconForDisplay(width, height) : Image();
}

Image GroupChatAccount::iconForDisplay()
{
    const auto chat = groupChat();
    return chat ? chat->iconForDisplay() : Image();
}

QString GroupChatAccount::display() const
{
    const auto chat = groupChat();
    return chat ? chat->roomDisplay() : QString();
}

std::int32_t GroupChatAccount::service() const
{
    const auto account = userAccount();
    // Without a room or an account there is still a service to report.
    return account ? account->service() : ServiceZW;
}

QString GroupChatAccount::key() const
{
    const auto chat = groupChat();
    return chat ? chat->roomKey() : QString();
}
