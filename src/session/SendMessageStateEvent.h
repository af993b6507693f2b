#pragma once

#include <cstdint>
#include <memory>
#include <utility>

class InstantMessage;
class ZWError;

// An outgoing message reached a new delivery state (0 new, 1 sending, 2 confirmed, 100 failed,
// 101 send error waiting for another attempt).
class SendMessageStateEvent {
public:
    SendMessageStateEvent(std::shared_ptr<InstantMessage> message, std::int32_t state);

    const std::shared_ptr<InstantMessage>& message() const { return message_; }
    std::int32_t state() const { return state_; }
    // The failure behind state 100, when there was one.
    const std::shared_ptr<ZWError>& exception() const { return exception_; }
    void setException(std::shared_ptr<ZWError> exception) { exception_ = std::move(exception); }

private:
    std::shared_ptr<InstantMessage> message_;
    std::int32_t state_;
    std::shared_ptr<ZWError> exception_;
};
