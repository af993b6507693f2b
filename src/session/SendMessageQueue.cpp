/*
 * Hands outgoing messages to the send function one at a time, in order, and keeps a list of
 * running file transfers. A change to the queue schedules a check on the run loop, and the check
 * sends the head unless lastSent_ shows that it is already out. The state reported later removes
 * that message or puts it back, which clears lastSent_ and brings the next check. Checks and
 * transfer observers are tied to lifetime_, since both call back into this object.
 */
#include "session/SendMessageQueue.h"

#include "foundation/Log.h"
#include "model/FileTransfer.h"
#include "model/InstantMessage.h"
#include "model/UserAccount.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Tunable.h"

#include <algorithm>
#include <utility>

namespace {

double retryIntervalSeconds = SendMessageQueue::kRetryInterval;
// Exists for the effect of its initialiser; nothing reads the value.
[[maybe_unused]] const bool retryIntervalSecondsTracked = TunableRegistry::track(retryIntervalSeconds);

// The message for a log line: its id, account and state, never its text.
QString describe(const InstantMessage& message)
{
    return QStringLiteral("message %1 of %2, state %3")
        .arg(QString::number(message.messageID()),
             message.userAccount() ? message.userAccount()->key() : QStringLiteral("no account"),
             QString::number(message.outgoingMessageState()));
}

} // namespace

void SendMessageQueue::setRetryInterval(double seconds)
{
    // A value of 0, a negative one and NaN all fail the comparison and give 1 second.
    retryIntervalSeconds = seconds > 0 ? seconds : kRetryInterval;
}

double SendMessageQueue::retryInterval()
{
    return retryIntervalSeconds;
}

SendMessageQueue::SendMessageQueue(SendMessage sendMessage) : sendMessage_(std::move(sendMessage))
{
    queue_.reserve(3);
    inflightTransfers_.reserve(3);
}

SendMessageQueue::~SendMessageQueue()
{
    NotificationCenter::defaultCenter().removeObserver(lifetime_);
}

// ---- messages ----------------------------------------------------------------------------------

void SendMessageQueue::logQueue(const char* what, const InstantMessage& message) const
{
    Log::error([&] {
        return QStringLiteral("%1 Message (size %2), %3")
            .arg(QLatin1String(what), QString::number(queue_.size()), describe(message));
    });
}

void SendMessageQueue::queueMessage(const std::shared_ptr<InstantMessage>& message)
{
    // A message queued twice would be sent twice.
    if (!message || queue_.contains(message))
        return;
    queue_.append(message);
    logQueue("enqueued", *message);
    // A delay of 0 still means a later turn, so the caller finishes before anything is sent.
    checkQueueDelayed(0);
}

void SendMessageQueue::requeueMessage(const std::shared_ptr<InstantMessage>& message)
{
    if (!message)
        return;
    // Removed first, so that the message stands in the queue once. One that was not queued is
    // simply put in front.
    queue_.removeAll(message);
    queue_.prepend(message);
    logQueue("requeued", *message);
    checkQueueDelayed(0);
}

void SendMessageQueue::dequeueMessage(const std::shared_ptr<InstantMessage>& message)
{
    if (!message)
        return;
    // Counts a failure only when the message was really queued, so a second call does not count it
    // again.
    if (queue_.removeAll(message) > 0 && message->outgoingMessageState() == InstantMessage::OutgoingFailed)
        ++sendMessageErrorCount_;
    // A pointer left behind could match a later message allocated at the same address, which would
    // then be skipped as already in flight.
    if (lastSent_ == message.get())
        lastSent_ = nullptr;
    logQueue("dequeued", *message);
    checkQueueDelayed(0);
}

void SendMessageQueue::onMessageStateChanged(const std::shared_ptr<InstantMessage>& message)
{
    // Only a queued message moves the queue: a state told twice, or for a message that left,
    // must not put it back.
    if (!message || !queue_.contains(message))
        return;
    switch (message->outgoingMessageState()) {
    case InstantMessage::OutgoingConfirmed:
    case InstantMessage::OutgoingFailed:
        dequeueMessage(message);
        break;
    case InstantMessage::OutgoingSendError:
        // Cleared before the check runs, because a head equal to lastSent_ is skipped. With A and
        // B queued and A failing, the order stays A, B and A goes out again.
        if (lastSent_ == message.get())
            lastSent_ = nullptr;
        requeueMessage(message);
        break;
    default:
        break;
    }
}

