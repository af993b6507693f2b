#pragma once

#include "model/InstalledPort.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class ChatStream;
class GroupChat;

// What the application delegate needs of the chat screens: the chat list, the chats pane with the
// chat on screen, and the opening of a chat. The chat screens install it at start-up; until then
// the delegate remembers the chat it was asked to show (and keeps it as the last chat) without
// drawing it.
class ChatScreensPort : public InstalledPort<ChatScreensPort> {
public:
    virtual ~ChatScreensPort();

    // At launch, before the window: the chat list.
    virtual void createChatList() = 0;
    // The chat list rebuilds its rows on its next display.
    virtual void invalidateChatList() = 0;
    // The chat list's badge: the unread count, or none for 0.
    virtual void setChatListBadge(int unreadCount) = 0;
    // The stream of the chat on screen; null when none is.
    virtual std::shared_ptr<ChatStream> visibleChatStream() const = 0;
    // The chat on screen for the last-chat archive: its key, its room ("" for one-to-one chats)
    // and, when the input holds text, that text; empty for no chat or a kind not kept.
    virtual QStringList visibleChatKeyAsArray() const = 0;
    // Brings the stream's chat on screen; with a text (an empty one too) the input opens with it
    // and the keyboard up.
    virtual void showChat(const std::shared_ptr<ChatStream>& stream,
                          const std::optional<QString>& inputText) = 0;
    // A room the user just joined: its chat screen is made ready (the room is not brought on
    // screen; the user opens it from the chat list).
    virtual void prepareJoinedRoom(const std::shared_ptr<GroupChat>& room) = 0;
    // The accounts popover of the chats pane.
    virtual void openAccountsPopover() = 0;
};
