#pragma once

class BarButtonItem;

// What the chats pane asks of the chat list in its column, beyond a screen's view, appearance
// and keyboard hooks: the list's controller implements it.
class ChatListColumn {
public:
    virtual ~ChatListColumn() = default;
    // The rows are built again (after a rotation).
    virtual void invalidateData() {}
    // The selected row comes into view (after the keyboard appeared).
    virtual void scrollToSelected() {}
    // The form that joins a chat room.
    virtual void newChatRoom(BarButtonItem* sender) {}
};
