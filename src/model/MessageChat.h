#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class UserAccount;

// What a message record needs of the chat stream that holds it: one-to-one chats, group chats
// and threads (Chat and its subclasses) answer it. Records keep only the chat id and look the
// stream up on every use, in the registry's chats by id unless another finder is installed.
class MessageChat {
public:
    virtual ~MessageChat();

    virtual bool isGroupChat() const = 0;
    // The own account the chat belongs to.
    virtual std::shared_ptr<UserAccount> userAccount() const = 0;
    // The contact's user name of a one-to-one chat.
    virtual QString buddyUsername() const = 0;
    // The room (or thread) of a group chat; null for a one-to-one chat.
    virtual QString room() const = 0;

    using Finder = std::function<std::shared_ptr<MessageChat>(std::int32_t chatID)>;
    // Replaces the registry's lookup (tests file chats of their own); null goes back to it.
    static void installFinder(Finder finder);
    // The loaded chat stream of the id, or null.
    static std::shared_ptr<MessageChat> fromChatID(std::int32_t chatID);
};
