/*
 * Binds the application's chat-screen and link-action ports to the concrete controllers, passing
 * one navigator to whatever is built here. The pane is made on first request, the chat list on an
 * explicit call, and they may come in either order: whichever is made second joins the two. Both
 * are also handed to the navigator when there is one. Installing registers the release of the
 * screens at quit; uninstalling does that release itself before emptying the ports.
 */
#include "chat/ChatScreens.h"

#include "chat/ChatController.h"
#include "chat/ChatLinkActions.h"
#include "chat/ChatsContainerController.h"
#include "chat/MultiChatController.h"
#include "chat/ScreenNavigator.h"

#include "model/ChatStream.h"
#include "model/GroupChat.h"
#include "shell/ChatControllerInterface.h"
#include "shell/ReleaseOnQuit.h"

ChatScreens::ChatScreens(std::shared_ptr<ScreenNavigator> navigator)
    : navigator_(std::move(navigator)), links_(std::make_shared<ChatLinkActions>(navigator_))
{
}

ChatScreens::~ChatScreens() = default;

std::shared_ptr<ChatScreens> ChatScreens::install(std::shared_ptr<ScreenNavigator> navigator)
{
    auto screens = std::make_shared<ChatScreens>(std::move(navigator));
    ChatScreensPort::install(screens);
    SegmentActionPort::install(screens->links_);
    releaseOnQuit(screens, &ChatScreens::releaseScreens);
    return screens;
}

void ChatScreens::uninstall()
{
    // The port may hold another implementation or nothing; then the cast gives null and both ports
    // are left as they are.
    auto* screens = dynamic_cast<ChatScreens*>(ChatScreensPort::current());
    if (screens == nullptr)
        return;
    screens->releaseScreens();
    // The link port is emptied only while it still holds this instance's actions, so actions
    // installed later by someone else stay. The chat port goes last: screens is a bare pointer,
    // and emptying that port may drop its last owner.
    if (SegmentActionPort::current() == screens->links_.get())
        SegmentActionPort::install(nullptr);
    ChatScreensPort::install(nullptr);
}

void ChatScreens::releaseScreens()
{
    // Only this object's references go; the navigator was given both screens too. A later
    // chatsContainer() call makes a fresh pane.
    container_.reset();
    chatList_.reset();
}

const std::shared_ptr<ChatsContainerController>& ChatScreens::chatsContainer()
{
    if (!container_) {
        container_ = std::make_shared<ChatsContainerController>(navigator_);
        // The list may still be null here; createChatList() then passes it to the pane once it
        // exists.
        container_->setChatListController(chatList_);
        if (navigator_ != nullptr)
            navigator_->setChatsPane(container_);
    }
    return container_;
}

// ---- ChatScreensPort

void ChatScreens::createChatList()
{
    // Each call replaces the stored list, so a pane that already exists has to be given the new
    // one as well.
    chatList_ = MultiChatController::initMultiChatController(navigator_, navigator_);
    if (navigator_ != nullptr)
        navigator_->setChatList(chatList_);
    if (container_)
        container_->setChatListController(chatList_);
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

std::shared_ptr<ChatsContainerInterface> ChatScreens::makeChatsContainer()
{
    return chatsContainer();
}

std::shared_ptr<ChatControllerInterface>
ChatScreens::makeChatController(const std::shared_ptr<ChatStream>& stream)
{
    return stream ? ChatController::initWithChat(stream, navigator_, navigator_) : nullptr;
}

void ChatScreens::prepareJoinedRoom(const std::shared_ptr<GroupChat>& room)
{
    // Its window goes into the application's cache, ready for the chat list.
    if (room != nullptr && navigator_ != nullptr)
        navigator_->chatControllerForChat(room);
}
