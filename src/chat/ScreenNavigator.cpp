#include "chat/ScreenNavigator.h"

#include "chat/NewChatController.h"
#include "contacts/BuddyInfoController.h"
#include "content/ForwardSender.h"
#include "media/FileInfoController.h"
#include "rooms/EditGroupChatFieldsController.h"

std::shared_ptr<ScreenNavigator> ScreenNavigator::install()
{
    auto navigator = std::make_shared<ScreenNavigator>();
    Navigator::install(navigator);
    return navigator;
}

std::shared_ptr<ViewController>
ScreenNavigator::roomFormWithInvitees(const QList<std::shared_ptr<BuddyAccount>>& invitees,
                                      const std::shared_ptr<UserAccount>& userAccount,
                                      const std::shared_ptr<GroupChat>& existingGroupChat)
{
    if (invitees.isEmpty() && existingGroupChat == nullptr)
        return nullptr;
    return std::make_shared<EditGroupChatFieldsController>(invitees, userAccount, existingGroupChat);
}

std::shared_ptr<ViewController> ScreenNavigator::roomInviteForm(const std::shared_ptr<GroupChat>& room)
{
    return room != nullptr ? NewChatController::initForInvite(room) : nullptr;
}

std::shared_ptr<ViewController>
ScreenNavigator::newIMFormWithInitialMessage(const QString& link, const std::shared_ptr<FileTransfer>& file,
                                             const QString& imTitle, const QString& smsTitle)
{
    std::shared_ptr<NewChatController> form = NewChatController::initForNewIM();
    if (!link.isEmpty())
        form->setInitialMessage(link, imTitle, smsTitle);
    else
        form->setInitialMessage(file, imTitle, smsTitle);
    return form;
}

void ScreenNavigator::showContactDetails(const std::shared_ptr<Account>& account, ViewController& from,
                                         View* fromView)
{
    BuddyInfoController::showDetails(account, from, fromView);
}

void ScreenNavigator::viewDoc(const std::shared_ptr<FileTransfer>& transfer)
{
    FileInfoController::viewDoc(transfer);
}

void ScreenNavigator::showFileDetails(const std::shared_ptr<FileTransfer>& transfer, View* sender)
{
    ForwardSender from;
    from.view = sender;
    FileInfoController::launch(transfer, from);
}
