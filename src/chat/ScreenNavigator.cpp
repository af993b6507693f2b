#include "chat/ScreenNavigator.h"

#include "chat/ChatScreens.h"
#include "chat/DrawerChatWindow.h"
#include "chat/NewChatController.h"
#include "contacts/AccountListController.h"
#include "contacts/BuddyInfoController.h"
#include "content/ForwardSender.h"
#include "foundation/Log.h"
#include "foundation/Util.h"
#include "media/FileInfoController.h"
#include "model/BuddyAccount.h"
#include "model/ChatStream.h"
#include "model/User.h"
#include "model/UserAccount.h"
#include "rooms/EditGroupChatFieldsController.h"
#include "rooms/JoinChatRoomController.h"
#include "shell/ChatControllerInterface.h"
#include "shell/GUIUtil.h"
#include "shell/ModalLauncher.h"
#include "shell/PelluneDelegate.h"
#include "shell/PelluneNavigationController.h"
#include "shell/PelluneSplitViewController.h"

std::shared_ptr<ScreenNavigator> ScreenNavigator::install()
{
    auto navigator = std::make_shared<ScreenNavigator>();
    Navigator::install(navigator);
    return navigator;
}

namespace {

ChatScreens* chatScreens()
{
    return dynamic_cast<ChatScreens*>(ChatScreensPort::current());
}

} // namespace

std::shared_ptr<DrawerChatWindow>
ScreenNavigator::chatControllerForChat(const std::shared_ptr<ChatStream>& chat)
{
    ChatScreens* screens = chatScreens();
    return screens != nullptr ? screens->chatControllerForChat(chat) : nullptr;
}

bool ScreenNavigator::isVisibleViewController(const DrawerChatWindow* window)
{
    ChatScreens* screens = chatScreens();
    return screens != nullptr && screens->isVisibleViewController(window);
}

std::shared_ptr<ViewController> ScreenNavigator::multiChatController()
{
    ChatScreens* screens = chatScreens();
    return screens != nullptr ? screens->multiChatController() : nullptr;
}

std::shared_ptr<ViewController> ScreenNavigator::lastDisplayedChatWindow()
{
    PelluneDelegate* delegate = pellune();
    const std::shared_ptr<ChatControllerInterface> last =
        delegate != nullptr ? delegate->lastDisplayedChat() : nullptr;
    return last != nullptr ? last->viewController().shared_from_this() : nullptr;
}

void ScreenNavigator::showChat(const std::shared_ptr<ChatStream>& stream, ViewController& from)
{
    PelluneDelegate* delegate = pellune();
    if (delegate != nullptr && stream != nullptr)
        delegate->showChatController(delegate->chatControllerForChat(stream), &from);
    else if (stream != nullptr)
        Log::info([&] {
            return QStringLiteral("chat %1 is ready; no chats pane to show it in").arg(stream->chatKey());
        });
}

void ScreenNavigator::showContactChat(const std::shared_ptr<BuddyAccount>& contact, ViewController& from)
{
    if (contact == nullptr)
        return;
    PelluneDelegate* delegate = pellune();
    if (delegate == nullptr) {
        user().chatStreamForPeerAccount(contact, true);
        Log::info([&] {
            return QStringLiteral("chat with %1 is ready; no chats pane to show it in").arg(contact->key());
        });
        return;
    }
    delegate->showChatController(delegate->chatControllerForBuddyAccount(contact), &from);
}

void ScreenNavigator::endChat(const std::shared_ptr<ChatStream>& stream)
{
    if (PelluneDelegate* delegate = pellune()) {
        delegate->endChat(stream);
        return;
    }
    if (stream == nullptr)
        return;
    user().inactivateChatStream(stream);
    // Its row and the badges count it no longer.
    stream->postUnreadMessageChangeNotification();
}

std::shared_ptr<ChatStream> ScreenNavigator::visibleChatStream()
{
    PelluneDelegate* delegate = pellune();
    const std::shared_ptr<ChatControllerInterface> shown =
        delegate ? delegate->visibleChatController() : nullptr;
    return shown ? shown->chatStream() : nullptr;
}

void ScreenNavigator::openNewChatForm(bool sms, ViewController& from)
{
    presentModal(
        GUIUtil::navigationControllerPelluneStyle(sms ? NewChatController::initForNewSMS(shared_from_this())
                                                      : NewChatController::initForNewIM(shared_from_this())),
        ModalPresentationStyle::FormSheet, &from);
}

void ScreenNavigator::openJoinChatRoomForm(const std::shared_ptr<UserAccount>& account, ViewController& from)
{
    if (account != nullptr)
        JoinChatRoomController::launch(account, from);
}

void ScreenNavigator::pickChatRoomAccount(const QList<std::shared_ptr<UserAccount>>& accounts,
                                          EditSelectionDelegate& delegate, ViewController& from)
{
    AccountListController::pushAccountPickerFrom(
        from, accounts,
        Util::localizedString(QStringLiteral("join.chat.room"), QStringLiteral("Join Chat Room")),
        Util::localizedString(QStringLiteral("label.fromAccount"), QStringLiteral("From Account")), &delegate,
        QVariant(), true);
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
    return room != nullptr ? NewChatController::initForInvite(room, shared_from_this()) : nullptr;
}

std::shared_ptr<ViewController>
ScreenNavigator::newIMFormWithInitialMessage(const QString& link, const std::shared_ptr<FileTransfer>& file,
                                             const QString& imTitle, const QString& smsTitle)
{
    std::shared_ptr<NewChatController> form = NewChatController::initForNewIM(shared_from_this());
    if (!link.isEmpty())
        form->setInitialMessage(link, imTitle, smsTitle);
    else
        form->setInitialMessage(file, imTitle, smsTitle);
    return form;
}

void ScreenNavigator::presentModal(const std::shared_ptr<ViewController>& controller,
                                   ModalPresentationStyle style, ViewController* from)
{
    PelluneDelegate* delegate = pellune();
    ModalLauncher::present(controller, style, delegate != nullptr ? delegate->splitViewController() : nullptr,
                           from);
}

void ScreenNavigator::showContactDetails(const std::shared_ptr<Account>& account, ViewController& from,
                                         View* fromView)
{
    BuddyInfoController::showDetails(account, from, fromView, shared_from_this());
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
