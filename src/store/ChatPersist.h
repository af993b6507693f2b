#pragma once

#include "store/Persist.h"

#include <QString>
#include <QVariantList>

#include <memory>

class Chat;

// The mapper of one-to-one chats ("chat"): rows of the Chat table without a room key. Rooms and
// threads share the table and its id sequence through the mappers derived from this one.
class ChatPersist : public Persist {
public:
    ChatPersist();

    QString tableName() const override { return QStringLiteral("Chat"); }
    QString idColumn() const override { return QStringLiteral("ChatID"); }

    std::shared_ptr<Domain> create() override;
    bool insert(const Domain& record) override;
    bool update(const Domain& record) override;
    bool remove(const Domain& record) override;
    std::shared_ptr<Domain> load(sqlite3_stmt* row) override;

protected:
    explicit ChatPersist(QString name);

    QString selectSQL() const override;
    QString condition() const override;

    // The stream fields after the key, in column order: Active, LastResource, ReadMessagesCount,
    // MessageCount, LastMessageTime, CreateTime, FirstMessageID, LastMessageID.
    static QVariantList streamValues(const Chat& chat);
    // Reads those eight columns from `first` on; without counts, MessageCount and the two times
    // keep the values of a new record.
    static void loadStream(Chat& chat, sqlite3_stmt* row, int first, bool withCounts);
};
