/*
 * Runs a two-section form: the account in the first, the room's settings in the second. The
 * constructor makes all cells up front, and the table methods only hand them out; roomCells_ gives
 * both the number and the order of the second section's rows. Text edits arrive through the
 * delegate methods before the field itself changes and go on to onTextFieldChange, which switches
 * the Join button. doJoin reads the fields, passes them to the server session and, if that was
 * possible, schedules the closing of the form.
 */
#include "rooms/JoinChatRoomController.h"

#include "foundation/Log.h"
#include "foundation/Preferences.h"
#include "foundation/Util.h"
#include "model/Service.h"
#include "model/UserAccount.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableView.h"
#include "rooms/RoomFormCells.h"
#include "screenkit/AccountServerCall.h"
#include "screenkit/Navigator.h"
#include "session/Server.h"
#include "shell/EditNameValueCell.h"
#include "shell/EditNameValueSwitchCell.h"
#include "shell/EditScreenCloser.h"
#include "shell/EditSelectionController.h"
#include "shell/ImageHelpers.h"
#include "shell/LabelNameValueCell.h"
#include "shell/NameColumn.h"
#include "shell/PelluneNavigationController.h"
#include "shell/ServiceIcons.h"
#include "shell/TableStyling.h"

#include <algorithm>

namespace {

constexpr const char* kClassName = "JoinChatRoomController";
constexpr double kRowHeight = 44;
constexpr qreal kNameWidth = 110;
const QString kCloseKey = QStringLiteral("close");

} // namespace

std::shared_ptr<JoinChatRoomController>
JoinChatRoomController::initWithAccount(const std::shared_ptr<UserAccount>& account,
                                        std::shared_ptr<Navigator> navigator)
{
    return std::make_shared<JoinChatRoomController>(account, std::move(navigator));
}

JoinChatRoomController::JoinChatRoomController(const std::shared_ptr<UserAccount>& account,
                                               std::shared_ptr<Navigator> navigator)
    : UITableViewPelluneController(TableViewStyle::Grouped), userAccount_(account),
      navigator_(std::move(navigator))
{
    // Balanced by the destroyed call in the destructor, which must use the same name.
    InstanceCount::created(kClassName);
    setTitle(RoomFormCells::text("join.chat.room", "Join Chat Room"));
    // The action captures a bare this, so lifetime() goes along to tie it to the controller; the
    // navigation item shares ownership of the button.
    joinItem_ = std::make_shared<BarButtonItem>(
        RoomFormCells::text("button.join.chatroom", "Join"), BarButtonItemStyle::Done,
        [this](BarButtonItem*) { doJoin(); }, lifetime());
    // The room field starts empty and no edit has been reported yet, so the button has to be
    // switched off by hand. The first typed character enables it.
    joinItem_->setEnabled(false);
    navigationItem()->setRightBarButtonItem(joinItem_);
    navigationItem()->setLeftBarButtonItem(std::make_shared<BarButtonItem>(
        BarButtonSystemItem::Cancel, [this](BarButtonItem*) { doClose(); }, lifetime()));

    userAccountCell_ =
        std::make_shared<LabelNameValueCell>(TableViewCellStyle::Default, QStringLiteral("userAccountCell"));
    userAccountCell_->setNameString(RoomFormCells::text("label.your.account", "Your Account"));
    userAccountCell_->setMultiline(false);
    // A null account is tolerated here and in the XMPP test below: the value stays empty and only
    // the rows common to all accounts are made.
    userAccountCell_->setValueString(account ? account->username() : QString());
    auto serviceIcon = std::make_shared<ImageView>(ImageHelpers::imageScaledKeepingAspectRatioForSize(
        ServiceIcons::serviceImage48x(account.get()), QSizeF(24, 24)));
    serviceIcon->setFrame(QRectF(0, 0, 24, 24));
    userAccountCell_->setAccessoryView(serviceIcon);

    // The order of the appends is the order of the rows. An XMPP account gets four: room, server,
    // password, auto join. Others get two: room and auto join.
    chatRoomCell_ = RoomFormCells::textCell(
        QStringLiteral("chatRoomCell"), RoomFormCells::text("label.chatroom", "Chat Room"), QString(),
        RoomFormCells::text("label.chatroom.placeholder", "Enter Chat Room Name"), this);
    roomCells_.append(chatRoomCell_);
    // For other accounts serverCell_ and passwordCell_ stay null, so code that uses them has to
    // test them first, as doJoin and the destructor do.
    if (account && account->isXMPP()) {
        serverCell_ = RoomFormCells::textCell(
            QStringLiteral("serverCell"), RoomFormCells::text("label.chatroom.server", "Server"), QString(),
            Util::localizedString(QStringLiteral("label.chatroom.server.placeholder"),
                                  Preferences::exampleChatRoomServer()),
            this);
        // Set as real text and not as a placeholder, so doJoin sends this server even if the user
        // never touches the field.
        if (account->service() == ServiceGTalk)
            serverCell_->value()->setText(Preferences::googleTalkGroupChatServer());
        roomCells_.append(serverCell_);
        passwordCell_ = RoomFormCells::textCell(
            QStringLiteral("passwordCell"), RoomFormCells::text("label.password", "Password"), QString(),
            RoomFormCells::text("label.password.placeholder",
                                "Optional (Required if the ChatRoom is protected)"),
            this);
        passwordCell_->value()->setSecureTextEntry(true);
        roomCells_.append(passwordCell_);
    }
    autoJoinCell_ = std::make_shared<EditNameValueSwitchCell>(QRectF(), QStringLiteral("autoJoinCell"));
    autoJoinCell_->name()->setText(RoomFormCells::text("label.auto.join", "Auto Join"));
    autoJoinCell_->value()->setOn(false);
    roomCells_.append(autoJoinCell_);
    // Wide enough for "Your Account", and the same on every row so the values line up.
    NameColumn::align({userAccountCell_.get(), chatRoomCell_.get(), serverCell_.get(), passwordCell_.get(),
                       autoJoinCell_.get()},
                      kNameWidth);
}

