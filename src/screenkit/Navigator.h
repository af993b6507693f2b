#pragma once

#include "platform/ui/ControllerTypes.h"

#include <QList>
#include <QString>

#include <memory>

class Account;
class BuddyAccount;
class ChatControllerInterface;
class ChatStream;
class EditSelectionDelegate;
class FileTransfer;
class GroupChat;
class ScreenParts;
class UserAccount;
class View;
class ViewController;

// The one way a screen opens the screens of another folder: chats, rooms, the new-chat form,
// contact details, the file screens and modal screens. The application makes one at start-up
// with every screen behind it (ScreenNavigator) and hands it to the screens it makes, which hand
// it on to theirs, and to the link forwarder's port into the screens; without one, a screen of a
// lower folder that asks says so in its own way (an alert or a log line) and nothing opens, and
// the chat list asks a navigator of its own. It is never looked up.
class Navigator : public std::enable_shared_from_this<Navigator> {
public:
    virtual ~Navigator();

    // The stream's chat in the chats pane; a screen that asked from a popover closes with it.
    virtual void showChat(const std::shared_ptr<ChatStream>& stream, ViewController& from) = 0;
    // The contact's chat in the chats pane, the current one of its person's chats.
    virtual void showContactChat(const std::shared_ptr<BuddyAccount>& contact, ViewController& from) = 0;
    // Closes the chat: it leaves the viewable chats, a room is left on the server, and the chats
    // pane shows another chat in its place.
    virtual void endChat(const std::shared_ptr<ChatStream>& stream) = 0;
    // The stream of the chat window on screen; none when no chat shows.
    virtual std::shared_ptr<ChatStream> visibleChatStream() = 0;
    // The new-chat form, or the one for a text message to a phone, a form sheet over the window.
    virtual void openNewChatForm(bool sms, ViewController& from) = 0;
    // The room join form for the account: a form sheet, or pushed over the picker when it is one.
    virtual void openJoinChatRoomForm(const std::shared_ptr<UserAccount>& account, ViewController& from) = 0;
    // The account picker of a room join; the delegate hears the choice.
    virtual void pickChatRoomAccount(const QList<std::shared_ptr<UserAccount>>& accounts,
                                     EditSelectionDelegate& delegate, ViewController& from) = 0;

    // The form that starts a room with several recipients, or invites them into an open room,
    // pushed by the new-chat form on its own navigation; null pushes nothing.
    virtual std::shared_ptr<ViewController>
    roomFormWithInvitees(const QList<std::shared_ptr<BuddyAccount>>& invitees,
                         const std::shared_ptr<UserAccount>& userAccount,
                         const std::shared_ptr<GroupChat>& existingGroupChat) = 0;
    // The new-chat form that invites more people into the room, to be shown in a themed stack as
    // a form sheet.
    virtual std::shared_ptr<ViewController> roomInviteForm(const std::shared_ptr<GroupChat>& room) = 0;
    // The new-chat form for forwarding: an IM form with a first message (a link, or else a file)
    // and its titles.
    virtual std::shared_ptr<ViewController>
    newIMFormWithInitialMessage(const QString& link, const std::shared_ptr<FileTransfer>& file,
                                const QString& imTitle, const QString& smsTitle) = 0;
    // The screen modally, the one way screens come up modally: a sheet or a full screen over the
    // whole window, or inside the asking screen for the current context (ModalLauncher's rule);
    // from may be null.
    virtual void presentModal(const std::shared_ptr<ViewController>& controller, ModalPresentationStyle style,
                              ViewController* from) = 0;
    // The details of a contact or a room, in a popover from the view when there is one.
    virtual void showContactDetails(const std::shared_ptr<Account>& account, ViewController& from,
                                    View* fromView) = 0;
    // Opens the transfer's saved file (a picture, a document, a sound) in the visible chat window.
    virtual void viewDoc(const std::shared_ptr<FileTransfer>& transfer) = 0;
    // The details of the transfer, from the info button.
    virtual void showFileDetails(const std::shared_ptr<FileTransfer>& transfer, View* sender) = 0;

    // The window of the stream's chat, made when there is none; null without chat windows.
    virtual std::shared_ptr<ChatControllerInterface>
    chatWindow(const std::shared_ptr<ChatStream>& stream) = 0;
    // The window of the contact's chat, which becomes the current one of its person's; null
    // without chat windows.
    virtual std::shared_ptr<ChatControllerInterface>
    chatWindowForContact(const std::shared_ptr<BuddyAccount>& contact) = 0;
    // The details in the chats pane's popover from the view, one open at a time with the pane's
    // other sheets; false when there is no chats pane to show them.
    virtual bool showDetailsInChatsPane(const std::shared_ptr<ViewController>& details, View* fromView) = 0;
    // The chats pane's accounts popover; false when there is no chats pane yet.
    virtual bool openAccountsPopover() = 0;

    // The application's parts the screens work with; null without an application.
    virtual ScreenParts* parts() = 0;
};

// The parts the navigator lends; null without a navigator or an application.
inline ScreenParts* screenParts(const std::shared_ptr<Navigator>& navigator)
{
    return navigator != nullptr ? navigator->parts() : nullptr;
}
