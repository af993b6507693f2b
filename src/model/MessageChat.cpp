/*
 * Finds chat streams by id, through the installed finder when there is one, else among the user's
 * chats.
 */
#include "model/MessageChat.h"

#include "model/Chat.h"
#include "model/User.h"

namespace {
MessageChat::Finder& installed()
{
    // Built at first use, so no static initialization order matters.
    static MessageChat::Finder finder;
    return finder;
}
} // namespace

MessageChat::~MessageChat() = default;

void MessageChat::installFinder(Finder finder)
{
    installed() = std::move(finder);
}

std::shared_ptr<MessageChat> MessageChat::fromChatID(std::int32_t chatID)
{
    const Finder& finder = installed();
    if (finder)
        return finder(chatID);
    return user().chatFromChatID(chatID);
}
