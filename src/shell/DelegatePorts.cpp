/*
 * Answers the model and the session mostly by forwarding to the application delegate; buddy list
 * changes are posted as a notification, and the background state comes from the application object
 * port.
 */
#include "shell/DelegatePorts.h"

#include "shell/ApplicationObjectPort.h"
#include "shell/PelluneDelegate.h"
#include "shell/ServerEventHub.h"

bool DelegatePorts::isVisibleChat(const InstantMessage& message)
{
    return delegate_.isVisibleChat(message);
}

void DelegatePorts::postBuddyListChangeNotification()
{
    BuddyListChangeNotification.post();
}

bool DelegatePorts::isTerminating() const
{
    return delegate_.isTerminating();
}

QByteArray DelegatePorts::deviceToken() const
{
    return delegate_.devtoken();
}

bool DelegatePorts::isInBackgroundState() const
{
    const ApplicationObjectPort* application = ApplicationObjectPort::current();
    // With no application port installed, the answer is false.
    return application != nullptr && application->isInBackgroundState();
}
