/*
 * Waits for the outcome of one request and reports it once to a callback: the matching packet, an
 * error or a timeout. Whichever comes first passes begin(), which marks the collector finished and
 * stops the timer; later ones are dropped. notifyThenRemove then tells the callback and takes the
 * collector off its owner. Collectors must live in a shared_ptr, since the timer and the removal
 * both use shared_from_this.
 */
#include "session/ResponsePacketCollector.h"

#include "foundation/Log.h"
#include "platform/core/Exception.h"
#include "platform/core/Timer.h"
#include "session/Packet.h"
#include "session/PacketResponseHandler.h"

#include <utility>

ResponsePacketCollector::ResponsePacketCollector(std::int32_t requestId,
                                                 std::shared_ptr<PacketResponseHandler> callback,
                                                 std::weak_ptr<PacketCollectorOwner> owner)
    : requestId_(requestId), callback_(std::move(callback)), owner_(std::move(owner))
{
}

std::shared_ptr<ResponsePacketCollector>
ResponsePacketCollector::create(std::int32_t requestId, std::shared_ptr<PacketResponseHandler> callback,
                                std::weak_ptr<PacketCollectorOwner> owner)
{
    return std::shared_ptr<ResponsePacketCollector>(
        new ResponsePacketCollector(requestId, std::move(callback), std::move(owner)));
}

ResponsePacketCollector::~ResponsePacketCollector()
{
    stopTimer();
}

void ResponsePacketCollector::startTimeoutTimer()
{
    // The timeout length comes from the callback, so there is no timer without one. The notifying
    // methods, in contrast, accept a null callback and just remove the collector.
    if (!callback_)
        throw PelluneException(QStringLiteral("NSInternalInconsistencyException"),
                               QStringLiteral("startTimeoutTimer called when callback is not set"));
    // Calling this again restarts the wait: the earlier timer is dropped first, so at most one is
    // pending.
    stopTimer();
    if (finished_)
        return;
    // The timer's callback holds the collector until it fires or is stopped.
    timeoutTimer_ = Timer::schedule(callback_->timeoutSecs(), false, Owner(),
                                    [self = shared_from_this()](Timer&) { self->timedOut(); });
}

void ResponsePacketCollector::stopTimer()
{
    if (timeoutTimer_) {
        timeoutTimer_->invalidate();
        timeoutTimer_.reset();
    }
}

// Claims the single outcome; a caller that gets false must do nothing more. The flag is set before
// the callback runs, so an error raised from inside the callback is ignored and not reported as a
// second outcome. The argument only names the event in the log.
bool ResponsePacketCollector::begin(const char* what)
{
    if (finished_) {
        Log::debug([&] {
            return QStringLiteral("collector already finished, ignoring %1, requestId=%2")
                .arg(QLatin1String(what))
                .arg(requestId_);
        });
        return false;
    }
    finished_ = true;
    stopTimer();
    return true;
}

bool ResponsePacketCollector::tryToConsumePacket(const std::shared_ptr<Packet>& packet)
{
    // False means the packet was not taken: a collector for request 7 leaves an answer to request
    // 8 alone, and a finished one takes nothing.
    if (finished_ || !packet || packet->requestId() != requestId_)
        return false;
    consumeResponse(packet);
    return true;
}

// Does not compare request ids, unlike tryToConsumePacket; the caller must already know that the
// packet answers this request.
void ResponsePacketCollector::consumeResponse(const std::shared_ptr<Packet>& packet)
{
    if (!begin("answer"))
        return;
    responsePacket_ = packet;
    notifyThenRemove([&] {
        if (callback_)
            callback_->packetResponseReceived(packet);
    });
}

// The other overloads convert their argument to a ZWError and end here, so every kind of failure
// passes the same once-only check.
void ResponsePacketCollector::errorOccurred(const std::shared_ptr<ZWError>& error)
{
    if (!begin("error"))
        return;
    responsePacket_.reset();
    error_ = ZWError::errorWithException(error);
    notifyThenRemove([&] {
        if (callback_)
            callback_->errorOccurred(error_);
    });
}

void ResponsePacketCollector::errorOccurred(const ZWError::PlatformError& error)
{
    errorOccurred(ZWError::errorWithNSError(error));
}

void ResponsePacketCollector::errorOccurred(const std::exception& exception)
{
    errorOccurred(ZWError::errorWithException(exception));
}

void ResponsePacketCollector::errorOccurred(const std::exception_ptr& failure)
{
    errorOccurred(ZWError::errorWithException(failure));
}

void ResponsePacketCollector::timedOut()
{
    // This timer has just fired, so its handle is only dropped; the stopTimer call inside begin()
    // then finds nothing to invalidate.
    timeoutTimer_.reset();
    if (finished_)
        return;
    errorOccurred(ZWError::errorWithType(QString::fromLatin1(ZWError::kTimeOutException),
                                         QStringLiteral("call timed out, requestId=%1").arg(requestId_)));
}

void ResponsePacketCollector::notifyThenRemove(const std::function<void()>& notify)
{
    // Declared before removeOnExit and therefore destroyed after it, so the collector still exists
    // while it is being removed.
    auto self = shared_from_this(); // the owner may hold the last reference
    // A destructor does the removal so that it also happens when the callback throws. For the same
    // reason removeFromOwner must not let an exception out: leaving a destructor that way ends the
    // program.
    struct RemoveOnExit {
        ResponsePacketCollector* collector;
        ~RemoveOnExit() { collector->removeFromOwner(); }
    } removeOnExit{this};
    notify();
}

void ResponsePacketCollector::removeFromOwner()
{
    // The owner is held weakly, so a collector does not keep it alive; the lock holds it for the
    // length of the removal.
    if (auto owner = owner_.lock()) {
        owner->removePacketCollector(shared_from_this());
        return;
    }
    Log::info(QStringLiteral("packet collector not owned, assuming this is called from HTTP and will be "
                             "released by the timer!!"));
}
