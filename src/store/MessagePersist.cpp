/*
 * Stores messages and file transfers as rows of one table and reads them back as the right type,
 * chosen by the IsFile column. Writing goes through two prepared statements that share one binding
 * routine, so the column lists, the binding order and the indexes in load() must change together.
 * Reading uses the base class's select(), which calls load() for each row. Loading has a side
 * effect: an outgoing plain message is handed to the send queue, unless settleLoaded_ is off while
 * the unsettled messages are being collected.
 */
#include "store/MessagePersist.h"

#include "foundation/Log.h"
#include "model/Chat.h"
#include "model/FileTransfer.h"
#include "model/OutgoingMessagePort.h"
#include "model/User.h"
#include "model/UserAccount.h"
#include "store/RowBinder.h"
#include "store/SQL.h"
#include "store/SqliteColumn.h"
#include "store/StatementText.h"
#include "store/StoreTime.h"

#include <QScopeGuard>
#include <sqlite3.h>

#include <algorithm>
#include <limits>

namespace {

// Passed as both id and limit, this asks page() for the whole history.
constexpr std::int32_t kAll = std::numeric_limits<std::int32_t>::max();

// Every column after MessageID, in SELECT order. The file columns stay NULL (texts) and 0
// (numbers) for a plain message.
RowBinder& bindColumns(RowBinder& row, const InstantMessage& m)
{
    // Binds 23 values by position and returns the binder, so the caller can put the message id
    // first (insert) or last (update). A value added or moved here shifts every later one and
    // needs the same change in both statement texts.
    row.integer(m.chatID())
        .text(m.serverMessageId())
        .text(m.buddyUsername())
        .integer(m.isOutgoing() ? 1 : 0)
        .real(StoreTime::toStored(m.serverTime()))
        .real(StoreTime::toStored(m.localTime()))
        .integer(m.errorCode())
        .text(m.errorMessage())
        .integer(m.isAutoReply() ? 1 : 0)
        .integer(m.isOffline() ? 1 : 0)
        .text(m.text())
        .integer(m.outgoingMessageState())
        .integer(m.parseState());
    // The caller passes a plain message reference, so only the run-time type tells whether there
    // are file columns to fill.
    if (const auto* transfer = dynamic_cast<const FileTransfer*>(&m)) {
        row.integer(1)
            .text(transfer->transferToken())
            .text(transfer->fileName())
            .integer(qint64(transfer->length()))
            .integer(qint64(transfer->completedLength()))
            .integer(transfer->state())
            .text(transfer->savedFilePathRelativeToDocRoot())
            .integer(transfer->isByLink() ? 1 : 0)
            .text(transfer->linkUrl());
    } else {
        // Nine values, as many as in the branch above, so that the thread id lands on the same
        // placeholder either way.
        row.integer(0).null().null().integer(0).integer(0).integer(0).null().integer(0).null();
    }
    return row.text(m.serverThreadId());
}

// Run for every message stored: kept prepared, found without reading their texts.
const StatementText& insertText()
{
    // One placeholder for the id and 23 for bindColumns(), in that order.
    static const StatementText text(
        QByteArrayLiteral("INSERT INTO Message (MessageID,ChatID,MessageNo,Username,Outgoing,"
                          "ServerTime,LocalTime,ErrorCode,ErrorMessage,AutoReply,Offline,"
                          "Message,OutgoingState,ParseState,IsFile,FileTransferToken,"
                          "FileName,FileLength,FileCompletedLength,FileTransferState,"
                          "FilePath,IsLink,LinkURL,ServerThreadID) "
                          "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"));
    return text;
}

const StatementText& updateText()
{
    // Here the id's placeholder comes last, after the 23 that bindColumns() fills.
    static const StatementText text(
        QByteArrayLiteral("UPDATE Message SET ChatID=?, MessageNo=?, Username=?, Outgoing=?, "
                          "ServerTime=?, LocalTime=?, ErrorCode=?, ErrorMessage=?, "
                          "AutoReply=?, Offline=?, Message=?, OutgoingState=?, ParseState=?, "
                          "IsFile=?, FileTransferToken=?, FileName=?, FileLength=?, "
                          "FileCompletedLength=?, FileTransferState=?, FilePath=?, IsLink=?, "
                          "LinkURL=?, ServerThreadID=? WHERE MessageID=?"));
    return text;
}

std::uint32_t byteCount(sqlite3_stmt* row, int column)
{
    // Read as 64 bits and clamped, since a plain conversion would wrap: -5 becomes 0 and
    // 5000000000 becomes 4294967295. A NULL column reads as 0.
    const sqlite3_int64 value = sqlite3_column_int64(row, column);
    return std::uint32_t(std::clamp<sqlite3_int64>(value, 0, std::numeric_limits<std::uint32_t>::max()));
}

InstantMessageList messagesOf(const DomainList& records)
{
    InstantMessageList messages;
    messages.reserve(records.size());
    // The cast without a check holds because load() builds nothing but InstantMessage and
    // FileTransfer objects; only records from this mapper may be passed in.
    for (const auto& record : records)
        messages.append(std::static_pointer_cast<InstantMessage>(record));
    return messages;
}

} // namespace

