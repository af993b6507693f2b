/*
 * Goes through the transfers the store lists as interrupted: each is settled against the set of
 * file paths already taken, then stored, and counts as settled only when that store succeeds.
 * Partial files are removed at the end, but only when the count matches the list.
 */
#include "model/InterruptedTransfers.h"

#include "foundation/Log.h"
#include "model/ChatStorePort.h"
#include "model/DomainPort.h"
#include "model/FileTransfer.h"

int InterruptedTransfers::settle()
{
    ChatStorePort* store = ChatStorePort::current();
    if (store == nullptr)
        return 0;
    int settled = 0;
    const InstantMessageList transfers = store->interruptedTransfers();
    if (!transfers.isEmpty()) {
        QSet<QString> named = store->savedTransferPaths();
        for (const auto& message : transfers) {
            const auto transfer = std::dynamic_pointer_cast<FileTransfer>(message);
            if (!transfer)
                continue;
            // The set grows with the loop, so a later transfer also sees the paths earlier ones
            // have taken.
            transfer->settleAfterStop(named);
            if (!transfer->savedFilePathRelativeToDocRoot().isEmpty())
                named.insert(transfer->savedFilePathRelativeToDocRoot());
            // On disk before anything shows it.
            if (DomainPort::store(transfer))
                ++settled;
        }
        Log::info(
            [&] { return QStringLiteral("settled %1 transfers the last stop cut short").arg(settled); });
    }
    // A file being received has a record that says so: with none running, none is anyone's.
    if (settled == transfers.size())
        FileTransfer::removePartialFiles();
    return settled;
}
