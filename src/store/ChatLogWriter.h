#pragma once

#include "model/ChatLogSnapshot.h"

#include <QString>

#include <atomic>

class QIODevice;

// Writes a chat's e-mailed log, as UTF-8 text, from its snapshot and the chat's stored messages.
// It reads the store over a connection of its own, opened read-only, so it may run on a thread
// of its own while the main connection goes on writing: the messages come a batch at a time in
// id order, and between batches it holds no lock, so a write of the main thread waits for one
// batch at most. Only messages up to the snapshot's newest go in, each once.
class ChatLogWriter {
public:
    static constexpr int kBatchSize = 500;
    // How long a batch waits for a write of the main connection to end.
    static constexpr int kBusyTimeoutMs = 5000;

    // Answers whether the whole log was written; the reason when not. A stop flag that turns
    // true ends the writing early, as a failure.
    static bool write(const ChatLogSnapshot& snapshot, const QString& databasePath, QIODevice& out,
                      QString* reason, const std::atomic_bool* stop = nullptr);
};
