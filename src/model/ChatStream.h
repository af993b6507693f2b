#pragma once

#include "model/ChatHeading.h"
#include "model/ChatLogSnapshot.h"
#include "platform/core/Notice.h"
#include "platform/core/NotificationCenter.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>

class FileTransfer;

// Orderings answer like the platform's comparisons: the receiver first, a tie, or the other first.
enum ComparisonResult : int {
    OrderedAscending = -1,
    OrderedSame = 0,
    OrderedDescending = 1,
};

// Posted at once with the stream as object and the message when a message is added.
inline constexpr Notice<std::shared_ptr<InstantMessage>>
    ChatMessagePostedNotification("PelluneChatMessagePosted");
// Posted at once with the stream as object and the page (oldest first; empty when nothing older was
// left) after a page of older messages came in.
inline constexpr Notice<InstantMessageList> ChatMessagesLoadedNotification("PelluneChatMessagesLoaded");

// A chat heading that holds messages: one-to-one chats, rooms, threads and a person's chats
// merged. Only a window of recent messages is in memory; older ones are paged in on demand.
// Main thread only.
class ChatStream : public ChatHeading {
public:
    ~ChatStream() override;

    // Pages in one more page of older messages.
    virtual void loadMessagesBefore() = 0;

    // The orderings of the chat list and the chat windows; a missing other stream comes after.
    ComparisonResult compareCreateTimeEarliestFirst(const ChatStream* other) const;
    ComparisonResult compareByUnreadThenCreateTimeEarliestFirst(const ChatStream* other) const;
    ComparisonResult compareByUnreadThenLastDisplayTimeLatestFirst(const ChatStream* other) const;
    ComparisonResult compareByLatestMessageTime(const ChatStream* other) const;
    ComparisonResult compareDisplayTimeLatestFirst(const ChatStream* other) const;
    ComparisonResult compareByLastMessageTimeLatestFirst(const ChatStream* other) const;
    ComparisonResult compareByUnreadThenTitle(const ChatStream* other) const;

    // Schedules the coalesced unread notice for the next run-loop turn.
    virtual void postUnreadMessageChangeNotification() = 0;
    virtual void setLastDisplayedInAbsoluteTime(double time) = 0;
    virtual double lastDisplayedInAbsoluteTime() const = 0;
    virtual void unloadMessagesOnReceiveMemoryWarning() = 0;
    // The peer's presence and icon notices, for the owner's life.
    virtual void addBuddyStatusChangeObserver(const Owner& owner, NotificationCenter::Handler handler) = 0;
    virtual void addBuddyIconChangeObserver(const Owner& owner, NotificationCenter::Handler handler) = 0;

    // What the e-mailed chat log needs besides the stored messages, taken on the main thread
    // without paging anything in; the log is written elsewhere from it (ChatLogBuilder).
    virtual ChatLogSnapshot chatLogSnapshot() = 0;
    // The log's heading line; main thread.
    virtual QString chatHeadingAsText() = 0;

    bool isEmpty() const { return messageCount() == 0; }
    virtual bool isFullyLoaded() const = 0;
    // The window, after a first page when it is short.
    virtual InstantMessageList messagesWithMinimumLoaded() = 0;
    // The window, after paging in everything.
    virtual InstantMessageList allMessages() = 0;
    // The window as it is.
    virtual InstantMessageList loadedMessages() = 0;
    // Sends a file; the new transfer, also when starting it failed (shown to the user).
    virtual std::shared_ptr<FileTransfer> sendFile(const QString& fileName, const QByteArray& data) = 0;
    // Sends a file from where it lies, never reading it into memory whole.
    virtual std::shared_ptr<FileTransfer> sendFileFromPath(const QString& fileName, const QString& path) = 0;
    // Sends a text; false when the send was refused (shown to the user).
    virtual bool generateMessage(const QString& text) = 0;
    virtual void markRead() = 0;
};