JoinChatRoomController::~JoinChatRoomController()
{
    // The fields were given this object as a bare delegate pointer, and a cell can outlive the
    // controller if someone else still shares it. Clearing the delegate keeps a late edit from
    // calling into a destroyed object. The members still exist while the destructor's body runs.
    for (EditNameValueCell* cell : {chatRoomCell_.get(), serverCell_.get(), passwordCell_.get()}) {
        if (cell != nullptr)
            cell->value()->setDelegate(nullptr);
    }
    InstanceCount::destroyed(kClassName);
}

void JoinChatRoomController::launch(const std::shared_ptr<UserAccount>& account, ViewController& from,
                                    Navigator& navigator)
{
    // shared_from_this needs a navigator that a shared_ptr already owns; otherwise it throws
    // std::bad_weak_ptr.
    auto form = initWithAccount(account, navigator.shared_from_this());
    NavigationController* stack = from.navigationController();
    // Both conditions count: a picker that is not in a navigation stack has nowhere to push, so it
    // falls through to the modal sheet like any other origin.
    if (dynamic_cast<EditSelectionController*>(&from) != nullptr && stack != nullptr) {
        stack->pushViewController(form, true);
        return;
    }
    navigator.presentModal(EditScreenCloser::navigationControllerPelluneStyle(form), ModalPresentationStyle::FormSheet,
                           &from);
}

void JoinChatRoomController::onTextFieldChange(TextField* field, const QString& newString)
{
    // The text is passed in because the field still holds the old one at this moment. Edits in the
    // server and password fields leave the button alone, since only the room name is required.
    if (field == chatRoomCell_->value())
        joinItem_->setEnabled(!newString.isEmpty());
}

bool JoinChatRoomController::doJoin()
{
    const QString room = chatRoomCell_->value()->text();
    // A form without these rows passes empty strings for the server and the password.
    const QString server = serverCell_ ? serverCell_->value()->text() : QString();
    const QString password = passwordCell_ ? passwordCell_->value()->text() : QString();
    const bool autoJoin = autoJoinCell_->value()->isOn();
    // The password is deliberately absent from this line; keep it out of the log.
    Log::debug([&] { return QStringLiteral("Will join chatroom %1 on server %2").arg(room, server); });
    // The lambda works on the session lent for this call only. On false the form stays open with
    // its input, so the user can try again.
    if (!AccountServerCall::run(navigator_.get(), QStringLiteral("join the room"), [&](Server& session) {
            session.joinChatRoom(userAccount_, room, server, password, false, autoJoin);
        }))
        return false;
    // Scheduled with no delay instead of called directly, so that doJoin can return to the
    // button's action before the form goes away.
    performLater(kCloseKey, 0, [this] { doClose(); });
    return true;
}

void JoinChatRoomController::doClose()
{
    EditScreenCloser::closeEditViewControllerForModal(*this, false);
}

void JoinChatRoomController::viewWillAppear(bool animated)
{
    UITableViewPelluneController::viewWillAppear(animated);
    TableStyling::setPelluneStyle(*tableView());
    // Puts the cursor in the one required field each time the form appears.
    chatRoomCell_->value()->becomeFirstResponder();
}

int JoinChatRoomController::numberOfSectionsInTableView(TableView*)
{
    return 2;
}

int JoinChatRoomController::numberOfRowsInSection(TableView*, int section)
{
    return section == 0 ? 1 : static_cast<int>(roomCells_.size());
}

std::shared_ptr<TableViewCell> JoinChatRoomController::cellForRowAtIndexPath(TableView*,
                                                                             const IndexPath& indexPath)
{
    if (indexPath.section == 0)
        return userAccountCell_;
    // The bounds are tested before at(), which does not accept an index outside the list. Such a
    // row, or another section, falls through to null.
    if (indexPath.section == 1 && indexPath.row >= 0 && indexPath.row < roomCells_.size())
        return roomCells_.at(indexPath.row);
    return nullptr;
}

double JoinChatRoomController::heightForRowAtIndexPath(TableView*, const IndexPath&)
{
    return kRowHeight;
}

std::optional<IndexPath> JoinChatRoomController::willSelectRowAtIndexPath(TableView*, const IndexPath&)
{
    // The rows are inputs, not choices, so no row can be selected.
    return std::nullopt;
}

bool JoinChatRoomController::shouldChangeCharactersInRange(TextField* field, TextRange range,
                                                           const QString& replacement)
{
    // The field asks before it applies the edit, so the coming text has to be worked out here.
    // With "room", a range at 4 of length 0 and the replacement "s" give "rooms"; a range at 0 of
    // length 4 and an empty replacement give an empty text, which disables Join.
    const QString before = field->text();
    // The start is clamped first because the permitted length depends on it. For a four-character
    // text, location 10 and length 5 become 4 and 0, so the replacement is appended.
    const qsizetype from = std::clamp<qsizetype>(range.location, 0, before.size());
    const qsizetype length = std::clamp<qsizetype>(range.length, 0, before.size() - from);
    // QString::replace changes the string it is called on, hence the copy of the const text.
    onTextFieldChange(field, QString(before).replace(from, length, replacement));
    return true;
}

bool JoinChatRoomController::textFieldShouldClear(TextField* field)
{
    // Clearing empties the field as a whole, without a range to compute from, so the empty text is
    // reported directly; Join goes off if this was the room field.
    onTextFieldChange(field, QString());
    return true;
}
