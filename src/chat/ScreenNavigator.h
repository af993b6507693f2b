#pragma once

#include "chat/ChatWindows.h"
#include "screenkit/Navigator.h"

// The navigator over every screen folder, made by the application at start-up. Chats open and
// close through the application delegate; without one a chat opened is made ready in the
// registry and a chat ended is closed there, and no chat counts as on screen.
class ScreenNavigator : public Navigator, public ChatWindows {
public:
    // A new navigator, installed.
    static std::shared_ptr<ScreenNavigator> install();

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
};
