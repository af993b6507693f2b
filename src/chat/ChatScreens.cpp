#include "chat/ChatScreens.h"

#include "chat/ChatController.h"
#include "chat/DrawerChatWindow.h"
#include "chat/ChatLinkActions.h"
#include "chat/ChatListColumn.h"
#include "chat/ChatsContainerController.h"

#include "foundation/Log.h"
#include "model/ChatStream.h"
#include "model/GroupChat.h"
#include "model/User.h"
#include "shell/PelluneDelegate.h"

#include <QCoreApplication>

ChatScreens::ChatScreens() : links_(std::make_shared<ChatLinkActions>()) {}

ChatScreens::~ChatScreens() = default;

std::shared_ptr<ChatScreens> ChatScreens::install()
{
    auto screens = std::make_shared<ChatScreens>();
    ChatScreensPort::install(screens);
    ChatWallpaperPort::install(screens);
    ChatWindowsPort::install(screens);
    SegmentActionPort::install(screens->links_);
    // Screens are views: they go while the application still exists.
    if (QCoreApplication* app = QCoreApplication::instance()) {
        const std::weak_ptr<ChatScreens> weak = screens;
        QObject::connect(app, &QCoreApplication::aboutToQuit, app, [weak] {
            if (auto shown = weak.lock())
                shown->releaseScreens();
        });
    }
    return screens;
}

void ChatScreens::uninstall()
{
    auto* screens = dynamic_cast<ChatScreens*>(ChatScreensPort::current());
    if (screens == nullptr)
        return;
    screens->releaseScreens();
    if (SegmentActionPort::current() == screens->links_.get())
        SegmentActionPort::install(nullptr);
    if (ChatWallpaperPort::current() == static_cast<ChatWallpaperPort*>(screens))
        ChatWallpaperPort::install(nullptr);
    if (ChatWindowsPort::current() == static_cast<ChatWindowsPort*>(screens))
        ChatWindowsPort::install(nullptr);
    ChatScreensPort::install(nullptr);
}

void ChatScreens::releaseScreens()
{
    container_.reset();
    chatList_.reset();
}

const std::shared_ptr<ChatsContainerController>& ChatScreens::chatsContainer()
{
    if (!container_) {
        container_ = std::make_shared<ChatsContainerController>();
        container_->setChatListController(chatList_);
    }
    return container_;
}

// ---- ChatScreensPort

void ChatScreens::createChatList()
{
    // The chat list's screen takes this place when it comes; the column stays empty until then.
    if (Log::isInfoEnabled())
        Log::info(QStringLiteral("chat list: no chat list screen yet"));
}

void ChatScreens::invalidateChatList()
{
    if (auto* column = dynamic_cast<ChatListColumn*>(chatList_.get()))
        column->invalidateData();
}

void ChatScreens::setChatListBadge(int)
{
    // The count shows on the tab of the small-screen layout only; the tablet's list has none.
}

std::shared_ptr<ChatsContainerInterface> ChatScreens::makeChatsContainer()
{
    return chatsContainer();
}

std::shared_ptr<ChatControllerInterface>
ChatScreens::makeChatController(const std::shared_ptr<ChatStream>& stream)
{
    return stream ? ChatController::initWithChat(stream) : nullptr;
}

void ChatScreens::prepareJoinedRoom(const std::shared_ptr<GroupChat>& room)
{
    // Its window goes into the application's cache, ready for the chat list.
    if (PelluneDelegate* delegate = pellune())
        delegate->chatController(room);
}

// ---- ChatWallpaperPort

bool ChatScreens::isSolidBackground()
{
    return ChatController::isSolidBackground();
}

Color ChatScreens::wallpaperColor()
{
    return ChatController::wallpaperColor();
}

// ---- ChatWindowsPort

std::shared_ptr<DrawerChatWindow> ChatScreens::chatControllerForChat(const std::shared_ptr<ChatStream>& chat)
{
    PelluneDelegate* delegate = pellune();
    if (!chat || delegate == nullptr)
        return nullptr;
    return std::dynamic_pointer_cast<DrawerChatWindow>(delegate->chatController(chat));
}

bool ChatScreens::isVisibleViewController(const DrawerChatWindow* window)
{
    if (window == nullptr || !container_)
        return false;
    const std::shared_ptr<ChatControllerInterface> shown = container_->visibleChatController();
    return shown && dynamic_cast<const DrawerChatWindow*>(shown.get()) == window;
}
