#pragma once

#include <QString>

#include <memory>
#include <utility>

class HoxaAccount;

// What a thread-information callback tells of one thread of the thread service; the application
// creates or updates the thread from it.
class ThreadInfo {
public:
    const std::shared_ptr<HoxaAccount>& hoxaAccount() const { return hoxaAccount_; }
    void setHoxaAccount(std::shared_ptr<HoxaAccount> account) { hoxaAccount_ = std::move(account); }
    const QString& subject() const { return subject_; }
    void setSubject(const QString& subject) { subject_ = subject; }
    const QString& uniqueName() const { return uniqueName_; }
    void setUniqueName(const QString& name) { uniqueName_ = name; }
    const QString& threadId() const { return threadId_; }
    void setThreadId(const QString& threadId) { threadId_ = threadId; }
    const QString& membershipId() const { return membershipId_; }
    void setMembershipId(const QString& membershipId) { membershipId_ = membershipId; }

private:
    std::shared_ptr<HoxaAccount> hoxaAccount_;
    QString subject_;
    QString uniqueName_;
    QString threadId_;
    QString membershipId_;
};
