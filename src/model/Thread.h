#pragma once

#include "model/GroupChat.h"

#include <QString>

#include <memory>

class HoxaAccount;
class UserAccount;

// A conversation with a subject on the maker's own service: a room of the "thread" kind whose
// room name is the thread id, stored in the Chat table with its subject and the thread mark.
class Thread : public GroupChat {
public:
    Thread();
    ~Thread() override;

    static std::shared_ptr<Thread> initWithThreadId(const QString& threadId, const QString& subject,
                                                    const std::shared_ptr<UserAccount>& account);

    QString domain() const override;
    bool isThread() const override { return true; }
    QString roomDisplay() const override { return threadTitle(); }

    QString threadId() const { return room(); }
    const QString& threadKey() const { return roomKey(); }
    // Marks the record edited.
    void setForHoxaAccount(const std::shared_ptr<UserAccount>& account, const QString& threadId);

    const QString& subject() const { return subject_; }
    // Marks the record edited.
    void setSubject(const QString& subject);
    // The subject, or "(No subject)".
    QString threadTitle() const;

    // The newest and the oldest message for the thread list, kept until the chat's last (or
    // first) message id moves on; null for a thread without messages.
    std::shared_ptr<InstantMessage> lastMessage();
    std::shared_ptr<InstantMessage> firstMessage();

private:
    static std::shared_ptr<InstantMessage> storedMessage(std::int32_t messageID);

    QString subject_;
    std::shared_ptr<InstantMessage> firstMessage_;
    std::shared_ptr<InstantMessage> lastMessage_;
};
