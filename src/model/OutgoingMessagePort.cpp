/*
 * Forwards static calls to the installed port. Validating and sending raise without one, while
 * checking a loaded message is then skipped.
 */
#include "model/OutgoingMessagePort.h"

#include "platform/core/Exception.h"

OutgoingMessagePort::~OutgoingMessagePort() = default;

namespace {

// Gives a reference, so callers need no null test; the exception leaves before the message reaches
// any port.
OutgoingMessagePort& installed()
{
    OutgoingMessagePort* port = OutgoingMessagePort::current();
    if (port == nullptr)
        throw PelluneException(QStringLiteral("NetworkException"), QStringLiteral("not.logged.in"));
    return *port;
}

} // namespace

void OutgoingMessagePort::validate(const std::shared_ptr<InstantMessage>& message)
{
    installed().validateSendMessage(message);
}

void OutgoingMessagePort::send(const std::shared_ptr<InstantMessage>& message)
{
    installed().sendMessage(message);
}

void OutgoingMessagePort::checkLoaded(const std::shared_ptr<InstantMessage>& message)
{
    if (OutgoingMessagePort* port = current())
        port->checkMessageStateForLoadedMessage(message);
}
