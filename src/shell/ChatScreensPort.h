#pragma once

#include "model/InstalledPort.h"

#include <memory>

class ChatControllerInterface;
class ChatStream;
class ChatsContainerInterface;
class GroupChat;
class ViewController;

// What the application delegate needs of the chat screens: the chat list, the chats pane and
// the window of one chat. The chat screens install it at start-up; until then (or for what it
// answers none) the delegate uses bare stand-ins: an empty chats pane and a titled window per
// chat.
class ChatScreensPort : public InstalledPort<ChatScreensPort> {
public:
    virtual ~ChatScreensPort();

    // At launch, before the window: the chat list.
    virtual void createChatList() = 0;
    // The chat list createChatList made, kept by the port; none while it does not exist.
    virtual std::shared_ptr<ViewController> chatListController() { return nullptr; }
    // The chat list rebuilds its rows on its next display.
    virtual void invalidateChatList() = 0;
    // The chat list's badge: the unread count, or none for 0.
    virtual void setChatListBadge(int unreadCount) = 0;
    // The chats pane, the split view's detail pane (asked once, when the split view is made).
    virtual std::shared_ptr<ChatsContainerInterface> makeChatsContainer() { return nullptr; }
    // A new window for the stream; the delegate keeps it in its cache.
    virtual std::shared_ptr<ChatControllerInterface>
    makeChatController(const std::shared_ptr<ChatStream>& stream)
    {
        return nullptr;
    }
    // A room the user just joined: its chat screen is made ready (the room is not brought on
    // screen; the user opens it from the chat list).
    virtual void prepareJoinedRoom(const std::shared_ptr<GroupChat>& room) = 0;
};
