#pragma once

#include <QDate>
#include <QList>
#include <QString>

// A chat's log as plain values, taken on the main thread: the background job that mails a log
// reads this copy, never the chat or the store. Texts that need the locale or the
// localization table are worked out when the snapshot is taken.
struct ChatLogSnapshot {
    struct Entry {
        // The local day of the server time; invalid without one (a day line is written then).
        QDate day;
        QString dayText;
        // Whose chat the message belongs to, and the line written when that changes; empty for
        // a stream of one contact.
        QString peerKey;
        QString peerLine;
        QString sender;
        QString timeText;
        QString text;
    };

    QString heading;
    // False for a chat without any message: its log is the empty text.
    bool hasMessages = false;
    // Written before the first message.
    QString preamble;
    // The messages without an error, oldest first.
    QList<Entry> entries;
};
