#pragma once

#include "chat/RoomFormPort.h"
#include "rooms/RoomScreenLinks.h"

// The room screens joined to the new-chat form and the contact details: several recipients go to
// the room form, and the room info invites through the new-chat form and opens a participant's
// details.
class RoomScreens : public RoomFormPort, public RoomScreenLinks {
public:
    static std::shared_ptr<RoomScreens> install();
    static void uninstall();

    std::shared_ptr<ViewController>
    roomFormWithInvitees(const QList<std::shared_ptr<BuddyAccount>>& invitees,
                         const std::shared_ptr<UserAccount>& userAccount,
                         const std::shared_ptr<GroupChat>& existingGroupChat) override;
    std::shared_ptr<ViewController> inviteForm(const std::shared_ptr<GroupChat>& room) override;
    void showContactDetails(const std::shared_ptr<Account>& contact, ViewController& from,
                            View* fromView) override;
};
