/*
 * Hands out the installed session port as a reference, raising an exception when there is none.
 */
#include "model/FileTransferPort.h"

#include "platform/core/Exception.h"

FileTransferPort::~FileTransferPort() = default;

FileTransferPort& FileTransferPort::required()
{
    FileTransferPort* port = current();
    if (port == nullptr)
        PelluneException::raise(QStringLiteral("no session for file transfers"));
    return *port;
}
