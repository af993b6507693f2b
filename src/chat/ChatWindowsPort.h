#pragma once

#include "model/InstalledPort.h"

#include <memory>

class ChatStream;
class DrawerChatWindow;
class ViewController;

// What the chat drawer and the flip between the chat list and a chat ask of the application
// delegate: the window of each chat, which window is on screen, and the chat list. The chat
// screens install it; without one the drawer lists no chats and switches to none.
class ChatWindowsPort : public InstalledPort<ChatWindowsPort> {
public:
    virtual ~ChatWindowsPort();

    // The window of the chat, made when there is none; null for no chat.
    virtual std::shared_ptr<DrawerChatWindow>
    chatControllerForChat(const std::shared_ptr<ChatStream>& chat) = 0;
    virtual bool isVisibleViewController(const DrawerChatWindow* window) = 0;
    // The chat list; null before it is made.
    virtual std::shared_ptr<ViewController> multiChatController() = 0;
};
