/*
 * Keeps the process-wide list of tunable values; snapshots match entries by position, so the list
 * may only grow at its end.
 */
#include "platform/core/Tunable.h"

std::vector<TunableRegistry::Entry>& TunableRegistry::entries()
{
    static std::vector<Entry> all;
    return all;
}

TunableRegistry::Snapshot::Snapshot()
{
    for (const Entry& entry : entries())
        restorers_.push_back(entry.save());
}

void TunableRegistry::Snapshot::restore() const
{
    std::vector<Entry>& all = entries();
    for (size_t i = 0; i < all.size(); ++i) {
        if (i < restorers_.size())
            restorers_[i]();
        else
            all[i].reset();
    }
}
