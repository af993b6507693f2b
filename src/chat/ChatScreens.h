#pragma once

#include "chat/ChatListPort.h"
#include "shell/ChatScreensPort.h"

#include <QString>

#include <memory>

class MultiChatController;

// The chat screens as the application sees them, and the application as the chat list sees
// it: the chat list made at launch, its badge, and chats opened and ended through the
// application delegate. There is no chat window yet: a chat asked to show is kept as the last
// chat (and logged), and no chat counts as on screen.
class ChatScreens : public DefaultChatListPort, public ChatScreensPort {
public:
    ChatScreens();
    ~ChatScreens() override;

    // Installs one instance as both ports; the list goes when the application quits.
    static std::shared_ptr<ChatScreens> install();
    static void uninstall();

    const std::shared_ptr<MultiChatController>& chatList() const { return chatList_; }
    void releaseControllers();

    // ChatScreensPort
    void createChatList() override;
    void invalidateChatList() override;
    void setChatListBadge(int unreadCount) override;
    std::shared_ptr<ChatStream> visibleChatStream() const override;
    QStringList visibleChatKeyAsArray() const override;
    void showChat(const std::shared_ptr<ChatStream>& stream,
                  const std::optional<QString>& inputText) override;
    void prepareJoinedRoom(const std::shared_ptr<GroupChat>& room) override;
    void openAccountsPopover() override;

    // ChatListPort
    void showChat(const std::shared_ptr<ChatStream>& stream, ViewController& from) override;
    void endChat(const std::shared_ptr<ChatStream>& stream) override;
    std::shared_ptr<ChatStream> visibleChatStream() override;

private:
    std::shared_ptr<MultiChatController> chatList_;
    // The chat last asked to show, and its input text.
    std::weak_ptr<ChatStream> requested_;
    QString requestedText_;
};
