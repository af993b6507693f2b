/*
 * Shows the form that starts a chat room or invites contacts into an existing one, and sends it.
 * The constructor settles the account first, sorts the invitees by it and builds the cells the
 * account needs; pushOn() is the entry that finds an account and shows the form. The table methods
 * serve those cells in two sections, the people and then the fields, with fieldRows() deciding
 * which fields appear. send() reads the texts back from the cells, makes the server call and
 * closes the form.
 */
#include "rooms/EditGroupChatFieldsController.h"

#include "foundation/Log.h"
#include "foundation/Preferences.h"
#include "foundation/Util.h"
#include "model/BuddyAccount.h"
#include "model/GroupChat.h"
#include "model/Service.h"
#include "model/UserAccount.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "rooms/RoomFormCells.h"
#include "screenkit/AccountServerCall.h"
#include "session/Server.h"
#include "shell/Alerts.h"
#include "shell/EditNameValueCell.h"
#include "shell/LabelNameValueCell.h"
#include "shell/NameColumn.h"
#include "shell/NameValueParts.h"
#include "shell/TableStyling.h"

namespace {

constexpr const char* kClassName = "EditGroupChatFieldsController";
constexpr double kRowHeight = 44;

// Puts "; " after each name, the last one too: Ann and Bob give "Ann; Bob; ". The pointers must
// not be null, which the constructor sees to by skipping empty invitees.
QString namesText(const EditGroupChatFieldsController::Contacts& contacts)
{
    QString names;
    for (const auto& contact : contacts)
        names += contact->display() + QStringLiteral("; ");
    return names;
}

// Gives a null string for a missing cell and for text of nothing but spaces, so callers have one
// form of "not filled in". The cell may be missing because the room fields exist for XMPP accounts
// alone.
QString trimmedOrNull(const EditNameValueCell* cell)
{
    if (cell == nullptr)
        return QString();
    const QString value = cell->value()->text().trimmed();
    return value.isEmpty() ? QString() : value;
}

// Matches the same object or two accounts that call themselves equal. Two null accounts match as
// well; one null and one set do not.
bool sameAccount(const std::shared_ptr<UserAccount>& a, const std::shared_ptr<UserAccount>& b)
{
    return a == b || (a && b && a->isEqual(*b));
}

} // namespace

