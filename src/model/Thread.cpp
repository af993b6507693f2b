/*
 * Builds subject threads on top of GroupChat and caches their first and last messages. Both
 * message getters compare the id of the cached message with the id the chat holds now, and fetch
 * again only when the two differ. A null message counts as id 0, so a thread without messages
 * matches its empty cache at once.
 */
#include "model/Thread.h"

#include "foundation/Util.h"
#include "model/DomainPort.h"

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

std::shared_ptr<InstantMessage> Thread::storedMessage(std::int32_t messageID)
{
    if (messageID == 0)
        return nullptr;
    return std::dynamic_pointer_cast<InstantMessage>(
        DomainPort::select(QStringLiteral("message"), messageID));
}

namespace {
std::int32_t idOf(const std::shared_ptr<InstantMessage>& message)
{
    return message ? message->messageID() : 0;
}
} // namespace

std::shared_ptr<InstantMessage> Thread::lastMessage()
{
    if (idOf(lastMessage_) == lastMessageID())
        return lastMessage_;
    const InstantMessageList loaded = peekWithMinimumLoaded();
    // Messages in memory come first; the store is asked by id only when none are loaded.
    lastMessage_ = !loaded.isEmpty() ? loaded.last() : storedMessage(lastMessageID());
    return lastMessage_;
}

std::shared_ptr<InstantMessage> Thread::firstMessage()
{
    if (idOf(firstMessage_) == firstMessageID())
        return firstMessage_;
    // The front of the loaded list is the oldest message only once everything is loaded. With a
    // part loaded it would be some later message, so the store is asked by id instead.
    if (isFullyLoaded()) {
        const InstantMessageList all = peekAll();
        firstMessage_ = all.isEmpty() ? nullptr : all.first();
    } else {
        firstMessage_ = storedMessage(firstMessageID());
    }
    return firstMessage_;
}
