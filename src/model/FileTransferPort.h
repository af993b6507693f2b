#pragma once

#include "model/InstalledPort.h"

#include <memory>

class FileTransfer;

// The session's file calls, as file-transfer records start them. The session implements it and
// installs itself at start-up. Each raises a PelluneException when the call cannot go out (the
// account is not signed on, no socket); without an installed session every call raises.
class FileTransferPort : public InstalledPort<FileTransferPort> {
public:
    virtual ~FileTransferPort();

    // Asks the peer, then sends directly or by link.
    virtual void sendFile(const std::shared_ptr<FileTransfer>& transfer) = 0;
    virtual void sendFileByLink(const std::shared_ptr<FileTransfer>& transfer) = 0;
    virtual void receiveFile(const std::shared_ptr<FileTransfer>& transfer) = 0;
    virtual void denyFileTransfer(const std::shared_ptr<FileTransfer>& transfer) = 0;

    // The installed port; raises when there is none.
    static FileTransferPort& required();
};
