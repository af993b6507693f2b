/*
 * Keeps one application port for the whole process and puts the session's questions to it. While
 * none is installed, the static queries answer false or an empty token.
 */
#include "session/SessionApplicationPort.h"

namespace {

std::shared_ptr<SessionApplicationPort>& slot()
{
    // The heap object is never deleted, so the slot stays usable while static objects are
    // destroyed at exit.
    static auto* installed = new std::shared_ptr<SessionApplicationPort>();
    return *installed;
}

} // namespace

void SessionApplicationPort::install(std::shared_ptr<SessionApplicationPort> port)
{
    slot() = std::move(port);
}

SessionApplicationPort* SessionApplicationPort::current()
{
    return slot().get();
}

bool SessionApplicationPort::applicationIsTerminating()
{
    const SessionApplicationPort* port = current();
    return port != nullptr && port->isTerminating();
}

QByteArray SessionApplicationPort::applicationDeviceToken()
{
    const SessionApplicationPort* port = current();
    return port != nullptr ? port->deviceToken() : QByteArray();
}

bool SessionApplicationPort::applicationIsInBackground()
{
    const SessionApplicationPort* port = current();
    return port != nullptr && port->isInBackgroundState();
}
