/*
 * Puts one shared object behind two ports, so the new-chat form and the room screens open each
 * other's controllers through interfaces. It keeps no state of its own: the calls build a
 * controller or pass the request on.
 */
#include "chat/RoomScreens.h"

#include "chat/NewChatController.h"
#include "contacts/BuddyInfoController.h"
#include "rooms/EditGroupChatFieldsController.h"

std::shared_ptr<RoomScreens> RoomScreens::install()
{
    auto screens = std::make_shared<RoomScreens>();
    RoomFormPort::install(screens);
    RoomScreenLinks::install(screens);
    return screens;
}

// Passes null to both ports, so neither is left installed without the other.
void RoomScreens::uninstall()
{
    RoomFormPort::install(nullptr);
    RoomScreenLinks::install(nullptr);
}

std::shared_ptr<ViewController>
RoomScreens::roomFormWithInvitees(const QList<std::shared_ptr<BuddyAccount>>& invitees,
                                  const std::shared_ptr<UserAccount>& userAccount,
                                  const std::shared_ptr<GroupChat>& existingGroupChat)
{
    // Either one is enough: two invitees without a room give a form, and so does an open room with
    // no invitees. With neither, null tells the caller to push nothing.
    if (invitees.isEmpty() && existingGroupChat == nullptr)
        return nullptr;
    return std::make_shared<EditGroupChatFieldsController>(invitees, userAccount, existingGroupChat);
}

std::shared_ptr<ViewController> RoomScreens::inviteForm(const std::shared_ptr<GroupChat>& room)
{
    return room != nullptr ? NewChatController::initForInvite(room) : nullptr;
}

void RoomScreens::showContactDetails(const std::shared_ptr<Account>& contact, ViewController& from,
                                     View* fromView)
{
    BuddyInfoController::showDetails(contact, from, fromView);
}
