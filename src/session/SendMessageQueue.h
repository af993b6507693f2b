#pragma once

#include "platform/core/Lifetime.h"
#include "session/FileTransferRegistry.h"

#include <QList>

#include <cstdint>
#include <functional>
#include <memory>

class FileTransfer;
class InstantMessage;
class Notification;

// The user's outgoing messages, oldest first, with exactly one "sendmessage" call in flight: the
// head's. A message leaves the queue when its outgoing state becomes confirmed or failed and goes
// back to the head when it becomes a send error; while the head cannot be tried at all it is
// tried again every second. The session, which alone sets a sent message's state, tells the
// queue of each new state (onMessageStateChanged).
//
// It also lists the file transfers in flight, so that the application can tell whether anything
// is still being sent before it goes to the background. Main thread only.
class SendMessageQueue : public FileTransferRegistry {
public:
    // Sends one message: answers it when its call went out (or failed for good), none when it
    // could not be tried now.
    using SendMessage =
        std::function<std::shared_ptr<InstantMessage>(const std::shared_ptr<InstantMessage>&)>;

    static constexpr double kRetryInterval = 1.0;
    // How long the head waits before it is tried again when it could not be tried; process-wide,
    // so that tests can shorten it. A value not above 0 restores kRetryInterval.
    static void setRetryInterval(double seconds);
    static double retryInterval();

    explicit SendMessageQueue(SendMessage sendMessage);
    ~SendMessageQueue() override;
    SendMessageQueue(const SendMessageQueue&) = delete;
    SendMessageQueue& operator=(const SendMessageQueue&) = delete;

    // Appends the message (once) and looks for work on the next run-loop turn.
    void queueMessage(const std::shared_ptr<InstantMessage>& message);
    // Puts the message at the head, to be sent again before anything queued after it.
    void requeueMessage(const std::shared_ptr<InstantMessage>& message);
    void dequeueMessage(const std::shared_ptr<InstantMessage>& message);
    // The message took a new outgoing state: confirmed and failed leave the queue, a send error
    // goes back to the head, any other state changes nothing.
    void onMessageStateChanged(const std::shared_ptr<InstantMessage>& message);

    // Sends the head now unless a check is already scheduled or the head is in flight.
    void checkQueue();
    void checkQueueDelayed(double delaySeconds);
    void doCheckQueue();

    // Queued messages, the one in flight included.
    int pendingMessagesCount() const { return static_cast<int>(queue_.size()); }
    const QList<std::shared_ptr<InstantMessage>>& queuedMessages() const { return queue_; }
    // The message whose call is in flight, or none.
    const InstantMessage* lastSent() const { return lastSent_; }
    // An outgoing message loaded from the store that is neither confirmed nor failed, and not
    // queued, failed when the application last stopped: it is marked failed.
    void checkMessageStateForLoadedMessage(const std::shared_ptr<InstantMessage>& message) const;

    void registerFileTransferInFlight(const std::shared_ptr<FileTransfer>& transfer) override;
    void onFileTransferStateChange(const Notification& notification);
    void removeInflightTransfer(const std::shared_ptr<FileTransfer>& transfer);
    // Drops the transfers that are no longer running first.
    int inFlightFileTransferCount();

    // Messages that left the queue failed, and transfers that left the list failed, since the
    // queue was made.
    int sendMessageErrorCount() const { return sendMessageErrorCount_; }
    int fileTransferErrorCount() const { return fileTransferErrorCount_; }

private:
    void logQueue(const char* what, const InstantMessage& message) const;

    QList<std::shared_ptr<InstantMessage>> queue_;
    QList<std::shared_ptr<FileTransfer>> inflightTransfers_;
    // Identity only: cleared when that message is requeued or leaves the queue.
    const InstantMessage* lastSent_ = nullptr;
    SendMessage sendMessage_;
    bool checkPending_ = false;
    int sendMessageErrorCount_ = 0;
    int fileTransferErrorCount_ = 0;
    // The transfers' observers and the scheduled check.
    Lifetime lifetime_;
};
