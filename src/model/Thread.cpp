#include "model/Thread.h"

#include "foundation/Util.h"

namespace {
const QString kDomain = QStringLiteral("thread");
} // namespace

Thread::Thread() = default;

Thread::~Thread() = default;

std::shared_ptr<Thread> Thread::initWithThreadId(const QString& threadId, const QString& subject,
                                                 const std::shared_ptr<UserAccount>& account)
{
    auto thread = std::make_shared<Thread>();
    if (account)
        thread->setChatRoomKeyFromRoom(threadId, account);
    thread->subject_ = subject;
    return thread;
}

QString Thread::domain() const
{
    return kDomain;
}

void Thread::setForHoxaAccount(const std::shared_ptr<UserAccount>& account, const QString& threadId)
{
    setChatRoomKeyFromRoom(threadId, account);
}

void Thread::setSubject(const QString& subject)
{
    edit();
    subject_ = subject;
}

QString Thread::threadTitle() const
{
    if (!subject_.isEmpty())
        return subject_;
    return Util::localizedString(QStringLiteral("label.no.subject.thread"), QStringLiteral("(No subject)"));
}
