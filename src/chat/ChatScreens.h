#pragma once

#include "chat/ChatWallpaperPort.h"
#include "chat/ChatWindowsPort.h"
#include "shell/ChatScreensPort.h"

#include <memory>

class ChatController;
class ChatLinkActions;
class ChatsContainerController;
class ViewController;

// The chat screens as the application sees them: the chats pane, a window per chat, the chat
// list in the pane's column, the wallpaper the transcripts draw over, what a tapped link does,
// and the windows as the chat drawer reaches them.
class ChatScreens : public ChatScreensPort, public ChatWallpaperPort, public ChatWindowsPort {
public:
    ChatScreens();
    ~ChatScreens() override;

    // Installs one instance as the chat screens, the wallpaper and the link actions; the screens
    // go when the application quits.
    static std::shared_ptr<ChatScreens> install();
    static void uninstall();
    void releaseScreens();

    // Made on first use.
    const std::shared_ptr<ChatsContainerController>& chatsContainer();
    const std::shared_ptr<ChatLinkActions>& linkActions() const { return links_; }

    // ChatScreensPort
    void createChatList() override;
    std::shared_ptr<ViewController> chatListController() override { return chatList_; }
    void invalidateChatList() override;
    void setChatListBadge(int unreadCount) override;
    std::shared_ptr<ChatsContainerInterface> makeChatsContainer() override;
    std::shared_ptr<ChatControllerInterface>
    makeChatController(const std::shared_ptr<ChatStream>& stream) override;
    void prepareJoinedRoom(const std::shared_ptr<GroupChat>& room) override;

    // ChatWallpaperPort
    bool isSolidBackground() override;
    Color wallpaperColor() override;

    // ChatWindowsPort: the application's windows.
    std::shared_ptr<DrawerChatWindow> chatControllerForChat(const std::shared_ptr<ChatStream>& chat) override;
    bool isVisibleViewController(const DrawerChatWindow* window) override;
    std::shared_ptr<ViewController> multiChatController() override { return chatList_; }

private:
    std::shared_ptr<ChatsContainerController> container_;
    std::shared_ptr<ViewController> chatList_;
    std::shared_ptr<ChatLinkActions> links_;
};
