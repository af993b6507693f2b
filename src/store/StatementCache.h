#pragma once

#include "store/StatementText.h"

#include <QHash>

struct sqlite3_stmt;

// Prepared statements kept for reuse by their SQL text, so a statement run again and again (a
// message insert, a page query) is prepared once. At most one idle statement per text; a text
// in use while asked again gets a second statement, which is finalized when it comes back.
// Main thread only, like the connection.
class StatementCache {
public:
    StatementCache() = default;
    // Finalizes the idle statements; statements still out are finalized when they come back.
    ~StatementCache();
    StatementCache(const StatementCache&) = delete;
    StatementCache& operator=(const StatementCache&) = delete;

    // An idle statement of that text, now out, or null.
    sqlite3_stmt* take(const StatementText& sql);
    // A statement just prepared from that text, now out.
    void adopt(sqlite3_stmt* statement, const StatementText& sql);
    // Resets a statement that was out and keeps it, or finalizes it.
    void giveBack(sqlite3_stmt* statement) noexcept;

    int idleCount() const { return static_cast<int>(idle_.size()); }

private:
    static constexpr int kMaxIdle = 64;

    QHash<StatementText, sqlite3_stmt*> idle_;
    QHash<sqlite3_stmt*, StatementText> out_;
};
