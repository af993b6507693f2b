#pragma once

#include "model/ChatLogRow.h"
#include "model/ChatLogSnapshot.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <cstdint>

// Turns a chat's stored messages into the mailed text, one message at a time and oldest first,
// so a log of any length is written without holding it. Works on the snapshot and the rows
// alone, so it may run on any thread.
class ChatLogBuilder {
public:
    explicit ChatLogBuilder(ChatLogSnapshot snapshot);

    const ChatLogSnapshot& snapshot() const { return snapshot_; }
    // What comes before the first message; empty for a chat without messages.
    QString begin() const;
    // The lines of one message: a date line when the day changed, for a merged chat the line
    // naming the contact when the conversation moved, then the message. Empty for an error
    // message and for a message of a chat the snapshot does not name.
    QString append(const ChatLogRow& row);

    // Each "%@" of the format replaced by the next argument, in one pass (arguments are never
    // read as formats); missing arguments leave the rest empty.
    static QString fill(const QString& format, const QStringList& arguments);

private:
    ChatLogSnapshot snapshot_;
    bool first_ = true;
    QDate previousDay_;
    std::int32_t previousChatID_ = 0;
};
