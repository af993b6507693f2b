#pragma once

#include "screenkit/Navigator.h"

// The navigator over every screen folder, made by the application at start-up.
class ScreenNavigator : public Navigator {
public:
    // A new navigator, installed.
    static std::shared_ptr<ScreenNavigator> install();

    std::shared_ptr<ViewController>
    roomFormWithInvitees(const QList<std::shared_ptr<BuddyAccount>>& invitees,
                         const std::shared_ptr<UserAccount>& userAccount,
                         const std::shared_ptr<GroupChat>& existingGroupChat) override;
    std::shared_ptr<ViewController> roomInviteForm(const std::shared_ptr<GroupChat>& room) override;
    std::shared_ptr<ViewController> newIMFormWithInitialMessage(const QString& link,
                                                                const std::shared_ptr<FileTransfer>& file,
                                                                const QString& imTitle,
                                                                const QString& smsTitle) override;
    void showContactDetails(const std::shared_ptr<Account>& account, ViewController& from,
                            View* fromView) override;
    void viewDoc(const std::shared_ptr<FileTransfer>& transfer) override;
    void showFileDetails(const std::shared_ptr<FileTransfer>& transfer, View* sender) override;
};
