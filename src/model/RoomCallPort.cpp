/*
 * Hands out the installed port as a reference and raises when there is none.
 */
#include "model/RoomCallPort.h"

#include "platform/core/Exception.h"

RoomCallPort::~RoomCallPort() = default;

RoomCallPort& RoomCallPort::required()
{
    RoomCallPort* port = current();
    if (port == nullptr)
        PelluneException::raise(QStringLiteral("no session for room calls"));
    return *port;
}
