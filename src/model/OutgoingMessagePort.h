#pragma once

#include "model/InstalledPort.h"

#include <memory>

class InstantMessage;

// The session's send queue, as chats and the message store use it. The session implements it
// and installs itself at start-up.
class OutgoingMessagePort : public InstalledPort<OutgoingMessagePort> {
public:
    virtual ~OutgoingMessagePort();

    // Queues the message; raises a PelluneException when it cannot be sent (the account is not
    // signed on), and then nothing is queued.
    virtual void sendMessage(const std::shared_ptr<InstantMessage>& message) = 0;
    // Settles an outgoing message read back from the store that was left unsent.
    virtual void checkMessageStateForLoadedMessage(const std::shared_ptr<InstantMessage>& message) = 0;

    // Through the installed port; raises when there is none.
    static void send(const std::shared_ptr<InstantMessage>& message);
    // Through the installed port; nothing without one.
    static void checkLoaded(const std::shared_ptr<InstantMessage>& message);
};
