/*
 * Pairs a message with its new state, leaving the exception null.
 */
#include "session/SendMessageStateEvent.h"

#include <utility>

SendMessageStateEvent::SendMessageStateEvent(std::shared_ptr<InstantMessage> message, std::int32_t state)
    : message_(std::move(message)), state_(state)
{
}
