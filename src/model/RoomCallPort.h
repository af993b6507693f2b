#pragma once

#include "model/InstalledPort.h"

#include <QString>

#include <memory>

class ChatRoomInvite;
class UserAccount;

// The session's room calls, as rooms and invitations make them. The session implements it and
// installs itself at start-up. Each raises a PelluneException when the call cannot go out;
// without an installed session every call raises.
class RoomCallPort : public InstalledPort<RoomCallPort> {
public:
    virtual ~RoomCallPort();

    // Asks to join `room` on `server` (null: the service's own); the answer comes back as a
    // room event.
    virtual void joinChatRoom(const std::shared_ptr<UserAccount>& account, const QString& room,
                              const QString& server, const QString& password, bool isAutoJoin,
                              bool setRoomToAutoJoinOnSuccess) = 0;
    // Sends the acceptance; the answer moves the invitation to accepted or failed.
    virtual void acceptChatRoomInvite(const std::shared_ptr<ChatRoomInvite>& invite) = 0;
    virtual void denyChatRoomInvite(const std::shared_ptr<ChatRoomInvite>& invite) = 0;

    // The installed port; raises when there is none.
    static RoomCallPort& required();
};
