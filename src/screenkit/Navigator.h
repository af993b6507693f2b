#pragma once

#include "model/InstalledPort.h"

#include <QList>
#include <QString>

#include <memory>

class Account;
class BuddyAccount;
class FileTransfer;
class GroupChat;
class UserAccount;
class View;
class ViewController;

// The one way a screen opens the screens of another folder: rooms, the new-chat form, contact
// details and the file screens. The application makes one at start-up with every screen behind
// it (ScreenNavigator) and installs it; without one, a screen that asks says so in its own way
// (an alert or a log line) and nothing opens.
class Navigator : public InstalledPort<Navigator> {
public:
    virtual ~Navigator();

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
    // The details of a contact or a room, in a popover from the view when there is one.
    virtual void showContactDetails(const std::shared_ptr<Account>& account, ViewController& from,
                                    View* fromView) = 0;
    // Opens the transfer's saved file (a picture, a document, a sound) in the visible chat window.
    virtual void viewDoc(const std::shared_ptr<FileTransfer>& transfer) = 0;
    // The details of the transfer, from the info button.
    virtual void showFileDetails(const std::shared_ptr<FileTransfer>& transfer, View* sender) = 0;
};