MessagePersist::MessagePersist() : Persist(QStringLiteral("message")) {}

QString MessagePersist::selectSQL() const
{
    return QStringLiteral(
        "SELECT MessageID,ChatID,MessageNo,Username,Outgoing,ServerTime,LocalTime,ErrorCode,"
        "ErrorMessage,AutoReply,Offline,Message,OutgoingState,ParseState,IsFile,"
        "FileTransferToken,FileName,FileLength,FileCompletedLength,FileTransferState,"
        "FilePath,IsLink,LinkURL,ServerThreadID FROM Message");
}

std::shared_ptr<Domain> MessagePersist::create()
{
    // New records from here are plain messages; a FileTransfer is built in this mapper only when a
    // stored row is loaded.
    auto message = std::make_shared<InstantMessage>();
    message->setMessageID(getID());
    return message;
}

bool MessagePersist::insert(const Domain& record)
{
    const auto& message = static_cast<const InstantMessage&>(record);
    const Statement statement = SQL::prepared(insertText());
    if (!statement)
        return false;
    RowBinder row(statement.get());
    // The id is bound before the other columns. The statement runs only if the binding reported
    // success, so a row with missing values is not written.
    if (!bindColumns(row.integer(message.messageID()), message).done() || !SQL::run(statement))
        return false;
    if (Log::isDebugEnabled()) {
        const auto& account = message.userAccount();
        Log::writePieces(Log::Debug, {"INSERT MESSAGE ", LogNumber(message.messageID()), ", userAccount: ",
                                      account ? QAnyStringView(account->key()) : QAnyStringView("(null)")});
    }
    return true;
}

bool MessagePersist::update(const Domain& record)
{
    const auto& message = static_cast<const InstantMessage&>(record);
    const Statement statement = SQL::prepared(updateText());
    if (!statement)
        return false;
    RowBinder row(statement.get());
    // The id is bound after the columns, to match the WHERE clause at the end of the text.
    if (!bindColumns(row, message).integer(message.messageID()).done() || !SQL::run(statement))
        return false;
    Log::debug([&] { return QStringLiteral("UPDATE MESSAGE %1").arg(QString::number(message.messageID())); });
    return true;
}

bool MessagePersist::remove(const Domain& record)
{
    return removeRow(static_cast<const InstantMessage&>(record).messageID());
}

std::shared_ptr<Domain> MessagePersist::load(sqlite3_stmt* row)
{
    // The indexes in this method are positions in selectSQL(), counted from 0: IsFile is 14. It is
    // read first because the object's type depends on it.
    const bool isFile = sqlite3_column_int64(row, 14) != 0;
    std::shared_ptr<InstantMessage> message;
    std::shared_ptr<FileTransfer> transfer;
    if (isFile) {
        transfer = std::make_shared<FileTransfer>();
        // Both pointers share one object: the common columns are set through `message`, the file
        // columns through `transfer`, which stays null for a plain message.
        message = transfer;
    } else {
        message = std::make_shared<InstantMessage>();
    }
    message->setMessageID(sqlite3_column_int(row, 0));
    message->setChatID(sqlite3_column_int(row, 1));
    message->setServerMessageId(sqlite3_column_string(row, 2));
    const QString username = sqlite3_column_string(row, 3);
    // A NULL username leaves the field as the constructor set it.
    if (!username.isNull())
        message->setBuddyUsername(username);
    message->setOutgoing(sqlite3_column_int64(row, 4) != 0);
    message->setServerTime(StoreTime::fromStored(row, 5));
    message->setLocalTime(StoreTime::fromStored(row, 6));
    message->setError(sqlite3_column_int(row, 7), sqlite3_column_string(row, 8));
    message->setAutoReply(sqlite3_column_int64(row, 9) != 0);
    message->setOffline(sqlite3_column_int64(row, 10) != 0);
    message->setText(sqlite3_column_string(row, 11));
    // OutgoingState is restored only for outgoing plain messages. A transfer keeps its progress in
    // FileTransferState, column 19, and an incoming message has nothing to send.
    const bool settleOutgoing = message->isOutgoing() && !isFile;
    if (settleOutgoing)
        message->setOutgoingMessageState(sqlite3_column_int(row, 12));
    message->setParseState(sqlite3_column_int(row, 13), {});
    // The account is not a column of the message. It comes from the chat, so chats have to be
    // loaded before their messages; otherwise the message is left without one.
    if (const auto chat = user().chatFromChatID(message->chatID()))
        message->setUserAccount(chat->userAccount());
    if (transfer)
        transfer->setTransferToken(sqlite3_column_string(row, 15), sqlite3_column_string(row, 16),
                                   byteCount(row, 17), byteCount(row, 18), sqlite3_column_int(row, 19),
                                   sqlite3_column_string(row, 20), sqlite3_column_int64(row, 21) != 0,
                                   sqlite3_column_string(row, 22));
    message->setServerThreadId(sqlite3_column_string(row, 23));
    // The send queue sees the record complete.
    if (settleOutgoing && settleLoaded_)
        OutgoingMessagePort::checkLoaded(message);
    return message;
}

