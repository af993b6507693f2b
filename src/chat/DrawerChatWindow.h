#pragma once

#include <memory>

class ChatStream;
class View;

// A chat window as the chat drawer and the small-screen chat title reach it: its chat, its view,
// whether its drawer is open, the drawer's five actions and the switch to another chat's window.
// The chat window implements it; the drawer and its chat buttons hold windows weakly.
class DrawerChatWindow {
public:
    virtual ~DrawerChatWindow() = default;

    virtual std::shared_ptr<ChatStream> chatStream() = 0;
    // The window's view, which the drawer spans; null before it is built.
    virtual View* drawerHostView() = 0;
    virtual bool isToolbarShown() = 0;

    // The drawer's actions; the sender is the drawer's button.
    virtual void emailChat(View* sender) = 0;
    virtual void closeChat(View* sender) = 0;
    virtual void sendPhoto(View* sender) = 0;
    virtual void sendVoiceNote(View* sender) = 0;
    virtual void sendLocation(View* sender) = 0;
    // Shows the other window in this one's place.
    virtual void switchToChat(const std::shared_ptr<DrawerChatWindow>& other) = 0;
};
