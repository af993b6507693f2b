#pragma once

#include "model/InstalledPort.h"

#include <memory>

class InstantMessage;

// The session's send queue, as chats and the message store use it. The session implements it
// and installs itself at start-up.
class OutgoingMessagePort : public InstalledPort<OutgoingMessagePort> {
public:
    virtual ~OutgoingMessagePort();

    // Raises a PelluneException when the message cannot be sent now (its account is not signed
    // on), so that a chat keeps nothing it would refuse.
    virtual void validateSendMessage(const std::shared_ptr<InstantMessage>& message) = 0;
    // Queues the message; raises as validateSendMessage does, and then nothing is queued.
    virtual void sendMessage(const std::shared_ptr<InstantMessage>& message) = 0;
    // Settles an outgoing message read back from the store that was left unsent.
    virtual void checkMessageStateForLoadedMessage(const std::shared_ptr<InstantMessage>& message) = 0;

    // Through the installed port; each raises when there is none.
    static void validate(const std::shared_ptr<InstantMessage>& message);
    static void send(const std::shared_ptr<InstantMessage>& message);
    // Through the installed port; nothing without one.
    static void checkLoaded(const std::shared_ptr<InstantMessage>& message);
};
