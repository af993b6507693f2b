#pragma once

#include "model/InstantMessage.h"
#include "platform/core/Notice.h"
#include "platform/graphics/Image.h"

#include <QString>

#include <cstdint>
#include <memory>

class Account;

// Posted on the next run-loop turn, once per stream and turn, after its unread count may have
// changed.
inline constexpr Notice<> ChatUnreadChangeNotification("PelluneChatUnreadChange");

// What a row of the chat list shows of a chat, room, thread, person's chats or invitation.
// Times are seconds since 2001-01-01.
class ChatHeading {
public:
    virtual ~ChatHeading();

    virtual double createTimeInAbsoluteTime() const = 0;
    virtual double lastMessageLocalTimeInAbsoluteTime() const = 0;
    // Whose icon the row shows.
    virtual std::shared_ptr<Account> buddyIconOwner() = 0;
    // Who is on the other side.
    virtual std::shared_ptr<Account> peerAccount() = 0;
    virtual bool isInvite() const = 0;
    virtual bool isThread() const = 0;
    virtual bool isMetaChat() const = 0;
    virtual bool isGroupChat() const = 0;
    virtual bool isP2PChat() const = 0;
    virtual InstantMessageList unreadMessages() = 0;
    // At most `limit` of the newest unread messages, oldest first, for a preview: from the
    // messages in memory when they hold them, else one narrow read of the store. Nothing is
    // paged in or kept; none when nothing is unread or nothing could be read.
    virtual InstantMessageList newestUnreadMessages(int limit) = 0;
    // The newest unread message, or none.
    std::shared_ptr<InstantMessage> lastUnreadMessage();
    virtual std::int32_t unreadMessageCount() const = 0;
    virtual std::int32_t messageCount() const = 0;
    virtual Image iconForDisplay(float width, float height) = 0;
    virtual Image iconForDisplay() = 0;
    virtual std::int32_t service() const = 0;
    virtual Image modeImage() = 0;
    // A room's shown name; null for a one-to-one chat.
    virtual QString roomDisplay() const = 0;
    // The contact, room, thread, person or invitation key the stream is filed under.
    virtual QString chatKey() const = 0;
    virtual QString title() const = 0;
};
