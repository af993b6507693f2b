#pragma once

#include "model/InstalledPort.h"
#include "model/InstantMessage.h"

#include <QList>
#include <QSet>
#include <QString>

#include <cstdint>
#include <memory>

class Chat;
class Thread;

// One step of a room's stored history, as names and times only.
struct RoomTimelineStep {
    // An event (type letter and stored name list), else an incoming message (sender's name).
    bool isEvent = false;
    QString typeLetter;
    QString names;
    // Seconds since 1970, whole.
    qint64 localTime = 0;
    std::int32_t id = 0;
};

// What chat streams need of the store besides the record port: paged history and threads by
// their key. The store installs it with its record port; without one there is no history.
class ChatStorePort : public InstalledPort<ChatStorePort> {
public:
    // With this id and this limit a page is the whole history.
    static constexpr std::int32_t kAll = 2147483647;

    virtual ~ChatStorePort();

    // At most `limit` messages of the chat with ids below `beforeMessageID`, the newest of them,
    // in ascending id order; no limit when it is 0 or less.
    virtual InstantMessageList messagesFromChat(std::int32_t chatID, std::int32_t beforeMessageID,
                                                std::int32_t limit) = 0;
    // The same over several chats together; chats without an id are left out.
    virtual InstantMessageList messagesFromChatArray(const QList<std::shared_ptr<Chat>>& chats,
                                                     std::int32_t beforeMessageID, std::int32_t limit) = 0;
    // The outgoing messages (files aside) whose send was neither confirmed nor failed when the
    // client last stopped, oldest first, as stored: the send queue does not settle them.
    virtual InstantMessageList unsettledOutgoingMessages() = 0;
    // The file transfers stored as still running (connecting, transferring, an outgoing one
    // requested), oldest first: at start, those the last stop cut short. They load as failed.
    virtual InstantMessageList interruptedTransfers() = 0;
    // Every saved file a stored transfer names ("ft_docs/<name>").
    virtual QSet<QString> savedTransferPaths() = 0;
    // A room's stored events and the senders of its incoming messages, by local time (an event
    // before a message of the same second). Senders may be left out where they cannot change
    // who is in the room: after the first message of a sender, until the next event.
    virtual QList<RoomTimelineStep> roomTimeline(std::int32_t chatID) = 0;
    // The stored thread of that key, open or closed, when exactly one row has it.
    virtual std::shared_ptr<Thread> selectThreadByThreadKey(const QString& threadKey) = 0;
};
