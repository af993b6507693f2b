#pragma once

#include "model/InstalledPort.h"

#include <memory>

class Account;
class GroupChat;
class View;
class ViewController;

// The screens the room info opens that belong to the new-chat form and the contact details: the
// form that invites more people into the room, and a participant's details. The screens that
// own them install it; without it both are logged and nothing opens.
class RoomScreenLinks : public InstalledPort<RoomScreenLinks> {
public:
    virtual ~RoomScreenLinks();

    // The new-chat form for the room, to be shown in a themed stack as a form sheet.
    virtual std::shared_ptr<ViewController> inviteForm(const std::shared_ptr<GroupChat>& room) = 0;
    virtual void showContactDetails(const std::shared_ptr<Account>& contact, ViewController& from,
                                    View* fromView) = 0;
};
