#pragma once

#include "shell/UITableViewPelluneController.h"

#include <QList>
#include <QString>

#include <memory>

class BuddyAccount;
class EditNameValueCell;
class GroupChat;
class LabelNameValueCell;
class NavigationController;
class Navigator;
class UserAccount;

// The last step of starting a chat room with chosen contacts, or of inviting more contacts into
// an open room: the invitees, an invitation message and, for XMPP accounts, the room's name and
// server. Sending closes the whole modal presentation it was pushed on. A room is on one account:
// invitees of other accounts are named as not invited and left out.
class EditGroupChatFieldsController : public UITableViewPelluneController {
public:
    using Contacts = QList<std::shared_ptr<BuddyAccount>>;

    // The account is the room's: the existing room's own, else the given one. The invitations go
    // through the session the navigator lends.
    EditGroupChatFieldsController(const Contacts& invitees, const std::shared_ptr<UserAccount>& userAccount,
                                  const std::shared_ptr<GroupChat>& existingGroupChat,
                                  std::shared_ptr<Navigator> navigator);
    ~EditGroupChatFieldsController() override;

    // Pushes the form on the new-chat form's stack; the room's account is the existing room's,
    // else the first invitee's. Nothing without invitees and without a room.
    static std::shared_ptr<EditGroupChatFieldsController>
    pushOn(NavigationController& stack, const Contacts& invitees,
           const std::shared_ptr<GroupChat>& existingGroupChat, std::shared_ptr<Navigator> navigator);

    const Contacts& invitees() const { return invitees_; }
    // Invitees of another account, not invited.
    const Contacts& refusedInvitees() const { return refused_; }
    const std::shared_ptr<UserAccount>& userAccount() const { return userAccount_; }
    const std::shared_ptr<GroupChat>& existingGroupChat() const { return existingGroupChat_; }
    bool isXMPP() const { return isXMPP_; }
    LabelNameValueCell* inviteesCell() const { return inviteesCell_.get(); }
    LabelNameValueCell* refusedCell() const { return refusedCell_.get(); }
    EditNameValueCell* inviteMessageCell() const { return inviteMessage_.get(); }
    EditNameValueCell* chatRoomNameCell() const { return chatRoomName_.get(); }
    EditNameValueCell* chatRoomServerCell() const { return chatRoomServer_.get(); }

    // Trimmed; null when empty or when the row does not exist.
    QString inviteMessage() const;
    QString chatroom() const;
    QString chatroomServer() const;
    // Answers whether the server call went out; the form closes either way.
    bool send();

    void viewWillAppear(bool animated) override;

    int numberOfSectionsInTableView(TableView* tableView) override;
    int numberOfRowsInSection(TableView* tableView, int section) override;
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView* tableView,
                                                         const IndexPath& indexPath) override;
    double heightForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;

private:
    QList<std::shared_ptr<TableViewCell>> fieldRows() const;

    Contacts invitees_;
    Contacts refused_;
    std::shared_ptr<UserAccount> userAccount_;
    std::shared_ptr<GroupChat> existingGroupChat_;
    const std::shared_ptr<Navigator> navigator_;
    std::shared_ptr<LabelNameValueCell> inviteesCell_;
    std::shared_ptr<LabelNameValueCell> refusedCell_;
    std::shared_ptr<EditNameValueCell> inviteMessage_;
    std::shared_ptr<EditNameValueCell> chatRoomName_;
    std::shared_ptr<EditNameValueCell> chatRoomServer_;
    bool isXMPP_ = false;
};
