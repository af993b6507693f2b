#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>

// One stored message as the chat log reads it: plain values, so it may cross threads.
struct ChatLogRow {
    std::int32_t messageID = 0;
    std::int32_t chatID = 0;
    // The contact's user name (the room participant's in a room).
    QString username;
    bool outgoing = false;
    QDateTime serverTime;
    std::int32_t errorCode = 0;
    QString text;
    bool isFile = false;
    QString fileName;
    std::uint32_t fileLength = 0;
    std::uint32_t fileCompletedLength = 0;
    std::int32_t fileState = 0;
    QString linkUrl;
};
