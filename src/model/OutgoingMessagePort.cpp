#include "model/OutgoingMessagePort.h"

#include "platform/core/Exception.h"

OutgoingMessagePort::~OutgoingMessagePort() = default;

void OutgoingMessagePort::send(const std::shared_ptr<InstantMessage>& message)
{
    OutgoingMessagePort* port = current();
    if (port == nullptr)
        throw PelluneException(QStringLiteral("NetworkException"), QStringLiteral("not.logged.in"));
    port->sendMessage(message);
}

void OutgoingMessagePort::checkLoaded(const std::shared_ptr<InstantMessage>& message)
{
    if (OutgoingMessagePort* port = current())
        port->checkMessageStateForLoadedMessage(message);
}
