#pragma once

#include "model/InstantMessage.h"
#include "store/Persist.h"

#include <QList>

#include <cstdint>
#include <memory>

class Chat;

// The mapper of messages and file transfers ("message", one table and one id sequence), and the
// paged history queries of the chat streams.
class MessagePersist : public Persist {
public:
    MessagePersist();

    QString tableName() const override { return QStringLiteral("Message"); }
    QString idColumn() const override { return QStringLiteral("MessageID"); }

    std::shared_ptr<Domain> create() override;
    bool insert(const Domain& record) override;
    bool update(const Domain& record) override;
    bool remove(const Domain& record) override;
    // A file transfer when IsFile is set, else a message; its account is that of its loaded chat.
    std::shared_ptr<Domain> load(sqlite3_stmt* row) override;

    // The newest messages of the chat below the id, at most `limit` (none for 0 or less), in
    // ascending id order. With 2147483647 as both id and limit: the whole history.
    InstantMessageList messagesFromChat(std::int32_t chatID, std::int32_t beforeMessageID,
                                        std::int32_t limit);
    // The same over several chats together; chats without an id are left out.
    InstantMessageList messagesFromChatArray(const QList<std::shared_ptr<Chat>>& chats,
                                             std::int32_t beforeMessageID, std::int32_t limit);
    InstantMessageList unsettledOutgoingMessages();
    // Transfers stored as connecting, transferring or (outgoing) requested, oldest first.
    InstantMessageList interruptedTransfers();
    // The condition of unsettled outgoing messages, its values written in: a partial index
    // (Persistence) serves the query only when both name the same values.
    static QString unsettledOutgoingCondition();

protected:
    QString selectSQL() const override;

private:
    // Off while unsettled messages are read for sending again.
    bool settleLoaded_ = true;
    InstantMessageList page(const QString& chatFilter, QVariantList args, std::int32_t beforeMessageID,
                            std::int32_t limit);
};