void SendMessageQueue::checkQueue()
{
    if (!checkPending_)
        doCheckQueue();
}

void SendMessageQueue::checkQueueDelayed(double delaySeconds)
{
    // A pending check is neither moved nor doubled: with a retry due in 1 second, a message queued
    // now waits for that retry.
    if (checkPending_)
        return;
    checkPending_ = true;
    RunLoop::performLater(lifetime_, delaySeconds, [this] { doCheckQueue(); });
}

void SendMessageQueue::doCheckQueue()
{
    // Cleared first, so that the retry below can schedule the next check.
    checkPending_ = false;
    if (queue_.isEmpty())
        return;
    const std::shared_ptr<InstantMessage> head = queue_.front();
    // Nothing is scheduled here; the state report for the head brings the next check.
    if (lastSent_ == head.get()) {
        Log::error([&] {
            return QStringLiteral("skipping sending message, state=%1, %2")
                .arg(QString::number(head->outgoingMessageState()), describe(*head));
        });
        return;
    }
    Log::error([&] { return QStringLiteral("sending message, %1").arg(describe(*head)); });
    // The send function has to return the very object it was given, because the in-flight test
    // compares addresses. Returning none keeps the message at the head for another try.
    const std::shared_ptr<InstantMessage> sent = sendMessage_ ? sendMessage_(head) : nullptr;
    if (sent)
        lastSent_ = sent.get();
    else
        checkQueueDelayed(retryInterval());
}

void SendMessageQueue::checkMessageStateForLoadedMessage(const std::shared_ptr<InstantMessage>& message) const
{
    if (!message || !message->isOutgoing() || queue_.contains(message))
        return;
    // Another copy of a queued record, read when its chat loaded.
    if (message->messageID() != 0 &&
        std::any_of(queue_.cbegin(), queue_.cend(),
                    [&](const auto& queued) { return queued->messageID() == message->messageID(); }))
        return;
    const std::int32_t state = message->outgoingMessageState();
    // A message found as sending (1) or send error (101) becomes failed (100), since no call is
    // left that could settle it.
    if (state != InstantMessage::OutgoingConfirmed && state != InstantMessage::OutgoingFailed)
        message->setOutgoingMessageState(InstantMessage::OutgoingFailed);
}

// ---- file transfers ----------------------------------------------------------------------------

void SendMessageQueue::registerFileTransferInFlight(const std::shared_ptr<FileTransfer>& transfer)
{
    // A second registration would also attach a second observer.
    if (!transfer || inflightTransfers_.contains(transfer))
        return;
    Log::error(QStringLiteral("adding transfer..."));
    inflightTransfers_.append(transfer);
    FileTransferStateChangeNotification.observe(
        lifetime_, transfer,
        [this](const Notification& notification) { onFileTransferStateChange(notification); });
}

void SendMessageQueue::onFileTransferStateChange(const Notification& notification)
{
    const std::shared_ptr<FileTransfer> transfer = notification.objectAs<FileTransfer>();
    // Ignores progress of a running transfer and notices for one already taken off the list.
    if (!transfer || !inflightTransfers_.contains(transfer) || transfer->isCurrentlyTransfering())
        return;
    Log::error(QStringLiteral("removing transfer..."));
    removeInflightTransfer(transfer);
}

void SendMessageQueue::removeInflightTransfer(const std::shared_ptr<FileTransfer>& transfer)
{
    if (!transfer)
        return;
    // The count rises only with an actual removal, so a failure seen by both the observer and
    // inFlightFileTransferCount() counts once.
    if (inflightTransfers_.removeAll(transfer) > 0 && transfer->state() == FileTransfer::StateFailed)
        ++fileTransferErrorCount_;
    FileTransferStateChangeNotification.removeObservers(lifetime_, transfer);
}

int SendMessageQueue::inFlightFileTransferCount()
{
    // Iterates over a copy, because removeInflightTransfer() changes the list itself.
    const QList<std::shared_ptr<FileTransfer>> listed = inflightTransfers_;
    for (const auto& transfer : listed) {
        if (!transfer->isCurrentlyTransfering()) {
            Log::error(QStringLiteral("removing transfer..."));
            removeInflightTransfer(transfer);
        }
    }
    return static_cast<int>(inflightTransfers_.size());
}
