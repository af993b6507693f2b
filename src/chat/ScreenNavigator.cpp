/*
 * Carries out requests to open chats, forms and details by passing them to the chats pane, the
 * window cache or the modal launcher. The split view, pane and chat list are held weakly and
 * locked at each use, so a screen that has gone yields null, false or no action. To show a
 * contact's chat, the contact is resolved to a stream, the stream to a cached window, and the
 * window goes to the pane. Many forms receive shared_from_this(), so a shared_ptr must own the
 * navigator before they are opened.
 */
#include "chat/ScreenNavigator.h"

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
#include "shell/ChatWindowCache.h"
#include "shell/ChatsContainerInterface.h"
#include "shell/EditScreenCloser.h"
#include "shell/ModalLauncher.h"
#include "shell/PelluneNavigationController.h"
#include "shell/PelluneSplitViewController.h"

void ScreenNavigator::setScreens(Screens screens)
{
    screens_ = std::move(screens);
}

void ScreenNavigator::setChatsPane(std::weak_ptr<ChatsContainerInterface> pane)
{
    pane_ = std::move(pane);
}

void ScreenNavigator::setChatList(std::weak_ptr<ViewController> list)
{
    chatList_ = std::move(list);
}

// No ownership is taken: the caller must keep the parts alive for as long as they are set here.
void ScreenNavigator::setParts(ScreenParts* parts)
{
    parts_ = parts;
}

ChatsContainerInterface* ScreenNavigator::chatsPane() const
{
    // A living split view takes precedence over the pane from setChatsPane(), which serves only as
    // the fallback. The plain pointer returned keeps nothing alive, so use it within the current
    // call and don't store it.
    if (const std::shared_ptr<PelluneSplitViewController> split = screens_.splitView.lock())
        return &split->chatsContainer();
    return pane_.lock().get();
}

// ---- ChatWindows

std::shared_ptr<DrawerChatWindow>
ScreenNavigator::chatControllerForChat(const std::shared_ptr<ChatStream>& chat)
{
    if (chat == nullptr || screens_.chatWindows == nullptr)
        return nullptr;
    // The cache answers with the general interface; a window of another class becomes null here.
    return std::dynamic_pointer_cast<DrawerChatWindow>(screens_.chatWindows->windowFor(chat));
}

bool ScreenNavigator::isVisibleViewController(const DrawerChatWindow* window)
{
    ChatsContainerInterface* pane = chatsPane();
    // A null window is refused first: otherwise a shown window of another class, which casts to
    // null below, would compare equal to it.
    if (window == nullptr || pane == nullptr)
        return false;
    const std::shared_ptr<ChatControllerInterface> shown = pane->visibleChatController();
    return shown && dynamic_cast<const DrawerChatWindow*>(shown.get()) == window;
}

std::shared_ptr<ViewController> ScreenNavigator::multiChatController()
{
    // Null once the list is gone, as the navigator does not keep it alive.
    return chatList_.lock();
}

std::shared_ptr<ViewController> ScreenNavigator::lastDisplayedChatWindow()
{
    const std::shared_ptr<ChatControllerInterface> last =
        screens_.chatWindows != nullptr ? screens_.chatWindows->lastDisplayedAt(0) : nullptr;
    // Turns the controller reference back into an owning pointer, so the result stays valid after
    // the local one is released.
    return last != nullptr ? last->viewController().shared_from_this() : nullptr;
}

// ---- Navigator

void ScreenNavigator::showChat(const std::shared_ptr<ChatStream>& stream, ViewController& from)
{
    if (stream == nullptr)
        return;
    ChatsContainerInterface* pane = chatsPane();
    // Both are needed, since the window comes from the cache and the pane shows it. Without
    // either, the request ends in a log entry and the caller is not told.
    if (pane == nullptr || screens_.chatWindows == nullptr) {
        Log::info([&] {
            return QStringLiteral("chat %1 is ready; no chats pane to show it in").arg(stream->chatKey());
        });
        return;
    }
    pane->showChatController(screens_.chatWindows->windowFor(stream), &from);
}

void ScreenNavigator::showContactChat(const std::shared_ptr<BuddyAccount>& contact, ViewController& from)
{
    if (contact == nullptr)
        return;
    // Its chat becomes the current one of its person's.
    const std::shared_ptr<ChatStream> stream = user().chatStreamForPeerAccount(contact, true);
    // Tested after the stream is resolved, so the contact's chat becomes current even when nothing
    // can show it. showChat() makes the same test, but here the log entry can name the contact.
    if (chatsPane() == nullptr || screens_.chatWindows == nullptr) {
        Log::info([&] {
            return QStringLiteral("chat with %1 is ready; no chats pane to show it in").arg(contact->key());
        });
        return;
    }
    showChat(stream, from);
}

void ScreenNavigator::endChat(const std::shared_ptr<ChatStream>& stream)
{
    // An installed handler replaces the default steps completely, and it is handed the stream
    // before the null check.
    if (screens_.endChat) {
        screens_.endChat(stream);
        return;
    }
    if (stream == nullptr)
        return;
    // Inactivation comes before the notification, so listeners that recount find the chat already
    // inactive.
    user().inactivateChatStream(stream);
    // Its row and the badges count it no longer.
    stream->postUnreadMessageChangeNotification();
}

