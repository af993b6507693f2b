#pragma once

#include <memory>

class ChatStream;
class DrawerChatWindow;
class ViewController;

// The chat windows as the chat drawer and the flip between the chat list and a chat reach them:
// the window of each chat (made when there is none; null for no chat), which window is on
// screen, the chat list (null before it is made) and the window shown most recently (null when
// none was). The application's navigator answers them.
class ChatWindows {
public:
    virtual ~ChatWindows();

    virtual std::shared_ptr<DrawerChatWindow>
    chatControllerForChat(const std::shared_ptr<ChatStream>& chat) = 0;
    virtual bool isVisibleViewController(const DrawerChatWindow* window) = 0;
    virtual std::shared_ptr<ViewController> multiChatController() = 0;
    virtual std::shared_ptr<ViewController> lastDisplayedChatWindow() = 0;
};