// An existing room's own account wins over the one passed in, because an invitation has to go out
// under the account that is in the room. The initializer sets userAccount_ first; the sorting of
// invitees and the choice of fields below depend on it.
EditGroupChatFieldsController::EditGroupChatFieldsController(
    const Contacts& invitees, const std::shared_ptr<UserAccount>& userAccount,
    const std::shared_ptr<GroupChat>& existingGroupChat, std::shared_ptr<Navigator> navigator)
    : UITableViewPelluneController(TableViewStyle::Grouped),
      userAccount_(existingGroupChat && existingGroupChat->userAccount() ? existingGroupChat->userAccount()
                                                                         : userAccount),
      existingGroupChat_(existingGroupChat), navigator_(std::move(navigator))
{
    InstanceCount::created(kClassName);
    isXMPP_ = userAccount_ && userAccount_->isXMPP();
    for (const auto& contact : invitees) {
        if (!contact)
            continue;
        // Contacts of another account are kept apart and not dropped, so the form can name them.
        if (sameAccount(contact->userAccount(), userAccount_))
            invitees_.append(contact);
        else
            refused_.append(contact);
    }

    inviteesCell_ =
        std::make_shared<LabelNameValueCell>(TableViewCellStyle::Default, QStringLiteral("invitees"));
    inviteesCell_->setNameString(QStringLiteral("Invitees"));
    inviteesCell_->setKey(QStringLiteral("key"));
    inviteesCell_->setValueString(namesText(invitees_));
    inviteesCell_->setMultiline(true);
    if (!refused_.isEmpty()) {
        // Said in the form, so no one is invited under an account the user did not mean.
        refusedCell_ =
            std::make_shared<LabelNameValueCell>(TableViewCellStyle::Default, QStringLiteral("refused"));
        refusedCell_->setNameString(RoomFormCells::text("label.not.invited", "Not Invited"));
        // Both values go in with one arg() call, so a contact's name that happens to contain %2 is
        // not filled in again. The names end in "; ", which is why the format has no space after
        // %1.
        refusedCell_->setValueString(
            Util::localizedString(QStringLiteral("format.not.invited"),
                                  QStringLiteral("%1(not on %2, the account of this room)"))
                .arg(namesText(refused_), userAccount_ ? userAccount_->display() : QString()));
        refusedCell_->setMultiline(true);
    }

    // The handler uses this, so it is registered together with the controller's lifetime().
    navigationItem()->setRightBarButtonItem(std::make_shared<BarButtonItem>(
        RoomFormCells::text("button.sendInvite", "Send Invite"), BarButtonItemStyle::Done,
        [this](BarButtonItem*) { send(); }, lifetime()));
    setTitle(QStringLiteral("Chat Room"));

    const bool jabber = userAccount_ && userAccount_->service() == ServiceJabber;
    const QString enterFormat = RoomFormCells::text("format.enter.field.lowercase", "enter %@");
    // Works on a copy because replace() changes the string in place. With the fallback text, "Chat
    // Room" gives "enter chat room".
    auto enter = [&](const QString& rowName) {
        QString format = enterFormat;
        return format.replace(QStringLiteral("%@"), rowName.toLower());
    };
    // Other accounts get neither cell, so both pointers stay null and the getters below have to
    // allow for it.
    if (isXMPP_) {
        const QString roomRow = QStringLiteral("Chat Room");
        chatRoomName_ = RoomFormCells::textCell(
            QStringLiteral("chatRoom"), roomRow, existingGroupChat_ ? existingGroupChat_->room() : QString(),
            jabber ? enter(roomRow) : RoomFormCells::text("label.optional", "optional"));
        // The name of an existing room is shown but cannot be changed; both the cell and its text
        // field are switched off.
        if (existingGroupChat_) {
            chatRoomName_->setEnabled(false);
            chatRoomName_->value()->setEnabled(false);
        }
        const QString serverRow = QStringLiteral("Server");
        // Google Talk accounts start with the server from the preferences, others with an empty
        // field. The cell is built for an existing room too, though fieldRows() leaves it out
        // there.
        chatRoomServer_ = RoomFormCells::textCell(
            QStringLiteral("chatRoomServer"), serverRow,
            userAccount_->service() == ServiceGTalk ? Preferences::googleTalkGroupChatServer() : QString(),
            enter(serverRow));
    }
    QString messageFormat = RoomFormCells::text("format.groupchat.invite.message.lowercase", "%@");
    inviteMessage_ = RoomFormCells::textCell(
        QStringLiteral("inviteMessage"), QStringLiteral("Message"), QString(),
        messageFormat.replace(QStringLiteral("%@"), QStringLiteral("Join my chatroom")));
    // Cells that were not built go in as null pointers, among them refusedCell_ when everyone can
    // be invited.
    NameColumn::align({inviteesCell_.get(), refusedCell_.get(), chatRoomName_.get(), chatRoomServer_.get(),
                       inviteMessage_.get()},
                      NameValueParts::kDefaultNameWidth);
}

EditGroupChatFieldsController::~EditGroupChatFieldsController()
{
    InstanceCount::destroyed(kClassName);
}

std::shared_ptr<EditGroupChatFieldsController>
EditGroupChatFieldsController::pushOn(NavigationController& stack, const Contacts& invitees,
                                      const std::shared_ptr<GroupChat>& existingGroupChat,
                                      std::shared_ptr<Navigator> navigator)
{
    // The room's account comes first, then that of the first invitee; later invitees are not
    // asked. If the first is on account A and the second on B, the form opens for A and lists the
    // second as not invited.
    std::shared_ptr<UserAccount> account = existingGroupChat ? existingGroupChat->userAccount() : nullptr;
    if (!account && !invitees.isEmpty() && invitees.first())
        account = invitees.first()->userAccount();
    if (!account) {
        // No form is pushed in this case, so callers have to expect a null result.
        Log::error(QStringLiteral("a room needs an account: no invitees and no room"));
        return nullptr;
    }
    auto form = std::make_shared<EditGroupChatFieldsController>(invitees, account, existingGroupChat,
                                                                std::move(navigator));
    stack.pushViewController(form, true);
    return form;
}

QString EditGroupChatFieldsController::inviteMessage() const
{
    return trimmedOrNull(inviteMessage_.get());
}

QString EditGroupChatFieldsController::chatroom() const
{
    // Takes the name from the room itself and not from the field, so it also works for accounts
    // that have no room field.
    if (existingGroupChat_) {
        const QString room = existingGroupChat_->room().trimmed();
        return room.isEmpty() ? QString() : room;
    }
    return trimmedOrNull(chatRoomName_.get());
}

