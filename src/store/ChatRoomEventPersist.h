#pragma once

#include "store/Persist.h"

// The mapper of room and thread events ("chatroomevent", their own table and id sequence).
class ChatRoomEventPersist : public Persist {
public:
    ChatRoomEventPersist();

    QString tableName() const override { return QStringLiteral("ChatRoomEvent"); }
    QString idColumn() const override { return QStringLiteral("ChatRoomEventID"); }

    std::shared_ptr<Domain> create() override;
    bool insert(const Domain& record) override;
    bool update(const Domain& record) override;
    bool remove(const Domain& record) override;
    std::shared_ptr<Domain> load(sqlite3_stmt* row) override;

protected:
    QString selectSQL() const override;
};
