#pragma once

#include <QString>

#include <cstdint>

// The words that describe a file transfer in its balloon and in a chat's log, taken from the
// localization table once: a log written on another thread describes transfers from this copy.
struct FileTransferTexts {
    QString file;
    QString connecting;
    QString requestedOut;
    QString requestedIn;
    QString declined;
    QString finishing;
    QString sent;
    QString received;
    QString failed;

    // Main thread: the localization table is read here.
    static FileTransferTexts localized();

    // "Sent - 12.0 kb" and the like for a transfer in that state; any thread.
    QString statusDescription(std::int32_t state, bool outgoing, std::uint32_t length,
                              std::uint32_t completedLength) const;
    // The log's line for the transfer: its name, status and link.
    QString logText(const QString& fileName, std::int32_t state, bool outgoing, std::uint32_t length,
                    std::uint32_t completedLength, const QString& linkUrl) const;
};
