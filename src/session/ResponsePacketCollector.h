#pragma once

#include "session/PacketCollector.h"
#include "session/ZWError.h"

#include <exception>
#include <functional>
#include <memory>

class PacketResponseHandler;
class Timer;

// Holds a call's response handler under its request id until the answer, a failure or the
// time-out ends the call, and hands the handler exactly one of them. A running time-out keeps the
// collector alive, so a collector that its socket dropped still times out and reports. HTTP calls
// use one with request id 0, no owner and no timer.
class ResponsePacketCollector : public PacketCollector,
                                public std::enable_shared_from_this<ResponsePacketCollector> {
public:
    static std::shared_ptr<ResponsePacketCollector> create(std::int32_t requestId,
                                                           std::shared_ptr<PacketResponseHandler> callback,
                                                           std::weak_ptr<PacketCollectorOwner> owner = {});
    ~ResponsePacketCollector() override;

    // (Re)starts the one-shot time-out with the handler's timeoutSecs(). Raises
    // "NSInternalInconsistencyException" without a handler.
    void startTimeoutTimer();

    bool tryToConsumePacket(const std::shared_ptr<Packet>& packet) override;
    // Ends the call with the answer: timer stopped, handler told, removed from the owner.
    // Whatever the handler raises passes on after the removal.
    void consumeResponse(const std::shared_ptr<Packet>& packet);
    // Ends the call with the failure: timer stopped, handler told, removed from the owner.
    void errorOccurred(const std::shared_ptr<ZWError>& error);
    void errorOccurred(const ZWError::PlatformError& error);
    void errorOccurred(const std::exception& exception);
    void errorOccurred(const std::exception_ptr& failure);

    // True once the call has ended; later answers and failures are ignored.
    bool isFinished() const { return finished_; }
    const std::shared_ptr<Packet>& responsePacket() const { return responsePacket_; }
    const std::shared_ptr<ZWError>& responseError() const { return error_; }
    const std::shared_ptr<PacketResponseHandler>& callback() const { return callback_; }
    std::int32_t requestId() const override { return requestId_; }
    void setOwner(std::weak_ptr<PacketCollectorOwner> owner) override { owner_ = std::move(owner); }
    void ownerReleased() { owner_.reset(); }

private:
    ResponsePacketCollector(std::int32_t requestId, std::shared_ptr<PacketResponseHandler> callback,
                            std::weak_ptr<PacketCollectorOwner> owner);

    void timedOut();
    void stopTimer();
    bool begin(const char* what);
    void notifyThenRemove(const std::function<void()>& notify);
    void removeFromOwner();

    std::int32_t requestId_;
    std::shared_ptr<Packet> responsePacket_;
    std::shared_ptr<PacketResponseHandler> callback_;
    std::weak_ptr<PacketCollectorOwner> owner_;
    std::shared_ptr<Timer> timeoutTimer_;
    std::shared_ptr<ZWError> error_;
    bool finished_ = false;
};
