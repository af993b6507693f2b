#pragma once

#include "model/InstalledPort.h"

#include <QList>

#include <memory>

class ChatStream;
class EditSelectionDelegate;
class UserAccount;
class ViewController;

// What the chat list asks of the application: the chat on screen, and the screens it opens or
// closes (a chat, the new-chat form, a room's join form and its account picker). The
// application installs it at start-up; without one the list runs on its own: a chat opened is
// made ready in the registry, a chat ended is closed there, no chat counts as on screen, the
// new-chat form is presented over the list, and the screens that do not exist yet are logged.
class ChatListPort : public InstalledPort<ChatListPort> {
public:
    virtual ~ChatListPort();

    // The stream's chat in the chats pane.
    virtual void showChat(const std::shared_ptr<ChatStream>& stream, ViewController& from) = 0;
    // Closes the chat: it leaves the viewable chats, a room is left on the server, and the chats
    // pane shows another chat in its place.
    virtual void endChat(const std::shared_ptr<ChatStream>& stream) = 0;
    // The stream of the chat window on screen; none when no chat shows.
    virtual std::shared_ptr<ChatStream> visibleChatStream() = 0;
    // The new-chat form, or the one for a text message to a phone, modal over the list.
    virtual void openNewChatForm(bool sms, ViewController& from) = 0;
    // The room join form for the account: a form sheet, or pushed over the picker when it is one.
    virtual void openJoinChatRoomForm(const std::shared_ptr<UserAccount>& account, ViewController& from) = 0;
    // The account picker of a room join; the delegate hears the choice.
    virtual void pickChatRoomAccount(const QList<std::shared_ptr<UserAccount>>& accounts,
                                     EditSelectionDelegate& delegate, ViewController& from) = 0;

    // The installed port, else the stand-in described above.
    static ChatListPort& get();
};

// The stand-in, also a base for ports that replace only some answers.
class DefaultChatListPort : public ChatListPort {
public:
    void showChat(const std::shared_ptr<ChatStream>& stream, ViewController& from) override;
    void endChat(const std::shared_ptr<ChatStream>& stream) override;
    std::shared_ptr<ChatStream> visibleChatStream() override { return nullptr; }
    void openNewChatForm(bool sms, ViewController& from) override;
    void openJoinChatRoomForm(const std::shared_ptr<UserAccount>& account, ViewController& from) override;
    void pickChatRoomAccount(const QList<std::shared_ptr<UserAccount>>& accounts,
                             EditSelectionDelegate& delegate, ViewController& from) override;
};
