#pragma once

#include "platform/ui/TextField.h"
#include "shell/UITableViewPelluneController.h"

#include <QList>
#include <QString>

#include <memory>

class BarButtonItem;
class EditNameValueCell;
class EditNameValueSwitchCell;
class LabelNameValueCell;
class Navigator;
class TableViewCell;
class UserAccount;
class ViewController;

// The form that joins a chat room by name with one own account: the room, for XMPP accounts
// the room server and a password, and whether the room is joined automatically from then on.
// The room's chat opens when the server reports the room joined, not from here.
class JoinChatRoomController : public UITableViewPelluneController, public TextFieldDelegate {
public:
    // The join goes through the session the navigator lends.
    static std::shared_ptr<JoinChatRoomController>
    initWithAccount(const std::shared_ptr<UserAccount>& account, std::shared_ptr<Navigator> navigator);
    JoinChatRoomController(const std::shared_ptr<UserAccount>& account, std::shared_ptr<Navigator> navigator);
    ~JoinChatRoomController() override;

    // The form for the account over `from`: pushed when `from` is the account picker of a modal
    // stack, else a form sheet of its own that the navigator presents.
    static void launch(const std::shared_ptr<UserAccount>& account, ViewController& from,
                       Navigator& navigator);

    const std::shared_ptr<UserAccount>& userAccount() const { return userAccount_; }
    LabelNameValueCell* userAccountCell() const { return userAccountCell_.get(); }
    EditNameValueCell* chatRoomCell() const { return chatRoomCell_.get(); }
    // Null for an account that is not XMPP.
    EditNameValueCell* serverCell() const { return serverCell_.get(); }
    EditNameValueCell* passwordCell() const { return passwordCell_.get(); }
    EditNameValueSwitchCell* autoJoinCell() const { return autoJoinCell_.get(); }
    BarButtonItem* joinItem() const { return joinItem_.get(); }

    void onTextFieldChange(TextField* field, const QString& newString);
    // Answers whether the join was asked for; a refusal is shown and the form stays.
    bool doJoin();
    void doClose();

    void viewWillAppear(bool animated) override;

    int numberOfSectionsInTableView(TableView* tableView) override;
    int numberOfRowsInSection(TableView* tableView, int section) override;
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView* tableView,
                                                         const IndexPath& indexPath) override;
    double heightForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    std::optional<IndexPath> willSelectRowAtIndexPath(TableView* tableView,
                                                      const IndexPath& indexPath) override;

    bool shouldChangeCharactersInRange(TextField* field, TextRange range,
                                       const QString& replacement) override;
    bool textFieldShouldClear(TextField* field) override;

private:
    std::shared_ptr<UserAccount> userAccount_;
    const std::shared_ptr<Navigator> navigator_;
    std::shared_ptr<LabelNameValueCell> userAccountCell_;
    std::shared_ptr<EditNameValueCell> chatRoomCell_;
    std::shared_ptr<EditNameValueCell> serverCell_;
    std::shared_ptr<EditNameValueCell> passwordCell_;
    std::shared_ptr<EditNameValueSwitchCell> autoJoinCell_;
    QList<std::shared_ptr<TableViewCell>> roomCells_;
    std::shared_ptr<BarButtonItem> joinItem_;
};
