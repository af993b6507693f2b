#pragma once

#include "model/InstalledPort.h"

#include <QList>

#include <memory>

class BuddyAccount;
class GroupChat;
class UserAccount;
class ViewController;

// The form that starts a room with several recipients, or invites them into an open room. The
// room screens install it; until then the new-chat form tells the user rooms are not there yet.
class RoomFormPort : public InstalledPort<RoomFormPort> {
public:
    virtual ~RoomFormPort();

    // Pushed by the new-chat form on its own navigation; null pushes nothing.
    virtual std::shared_ptr<ViewController>
    roomFormWithInvitees(const QList<std::shared_ptr<BuddyAccount>>& invitees,
                         const std::shared_ptr<UserAccount>& userAccount,
                         const std::shared_ptr<GroupChat>& existingGroupChat) = 0;
};
