/*
 * Passes an icon request to the installed port, giving a null image when port or account is
 * missing.
 */
#include "model/ModeImagePort.h"

ModeImagePort::~ModeImagePort() = default;

Image ModeImagePort::imageFor(const Account* account)
{
    ModeImagePort* port = current();
    return port != nullptr && account != nullptr ? port->modeImage(account) : Image();
}