std::shared_ptr<ChatStream> ScreenNavigator::visibleChatStream()
{
    ChatsContainerInterface* pane = chatsPane();
    const std::shared_ptr<ChatControllerInterface> shown =
        pane != nullptr ? pane->visibleChatController() : nullptr;
    // Null covers both a missing pane and a pane that shows no chat.
    return shown ? shown->chatStream() : nullptr;
}

void ScreenNavigator::openNewChatForm(bool sms, ViewController& from)
{
    // The form gets a navigation stack of its own, which lets it push further screens, such as the
    // room form, inside the sheet.
    presentModal(
        EditScreenCloser::navigationControllerPelluneStyle(sms ? NewChatController::initForNewSMS(shared_from_this())
                                                      : NewChatController::initForNewIM(shared_from_this())),
        ModalPresentationStyle::FormSheet, &from);
}

void ScreenNavigator::openJoinChatRoomForm(const std::shared_ptr<UserAccount>& account, ViewController& from)
{
    if (account != nullptr)
        JoinChatRoomController::launch(account, from, *this);
}

void ScreenNavigator::pickChatRoomAccount(const QList<std::shared_ptr<UserAccount>>& accounts,
                                          EditSelectionDelegate& delegate, ViewController& from)
{
    // The delegate and this navigator go on as plain pointers, so both must stay alive while the
    // picker can still use them.
    AccountListController::pushAccountPickerFrom(
        from, accounts,
        Util::localizedString(QStringLiteral("join.chat.room"), QStringLiteral("Join Chat Room")),
        Util::localizedString(QStringLiteral("label.fromAccount"), QStringLiteral("From Account")), &delegate,
        QVariant(), true, this);
}

std::shared_ptr<ViewController>
ScreenNavigator::roomFormWithInvitees(const QList<std::shared_ptr<BuddyAccount>>& invitees,
                                      const std::shared_ptr<UserAccount>& userAccount,
                                      const std::shared_ptr<GroupChat>& existingGroupChat)
{
    // Only the lack of both gives null; an open room with an empty invitee list still gets its
    // form. The form is handed this navigator, so what it opens comes back through here.
    if (invitees.isEmpty() && existingGroupChat == nullptr)
        return nullptr;
    return std::make_shared<EditGroupChatFieldsController>(invitees, userAccount, existingGroupChat,
                                                           shared_from_this());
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
    // The link wins: when both a link and a file are given, the file is ignored. The file is used
    // only with an empty link.
    if (!link.isEmpty())
        form->setInitialMessage(link, imTitle, smsTitle);
    else
        form->setInitialMessage(file, imTitle, smsTitle);
    return form;
}

void ScreenNavigator::presentModal(const std::shared_ptr<ViewController>& controller,
                                   ModalPresentationStyle style, ViewController* from)
{
    // The temporary from lock() lives until the end of this statement, so the split view cannot
    // vanish during the call. With no split view, the launcher receives null.
    ModalLauncher::present(controller, style, screens_.splitView.lock().get(), from);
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
    // Only the view is filled in, to tell the file screen where the request came from.
    ForwardSender from;
    from.view = sender;
    FileInfoController::launch(transfer, from, shared_from_this());
}

std::shared_ptr<ChatControllerInterface>
ScreenNavigator::chatWindow(const std::shared_ptr<ChatStream>& stream)
{
    // Returns whatever kind of window the cache holds, where chatControllerForChat() accepts only
    // a DrawerChatWindow.
    return screens_.chatWindows != nullptr ? screens_.chatWindows->windowFor(stream) : nullptr;
}

std::shared_ptr<ChatControllerInterface>
ScreenNavigator::chatWindowForContact(const std::shared_ptr<BuddyAccount>& contact)
{
    // Tested before the stream is resolved, so without a cache the contact's current chat stays as
    // it was, unlike in showContactChat().
    if (screens_.chatWindows == nullptr)
        return nullptr;
    return screens_.chatWindows->windowFor(user().chatStreamForPeerAccount(contact, true));
}

bool ScreenNavigator::showDetailsInChatsPane(const std::shared_ptr<ViewController>& details, View* fromView)
{
    const std::shared_ptr<PelluneSplitViewController> split = screens_.splitView.lock();
    // Asks the split view only; a pane from setChatsPane() is not tried. False means that there is
    // no split view or that its container declined, so the caller has to show the details another
    // way.
    return split != nullptr && split->chatsContainer().showBuddyInfoController(details, fromView);
}

bool ScreenNavigator::openAccountsPopover()
{
    const std::shared_ptr<PelluneSplitViewController> split = screens_.splitView.lock();
    // False means only that there is no split view; true means the request was passed on, not that
    // the popover is known to be showing.
    if (split == nullptr)
        return false;
    split->chatsContainer().launchPopoverFromAccountsBarButtonItem(nullptr);
    return true;
}