InstantMessageList MessagePersist::page(const QString& chatFilter, QVariantList args,
                                        std::int32_t beforeMessageID, std::int32_t limit)
{
    // Both values must be the maximum to take this path. It adds no id bound and lets SQL sort in
    // ascending order, so nothing has to be reversed.
    if (beforeMessageID == kAll && limit == kAll)
        return messagesOf(select(chatFilter, args, QStringLiteral("MessageID ASC")));
    // The id goes last because its placeholder is appended after those of the chat filter.
    args.append(beforeMessageID);
    InstantMessageList newest = messagesOf(select(chatFilter + QStringLiteral(" AND MessageID<?"), args,
                                                  QStringLiteral("MessageID DESC"), limit > 0 ? limit : 0));
    // The query runs in descending order so that the limit keeps the newest rows, and the result
    // is then turned round. With ids 1 to 10, a bound of 8 and a limit of 3, it reads 7, 6, 5 and
    // returns 5, 6, 7.
    std::reverse(newest.begin(), newest.end());
    return newest;
}

InstantMessageList MessagePersist::unsettledOutgoingMessages()
{
    // With this off, load() does not pass each message to the send queue while the list is still
    // being read.
    settleLoaded_ = false;
    // The guard turns it on again on every way out, an exception included.
    const auto settleAgain = qScopeGuard([this] { settleLoaded_ = true; });
    return messagesOf(select(unsettledOutgoingCondition(), {}, QStringLiteral("MessageID ASC")));
}

InstantMessageList MessagePersist::interruptedTransfers()
{
    // The first two states fill the IN list and the third the comparison, so their order matters.
    // A requested transfer counts only when it is outgoing.
    return messagesOf(
        select(QStringLiteral("IsFile<>0 AND (FileTransferState IN (?,?) OR "
                              "(FileTransferState=? AND Outgoing<>0))"),
               {FileTransfer::StateConnecting, FileTransfer::StateTransferring, FileTransfer::StateRequested},
               QStringLiteral("MessageID ASC")));
}

QString MessagePersist::unsettledOutgoingCondition()
{
    // Persistence::addIndexes() builds MessageUnsettledIndex from this text with IF NOT EXISTS. A
    // file that already has the index keeps its old condition, so a change here also needs a new
    // index name.
    return QStringLiteral("Outgoing=1 AND IsFile=0 AND OutgoingState NOT IN (%1,%2)")
        .arg(QString::number(InstantMessage::OutgoingConfirmed),
             QString::number(InstantMessage::OutgoingFailed));
}

InstantMessageList MessagePersist::messagesFromChat(std::int32_t chatID, std::int32_t beforeMessageID,
                                                    std::int32_t limit)
{
    return page(QStringLiteral("ChatID=?"), {chatID}, beforeMessageID, limit);
}

InstantMessageList MessagePersist::messagesFromChatArray(const QList<std::shared_ptr<Chat>>& chats,
                                                         std::int32_t beforeMessageID, std::int32_t limit)
{
    QVariantList ids;
    QString placeholders;
    for (const auto& chat : chats) {
        // Chats with the ids 4, 0 and 9 give the placeholders "?, ?" and the values 4 and 9.
        if (!chat || chat->chatID() == 0)
            continue;
        if (!ids.isEmpty())
            placeholders += QStringLiteral(", ");
        placeholders += QLatin1Char('?');
        ids.append(chat->chatID());
    }
    // With no usable chat there is nothing to look up, so no query is run.
    if (ids.isEmpty())
        return {};
    return page(QStringLiteral("ChatID IN (%1)").arg(placeholders), ids, beforeMessageID, limit);
}
