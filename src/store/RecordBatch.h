#pragma once

#include "model/Domain.h"
#include "platform/core/Owner.h"

#include <functional>
#include <memory>

class Persist;

// The writes of one run-loop turn go into one transaction, committed on the next turn: one sync
// of the disk per turn instead of one per record. A write that fails for want of room (or any
// other failure of the disk rather than of the record) keeps the record dirty in memory, with the
// rest of its transaction; they are written again later, and the user is told once.
class RecordBatch {
public:
    // Writes the record now, inside the turn's transaction.
    static bool write(const std::shared_ptr<Domain>& record, Persist& mapper);
    // Writes the record when the turn's transaction is committed, so one write carries every
    // change of the turn.
    static void writeLater(const std::shared_ptr<Domain>& record);
    // Writes the record and commits: on disk when it answers true.
    static bool writeNow(const std::shared_ptr<Domain>& record, Persist& mapper);
    // Commits the turn's transaction and writes the records kept in memory; answers whether
    // everything is on disk.
    static bool flush();
    // Whether the record's write is not waiting in the open transaction.
    static bool isOnDisk(const Domain* record);
    // Records waiting in memory for a write that failed (or for the turn's end).
    static int unsavedCount();
    // Answers true when every record written so far is on disk (committing what the turn wrote
    // first). Otherwise answers false and calls `call`, on a later turn, once a commit or retry
    // has stored what was kept in memory: the caller asks again then.
    static bool whenOnDisk(const Owner& owner, std::function<void()> call);
    // A write of the caller's own to the store failed for the disk: the timed retry comes as for
    // a record, and whenOnDisk() waits for it.
    static void refused();
    // Commits what the turn wrote to the current store and forgets the rest: a new store is
    // being installed.
    static void reset();
    // Seconds before the first retry of a failed write; later retries wait longer.
    static void setRetryDelay(double seconds);
};
