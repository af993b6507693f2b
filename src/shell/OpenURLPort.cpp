/*
 * Hands a URL to whichever port is installed at the moment of the call, or reports failure.
 */
#include "shell/OpenURLPort.h"

#include "foundation/Log.h"

OpenURLPort::~OpenURLPort() = default;

bool OpenURLPort::open(const QUrl& url)
{
    if (OpenURLPort* port = current())
        return port->openURL(url);
    Log::info([&] { return QStringLiteral("no application to open a %1 link").arg(url.scheme()); });
    return false;
}
