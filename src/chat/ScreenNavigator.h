#pragma once

#include "chat/ChatWindows.h"
#include "screenkit/Navigator.h"

#include <functional>

class ChatWindowCache;
class ChatsContainerInterface;
class PelluneSplitViewController;

// The navigator over every screen folder, made by the application at start-up and handed to the
// screens it makes. It opens chats over the chat windows and the split view the application
// hands it once launch has made them; until then (and without an application) a chat opened is
// made ready in the registry, a chat ended is closed there, and only the chats pane the chat
// screens made tells which chat is on screen.
class ScreenNavigator : public Navigator, public ChatWindows {
public:
    // What the application hands over, and takes back (all empty) before it goes: its chat
    // windows, the split view (held weakly) and the close of a chat, which also leaves a room on
    // the server.
    struct Screens {
        ChatWindowCache* chatWindows = nullptr;
        std::weak_ptr<PelluneSplitViewController> splitView;
        std::function<void(const std::shared_ptr<ChatStream>&)> endChat;
    };
    void setScreens(Screens screens);
    // The chats pane and the chat list, from the chat screens that made them (held weakly).
    void setChatsPane(std::weak_ptr<ChatsContainerInterface> pane);
    void setChatList(std::weak_ptr<ViewController> list);
    // The application's parts, lent from launch on and taken back (null) before they go.
    void setParts(ScreenParts* parts);

    // ChatWindows; without the chat screens the drawer lists no chats and switches to none.
    std::shared_ptr<DrawerChatWindow> chatControllerForChat(const std::shared_ptr<ChatStream>& chat) override;
    bool isVisibleViewController(const DrawerChatWindow* window) override;
    std::shared_ptr<ViewController> multiChatController() override;
    std::shared_ptr<ViewController> lastDisplayedChatWindow() override;

    void showChat(const std::shared_ptr<ChatStream>& stream, ViewController& from) override;
    void showContactChat(const std::shared_ptr<BuddyAccount>& contact, ViewController& from) override;
    void endChat(const std::shared_ptr<ChatStream>& stream) override;
    std::shared_ptr<ChatStream> visibleChatStream() override;
    void openNewChatForm(bool sms, ViewController& from) override;
    void openJoinChatRoomForm(const std::shared_ptr<UserAccount>& account, ViewController& from) override;
    void pickChatRoomAccount(const QList<std::shared_ptr<UserAccount>>& accounts,
                             EditSelectionDelegate& delegate, ViewController& from) override;

    std::shared_ptr<ViewController>
    roomFormWithInvitees(const QList<std::shared_ptr<BuddyAccount>>& invitees,
                         const std::shared_ptr<UserAccount>& userAccount,
                         const std::shared_ptr<GroupChat>& existingGroupChat) override;
    std::shared_ptr<ViewController> roomInviteForm(const std::shared_ptr<GroupChat>& room) override;
    std::shared_ptr<ViewController> newIMFormWithInitialMessage(const QString& link,
                                                                const std::shared_ptr<FileTransfer>& file,
                                                                const QString& imTitle,
                                                                const QString& smsTitle) override;
    void presentModal(const std::shared_ptr<ViewController>& controller, ModalPresentationStyle style,
                      ViewController* from) override;
    void showContactDetails(const std::shared_ptr<Account>& account, ViewController& from,
                            View* fromView) override;
    void viewDoc(const std::shared_ptr<FileTransfer>& transfer) override;
    void showFileDetails(const std::shared_ptr<FileTransfer>& transfer, View* sender) override;
    std::shared_ptr<ChatControllerInterface> chatWindow(const std::shared_ptr<ChatStream>& stream) override;
    std::shared_ptr<ChatControllerInterface>
    chatWindowForContact(const std::shared_ptr<BuddyAccount>& contact) override;
    bool showDetailsInChatsPane(const std::shared_ptr<ViewController>& details, View* fromView) override;
    bool openAccountsPopover() override;
    ScreenParts* parts() override { return parts_; }

private:
    // The split view's chats pane, else the one the chat screens made; null for none.
    ChatsContainerInterface* chatsPane() const;

    Screens screens_;
    std::weak_ptr<ChatsContainerInterface> pane_;
    std::weak_ptr<ViewController> chatList_;
    ScreenParts* parts_ = nullptr;
};
