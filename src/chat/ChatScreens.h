#pragma once

#include "shell/ChatScreensPort.h"

#include <memory>

class ChatController;
class ChatLinkActions;
class ChatsContainerController;
class MultiChatController;
class ScreenNavigator;
class ViewController;

// The chat screens as the application sees them: the chats pane, a window per chat, the chat
// list in the pane's column and what a tapped link does. The pane and the list it makes are
// handed to the navigator, which answers the drawer and the flip with them.
class ChatScreens : public ChatScreensPort {
public:
    // The screens it makes open others through the navigator.
    explicit ChatScreens(std::shared_ptr<ScreenNavigator> navigator);
    ~ChatScreens() override;

    // Installs one instance as the chat screens and the link actions; the screens go when the
    // application quits.
    static std::shared_ptr<ChatScreens> install(std::shared_ptr<ScreenNavigator> navigator);
    static void uninstall();
    void releaseScreens();

    // Made on first use.
    const std::shared_ptr<ChatsContainerController>& chatsContainer();
    const std::shared_ptr<ChatLinkActions>& linkActions() const { return links_; }
    const std::shared_ptr<MultiChatController>& chatList() const { return chatList_; }

    // ChatScreensPort
    void createChatList() override;
    std::shared_ptr<ViewController> chatListController() override;
    void invalidateChatList() override;
    void setChatListBadge(int unreadCount) override;
    std::shared_ptr<ChatsContainerInterface> makeChatsContainer() override;
    std::shared_ptr<ChatControllerInterface>
    makeChatController(const std::shared_ptr<ChatStream>& stream) override;
    void prepareJoinedRoom(const std::shared_ptr<GroupChat>& room) override;

private:
    const std::shared_ptr<ScreenNavigator> navigator_;
    std::shared_ptr<ChatsContainerController> container_;
    std::shared_ptr<MultiChatController> chatList_;
    std::shared_ptr<ChatLinkActions> links_;
};
