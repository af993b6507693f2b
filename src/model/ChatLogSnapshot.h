#pragma once

#include "model/FileTransferTexts.h"

#include <QList>
#include <QLocale>
#include <QString>

#include <cstdint>

// What a chat's e-mailed log needs besides its stored messages, taken on the main thread as
// plain values: the job that writes the log reads this copy and the store over a connection of
// its own, never the chat, the registry or the main connection. Texts that need the locale or
// the localization table are worked out here.
struct ChatLogSnapshot {
    // One stored chat of the stream (a person's merged chat has one per contact).
    struct Part {
        std::int32_t chatID = 0;
        // Who wrote the outgoing messages.
        QString ownUsername;
        // Written when the log moves to this chat from another one; empty for a stream of one
        // chat.
        QString peerLine;
    };

    QString heading;
    // False for a chat without any message: its log is the empty text.
    bool hasMessages = false;
    // Written before the first message.
    QString preamble;
    QList<Part> parts;
    // The newest message the log takes: messages that arrive while it is written are not in it.
    std::int32_t lastMessageID = 0;

    QLocale locale;
    QString dateFormat;
    QString timeFormat;
    FileTransferTexts fileTexts;

    // The heading, the locale's formats and the transfer words; the parts are the caller's.
    static ChatLogSnapshot begin(const QString& heading, bool hasMessages);
    const Part* part(std::int32_t chatID) const;
};
