#pragma once

#include "chat/ChatListPort.h"
#include "shell/ChatScreensPort.h"

#include <memory>

class MultiChatController;

// The chat screens as the application sees them, and the application as the chat list sees
// it: the chat list made at launch and its badge; chats opened, ended and told apart as the one
// on screen through the application delegate's chat windows.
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
    std::shared_ptr<ViewController> chatListController() override;
    void invalidateChatList() override;
    void setChatListBadge(int unreadCount) override;
    void prepareJoinedRoom(const std::shared_ptr<GroupChat>& room) override;

    // ChatListPort
    void showChat(const std::shared_ptr<ChatStream>& stream, ViewController& from) override;
    void endChat(const std::shared_ptr<ChatStream>& stream) override;
    std::shared_ptr<ChatStream> visibleChatStream() override;

private:
    std::shared_ptr<MultiChatController> chatList_;
};
