#include "chat/ChatScreens.h"

#include "chat/MultiChatController.h"
#include "model/ChatStream.h"
#include "model/GroupChat.h"
#include "shell/ChatControllerInterface.h"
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

std::shared_ptr<ViewController> ChatScreens::chatListController()
{
    return chatList_;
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

void ChatScreens::prepareJoinedRoom(const std::shared_ptr<GroupChat>& room)
{
    // Its window waits in the delegate's cache; the user opens it from the list.
    if (PelluneDelegate* delegate = pellune(); delegate != nullptr && room != nullptr)
        delegate->chatControllerForChat(room);
}

void ChatScreens::showChat(const std::shared_ptr<ChatStream>& stream, ViewController& from)
{
    PelluneDelegate* delegate = pellune();
    if (delegate == nullptr || stream == nullptr) {
        DefaultChatListPort::showChat(stream, from);
        return;
    }
    delegate->showChatController(delegate->chatControllerForChat(stream), &from);
}

void ChatScreens::endChat(const std::shared_ptr<ChatStream>& stream)
{
    PelluneDelegate* delegate = pellune();
    if (delegate == nullptr) {
        DefaultChatListPort::endChat(stream);
        return;
    }
    delegate->endChat(stream);
}

std::shared_ptr<ChatStream> ChatScreens::visibleChatStream()
{
    PelluneDelegate* delegate = pellune();
    const std::shared_ptr<ChatControllerInterface> shown = delegate ? delegate->visibleChatController() : nullptr;
    return shown ? shown->chatStream() : nullptr;
}
