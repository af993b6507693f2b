#pragma once

#include <QString>

#include <memory>

class ChatStream;

// Mails a chat's whole history as a plain-text file, "chat.txt": the chat's log context is taken
// now, on the main thread; a thread of its own writes the log into a private file
// (MailAttachmentFolder) from the store, over a read-only connection of its own; then, on the
// main thread again, the user's mail program opens with the file attached, or the user is told
// what failed. The chat, its transcript and the main connection are never touched off the main
// thread. Main thread only.
class EmailChatLogController {
public:
    static constexpr const char* kFileName = "chat.txt";
    static constexpr const char* kMimeType = "text/plain";

    // Returns at once.
    static void launchWithChat(const std::shared_ptr<ChatStream>& chat);
    // Logs still being written.
    static int runningJobs();
    // Ends every job and waits for it (the client is quitting).
    static void stopAll();

    // The main-thread end of a job: the mail with the file, or the failure shown.
    static void doEmailChat(const QString& subject, const QString& filePath);
    static void showFailure(const QString& reason);
};