QString EditGroupChatFieldsController::chatroomServer() const
{
    return trimmedOrNull(chatRoomServer_.get());
}

// Sends the invitation or starts the room, then closes the form whatever came of it. The result
// tells whether the call was made with success, not whether the form closed.
bool EditGroupChatFieldsController::send()
{
    Server::Invitees contacts;
    // refused_ is left out on purpose; those contacts belong to another account.
    for (const auto& contact : invitees_)
        contacts.append(contact);
    // The session sends no invitation without invitees; said, not silently closed.
    const bool nobody = existingGroupChat_ && contacts.isEmpty();
    if (nobody)
        Alerts::showError(
            RoomFormCells::text("error.no.invitees", "No one to invite on this room's account"));
    // The order matters: with nobody to invite, the && stops before run() and the session is not
    // touched. A new room may be started without invitees, as nobody is set for existing rooms
    // alone.
    const bool sent =
        !nobody &&
        AccountServerCall::run(
            navigator_.get(),
            existingGroupChat_ ? QStringLiteral("invite into the room") : QStringLiteral("start the room"),
            [&](Server& session) {
                if (existingGroupChat_)
                    session.inviteToChatRoom(userAccount_, chatroom(), inviteMessage(), contacts);
                else
                    session.startChatRoom(userAccount_, chatroom(), chatroomServer(), inviteMessage(),
                                          contacts, Owner(), nullptr);
            });
    // The error alert, if any, stays over the screen below.
    const std::shared_ptr<ViewController> keep = weak_from_this().lock();
    // Closing may let go of the last reference to this controller while send() is still running;
    // keep holds it until the return.
    if (NavigationController* stack = navigationController())
        stack->dismissModalViewController(true);
    return sent;
}

void EditGroupChatFieldsController::viewWillAppear(bool animated)
{
    UITableViewPelluneController::viewWillAppear(animated);
    tableView()->setAllowsSelection(false);
    TableStyling::setPelluneStyle(*tableView());
    // The message is the one field each form has, so it is the one that can take the keyboard
    // without a test.
    inviteMessage_->value()->becomeFirstResponder();
}

// The single source for the second section: row count and cell lookup both use it and so cannot
// disagree. It gives one row without XMPP, two for an existing XMPP room and three for a new one.
QList<std::shared_ptr<TableViewCell>> EditGroupChatFieldsController::fieldRows() const
{
    QList<std::shared_ptr<TableViewCell>> rows{inviteMessage_};
    if (isXMPP_)
        rows.append(chatRoomName_);
    if (isXMPP_ && !existingGroupChat_)
        rows.append(chatRoomServer_);
    return rows;
}

int EditGroupChatFieldsController::numberOfSectionsInTableView(TableView*)
{
    return 2;
}

int EditGroupChatFieldsController::numberOfRowsInSection(TableView*, int section)
{
    // The second row of the people section exists only when some contact was refused.
    if (section == 0)
        return refusedCell_ ? 2 : 1;
    return section == 1 ? static_cast<int>(fieldRows().size()) : 0;
}

std::shared_ptr<TableViewCell>
EditGroupChatFieldsController::cellForRowAtIndexPath(TableView*, const IndexPath& indexPath)
{
    if (indexPath.section == 0) {
        if (indexPath.row == 0)
            return inviteesCell_;
        return indexPath.row == 1 ? refusedCell_ : nullptr;
    }
    const auto rows = fieldRows();
    // The bounds are tested first, so an index outside the current rows gives null instead of a
    // read past the list.
    if (indexPath.section == 1 && indexPath.row >= 0 && indexPath.row < rows.size())
        return rows.at(indexPath.row);
    return nullptr;
}

double EditGroupChatFieldsController::heightForRowAtIndexPath(TableView* tableView,
                                                              const IndexPath& indexPath)
{
    if (indexPath.section == 0) {
        const LabelNameValueCell* cell = indexPath.row == 0 ? inviteesCell_.get() : refusedCell_.get();
        // The people cells grow with their names: a cell that needs 61 gets 61, one that needs 30
        // still gets 44. A missing cell falls through to the plain row height.
        if (cell != nullptr)
            return std::max(kRowHeight, cell->minimumHeight(tableView->bounds().width()));
    }
    return kRowHeight;
}
