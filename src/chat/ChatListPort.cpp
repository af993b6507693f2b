#include "chat/ChatListPort.h"

#include "chat/NewChatController.h"
#include "foundation/Log.h"
#include "model/ChatStream.h"
#include "model/User.h"
#include "model/UserAccount.h"
#include "shell/GUIUtil.h"
#include "shell/PelluneNavigationController.h"

ChatListPort::~ChatListPort() = default;

ChatListPort& ChatListPort::get()
{
    if (ChatListPort* installed = current())
        return *installed;
    static DefaultChatListPort standIn;
    return standIn;
}

void DefaultChatListPort::showChat(const std::shared_ptr<ChatStream>& stream, ViewController&)
{
    if (stream != nullptr)
        Log::info([&] {
            return QStringLiteral("chat %1 is ready; no chats pane to show it in").arg(stream->chatKey());
        });
}

void DefaultChatListPort::endChat(const std::shared_ptr<ChatStream>& stream)
{
    if (stream == nullptr)
        return;
    // Made inactive before the notification goes out, so listeners that recount on hearing it find
    // the chat already closed.
    user().inactivateChatStream(stream);
    // Its row and the badges count it no longer.
    stream->postUnreadMessageChangeNotification();
}

void DefaultChatListPort::openNewChatForm(bool sms, ViewController& from)
{
    from.presentModalViewController(
        GUIUtil::navigationControllerPelluneStyle(sms ? NewChatController::initForNewSMS()
                                                      : NewChatController::initForNewIM()),
        true);
}

void DefaultChatListPort::openJoinChatRoomForm(const std::shared_ptr<UserAccount>& account, ViewController&)
{
    if (account != nullptr)
        Log::info(
            [&] { return QStringLiteral("join a room from %1: no join form yet").arg(account->key()); });
}

void DefaultChatListPort::pickChatRoomAccount(const QList<std::shared_ptr<UserAccount>>& accounts,
                                              EditSelectionDelegate&, ViewController&)
{
    Log::info([&] {
        return QStringLiteral("join a room: %1 accounts to pick from, no account picker yet")
            .arg(accounts.size());
    });
}
