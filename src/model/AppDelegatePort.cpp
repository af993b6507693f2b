/*
 * Answers whether a message's chat is visible, false without a port.
 */
#include "model/AppDelegatePort.h"

AppDelegatePort::~AppDelegatePort() = default;

bool AppDelegatePort::visible(const InstantMessage& message)
{
    AppDelegatePort* port = current();
    return port != nullptr && port->isVisibleChat(message);
}
