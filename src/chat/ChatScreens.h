#pragma once

#include "chat/ChatWallpaperPort.h"
#include "shell/ChatScreensPort.h"

#include <QList>

#include <memory>

class ChatController;
class ChatLinkActions;
class ChatsContainerController;
class ViewController;

// The chat screens as the application sees them: the chats pane with one window per chat, the
// chat list in its column, the wallpaper the transcripts draw over, and what a tapped link does.
class ChatScreens : public ChatScreensPort, public ChatWallpaperPort {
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
    // The window of the stream, made when missing; none for none.
    std::shared_ptr<ChatController> chatController(const std::shared_ptr<ChatStream>& stream);
    const QList<std::shared_ptr<ChatController>>& chatControllers() const { return controllers_; }
    const std::shared_ptr<ViewController>& chatListController() const { return chatList_; }
    const std::shared_ptr<ChatLinkActions>& linkActions() const { return links_; }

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

    // ChatWallpaperPort
    bool isSolidBackground() override;
    Color wallpaperColor() override;

private:
    std::shared_ptr<ChatsContainerController> container_;
    std::shared_ptr<ViewController> chatList_;
    QList<std::shared_ptr<ChatController>> controllers_;
    std::shared_ptr<ChatLinkActions> links_;
};
