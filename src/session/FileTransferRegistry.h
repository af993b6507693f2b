#pragma once

#include <memory>

class FileTransfer;

// Where a starting file channel lists its transfer as in flight (the session's send queue), so
// that the application knows whether anything is still moving when it goes to the background.
class FileTransferRegistry {
public:
    virtual ~FileTransferRegistry() = default;

    // Listing the same transfer twice keeps it once.
    virtual void registerFileTransferInFlight(const std::shared_ptr<FileTransfer>& transfer) = 0;
};
