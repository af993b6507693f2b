#include "chat/ChatScreens.h"

#include "chat/MultiChatController.h"
#include "foundation/Log.h"
#include "model/ChatStream.h"
#include "model/GroupChat.h"
#include "session/LogCurrentException.h"
#include "session/Server.h"
#include "shell/LastChatKey.h"
#include "shell/PelluneDelegate.h"
#include "shell/ReleaseOnQuit.h"

ChatScreens::ChatScreens() = default;
ChatScreens::~ChatScreens() = default;

std::shared_ptr<ChatScreens> ChatScreens::install()
{
    auto screens = std::make_shared<ChatScreens>();
    ChatListPort::install(screens);
    ChatScreensPort::install(screens);
    releaseControllersOnQuit(screens);
    return screens;
}

void ChatScreens::uninstall()
{
    if (auto* screens = dynamic_cast<ChatScreens*>(ChatScreensPort::current()))
        screens->releaseControllers();
    ChatScreensPort::install(nullptr);
    ChatListPort::install(nullptr);
}

void ChatScreens::releaseControllers()
{
    chatList_.reset();
}

void ChatScreens::createChatList()
{
    chatList_ = MultiChatController::initMultiChatController();
}

void ChatScreens::invalidateChatList()
{
    if (chatList_ != nullptr)
        chatList_->invalidateData();
}

void ChatScreens::setChatListBadge(int unreadCount)
{
    if (chatList_ != nullptr)
        chatList_->setBadgeCount(unreadCount);
}

std::shared_ptr<ChatStream> ChatScreens::visibleChatStream() const
{
    // No chat window shows anything yet, so no message is read on arrival.
    return nullptr;
}

std::shared_ptr<ChatStream> ChatScreens::visibleChatStream()
{
    return std::as_const(*this).visibleChatStream();
}

QStringList ChatScreens::visibleChatKeyAsArray() const
{
    const std::shared_ptr<ChatStream> requested = requested_.lock();
    return requested != nullptr ? LastChatKey::forStream(*requested, requestedText_) : QStringList();
}

void ChatScreens::showChat(const std::shared_ptr<ChatStream>& stream, const std::optional<QString>& inputText)
{
    if (stream == nullptr)
        return;
    requested_ = stream;
    requestedText_ = inputText.value_or(QString());
    if (Log::isInfoEnabled())
        Log::info(QStringLiteral("chat to show (no chat window yet): %1").arg(stream->chatKey()));
}

void ChatScreens::prepareJoinedRoom(const std::shared_ptr<GroupChat>& room)
{
    if (room != nullptr && Log::isInfoEnabled())
        Log::info(QStringLiteral("room joined: %1; it opens from the chat list").arg(room->chatKey()));
}

void ChatScreens::openAccountsPopover()
{
    if (Log::isInfoEnabled())
        Log::info(QStringLiteral("no account online; the accounts popover comes with the chats pane"));
}

void ChatScreens::showChat(const std::shared_ptr<ChatStream>& stream, ViewController& from)
{
    PelluneDelegate* delegate = pellune();
    if (delegate == nullptr) {
        DefaultChatListPort::showChat(stream, from);
        return;
    }
    delegate->showChatStream(stream, std::nullopt);
}

void ChatScreens::endChat(const std::shared_ptr<ChatStream>& stream)
{
    if (stream == nullptr)
        return;
    if (requested_.lock() == stream)
        requested_.reset();
    PelluneDelegate* delegate = pellune();
    if (stream->isGroupChat() && delegate != nullptr && delegate->server() != nullptr) {
        if (const auto room = std::dynamic_pointer_cast<GroupChat>(stream)) {
            try {
                delegate->server()->leaveChatRoom(room->userAccount(), room->room());
            } catch (...) {
                logCurrentException(
                    QStringLiteral("unable to leave chat, silent swallow exception, delete anyway"));
            }
        }
    }
    DefaultChatListPort::endChat(stream);
}
