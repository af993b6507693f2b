/*
 * Holds the one installed clock port and converts server times through it, or reads them as UTC
 * milliseconds since 1970 when none is installed.
 */
#include "model/ServerClockPort.h"

#include <cmath>

namespace {
std::shared_ptr<ServerClockPort>& installed()
{
    // Local to the function, so it is built before its first use.
    static std::shared_ptr<ServerClockPort> port;
    return port;
}
} // namespace

ServerClockPort::~ServerClockPort() = default;

void ServerClockPort::install(std::shared_ptr<ServerClockPort> port)
{
    installed() = std::move(port);
}

ServerClockPort* ServerClockPort::current()
{
    return installed().get();
}

QDateTime ServerClockPort::localTimeFromServerTime(double serverMilliseconds)
{
    if (ServerClockPort* port = current())
        return port->toLocalTime(serverMilliseconds);
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(serverMilliseconds)), Qt::UTC);
}
