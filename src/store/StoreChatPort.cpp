#include "store/StoreChatPort.h"

#include "model/Thread.h"
#include "store/MessagePersist.h"
#include "store/ThreadPersist.h"

namespace {

template <class Mapper> std::shared_ptr<Mapper> mapper(const QString& name)
{
    return std::dynamic_pointer_cast<Mapper>(Persist::persist(name));
}

} // namespace

InstantMessageList StoreChatPort::messagesFromChat(std::int32_t chatID, std::int32_t beforeMessageID,
                                                   std::int32_t limit)
{
    const auto messages = mapper<MessagePersist>(QStringLiteral("message"));
    return messages ? messages->messagesFromChat(chatID, beforeMessageID, limit) : InstantMessageList();
}

InstantMessageList StoreChatPort::messagesFromChatArray(const QList<std::shared_ptr<Chat>>& chats,
                                                        std::int32_t beforeMessageID, std::int32_t limit)
{
    const auto messages = mapper<MessagePersist>(QStringLiteral("message"));
    return messages ? messages->messagesFromChatArray(chats, beforeMessageID, limit) : InstantMessageList();
}

std::shared_ptr<Thread> StoreChatPort::selectThreadByThreadKey(const QString& threadKey)
{
    const auto threads = mapper<ThreadPersist>(QStringLiteral("thread"));
    return threads ? threads->selectThreadByThreadKey(threadKey) : nullptr;
}
