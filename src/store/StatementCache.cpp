#include "store/StatementCache.h"

#include <sqlite3.h>

StatementCache::~StatementCache()
{
    for (sqlite3_stmt* statement : idle_)
        sqlite3_finalize(statement);
}

sqlite3_stmt* StatementCache::take(const StatementText& sql)
{
    const auto found = idle_.find(sql);
    if (found == idle_.end())
        return nullptr;
    sqlite3_stmt* statement = found.value();
    idle_.erase(found);
    out_.insert(statement, sql);
    return statement;
}

void StatementCache::adopt(sqlite3_stmt* statement, const StatementText& sql)
{
    out_.insert(statement, sql);
}

void StatementCache::giveBack(sqlite3_stmt* statement) noexcept
{
    const auto found = out_.find(statement);
    if (found == out_.end()) {
        sqlite3_finalize(statement);
        return;
    }
    const StatementText sql = found.value();
    out_.erase(found);
    // The step's own result was seen by its caller; resetting also lets go of any lock. Old
    // bindings stay: every use binds all parameters anew.
    sqlite3_reset(statement);
    if (idle_.contains(sql) || idle_.size() >= kMaxIdle) {
        sqlite3_finalize(statement);
        return;
    }
    idle_.insert(sql, statement);
}
