/*
 * Declares the store's side of ChatStorePort. The class has no fields of its own, so one shared
 * instance can serve all the chat streams.
 */
#pragma once

#include "model/ChatStorePort.h"

// The chat streams' paged history and thread lookup, served by the registered mappers.
class StoreChatPort : public ChatStorePort {
public:
    InstantMessageList messagesFromChat(std::int32_t chatID, std::int32_t beforeMessageID,
                                        std::int32_t limit) override;
    InstantMessageList messagesFromChatArray(const QList<std::shared_ptr<Chat>>& chats,
                                             std::int32_t beforeMessageID, std::int32_t limit) override;
    InstantMessageList unsettledOutgoingMessages() override;
    InstantMessageList interruptedTransfers() override;
    // This and roomTimeline() query the tables directly and need no mapper registered.
    QSet<QString> savedTransferPaths() override;
    std::shared_ptr<Thread> selectThreadByThreadKey(const QString& threadKey) override;
    QList<RoomTimelineStep> roomTimeline(std::int32_t chatID) override;
};
