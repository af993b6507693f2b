/*
 * Declares a controller that is at once the table's data source, the table's delegate and the
 * tiles' action delegate, so the table's questions and the taps on tiles come back to one object.
 * The room and the navigator are handed in at construction, and the navigator pointer is never
 * replaced afterwards. Current and former participants are told apart by section numbers that
 * methods return, not by constants, so callers should ask for a section instead of assuming its
 * position. Cells, header and buttons are held in shared pointers, and outsiders get raw pointers
 * to them.
 */
#pragma once

#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/TableViewDelegate.h"
#include "screenkit/AccountTileActionDelegate.h"
#include "shell/UIViewPelluneController.h"

#include <memory>

class Navigator;
class AccountInfoHeadingView;
class BarButtonItem;
class BigRedButton;
class BuddyAccount;
class EditNameValueSwitchCell;
class GroupChat;
class LabelNameValueCell;
class NavigationController;
class Notification;
class PopoverController;
class TableView;
class UserAccount;

// The information screen of one chat room: the own account in it, its auto-join setting, who is
// in the room and who left, and the commands to invite, re-invite, leave and join again. It
// follows the room's state changes.
class GroupChatInfoController : public UIViewPelluneController,
                                public TableViewDataSource,
                                public TableViewDelegate,
                                public AccountTileActionDelegate {
public:
    static constexpr int kTileTag = 99;

    // The navigator opens a participant's details and the invite form; without one they log
    // that there is none.
    static std::shared_ptr<GroupChatInfoController> initWithGroupChat(const std::shared_ptr<GroupChat>& room,
                                                                      std::shared_ptr<Navigator> navigator);
    // Public, as std::make_shared requires. The navigator comes by value so that it can be moved
    // into its member.
    GroupChatInfoController(const std::shared_ptr<GroupChat>& room, std::shared_ptr<Navigator> navigator);
    ~GroupChatInfoController() override;

    // Pushed on the caller's navigation controller (the contact details).
    static std::shared_ptr<GroupChatInfoController> pushFrom(const std::shared_ptr<GroupChat>& room,
                                                             ViewController& from,
                                                             std::shared_ptr<Navigator> navigator);
    // In a popover of its own from the item (the chats pane's info button); the caller keeps the
    // popover while it shows.
    static std::shared_ptr<PopoverController> presentInPopover(const std::shared_ptr<GroupChat>& room,
                                                               BarButtonItem* item,
                                                               std::shared_ptr<Navigator> navigator);

    // Returns a reference to the member, so a caller that needs the room after the controller is
    // gone must copy the shared pointer.
    const std::shared_ptr<GroupChat>& groupChat() const { return groupChat_; }
    // The raw pointers handed out here are borrowed: the controller keeps ownership, and the
    // result is null while the member behind it is unset.
    TableView* tableView() const { return tableView_.get(); }
    AccountInfoHeadingView* headerView() const { return headerView_.get(); }
    // Not const, unlike the plain accessors around it, so calling it may change the controller.
    LabelNameValueCell* userAccountCell();
    EditNameValueSwitchCell* autoJoinCell();
    BigRedButton* leaveChatButton() const { return leaveChatButton_.get(); }
    BigRedButton* rejoinChatButton() const { return rejoinChatButton_.get(); }
    // The footer button shown now; null for none.
    BigRedButton* footerButton();
    // False from construction on, until something sets the flag.
    bool isLoaded() const { return loaded_; }

    bool showsParticipants();
    bool showsFormerParticipants();
    int participantsSection();
    int formerParticipantsSection();
    // Takes the section as well as the row, because row numbers start again at 0 in each section
    // and both participant lists can have a row 0.
    std::shared_ptr<Account> accountAtRow(int row, int section);
    // Static, so the answer rests on the account passed in and needs neither a controller nor its
    // room.
    static bool isRejoinAllowed(const UserAccount& account);

    void invalidateData();
    void startReinvite();
    void inviteNewParticipants();
    void onSwitchValueChanged();
    void doReinvite(const std::shared_ptr<BuddyAccount>& contact);
    void endChat();
    void doEnd();
    void rejoinChat();

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

    int numberOfSectionsInTableView(TableView* tableView) override;
    int numberOfRowsInSection(TableView* tableView, int section) override;
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView* tableView,
                                                         const IndexPath& indexPath) override;
    QString titleForHeaderInSection(TableView* tableView, int section) override;
    // The editing methods form one chain: the table asks whether a row can be edited, then for its
    // style and the title of its delete button, and calls commitEditingStyle once the user
    // confirms. Their answers for a row have to agree with each other.
    bool canEditRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    void commitEditingStyle(TableView* tableView, TableViewCellEditingStyle style,
                            const IndexPath& indexPath) override;
    double heightForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    double heightForHeaderInSection(TableView* tableView, int section) override;
    // Goes with viewForFooterInSection: a footer view shows properly only if the same section also
    // reports a height for it.
    double heightForFooterInSection(TableView* tableView, int section) override;
    std::shared_ptr<View> viewForFooterInSection(TableView* tableView, int section) override;
    // An empty optional refuses the selection; returning an index path lets the table select that
    // row.
    std::optional<IndexPath> willSelectRowAtIndexPath(TableView* tableView,
                                                      const IndexPath& indexPath) override;
    TableViewCellEditingStyle editingStyleForRowAtIndexPath(TableView* tableView,
                                                            const IndexPath& indexPath) override;
    QString titleForDeleteConfirmationButtonForRowAtIndexPath(TableView* tableView,
                                                              const IndexPath& indexPath) override;

    void onMainAction(const std::shared_ptr<Account>& account, AccountTile* fromView) override;
    void onAccessoryAction(const std::shared_ptr<Account>& account, AccountTile* fromView) override;
    // The question carries no account, so the answer holds for all tiles of this screen and cannot
    // differ between participants.
    bool hideAccessoryAction() override { return true; }

private:
    // Declared ahead of the other data members, so it is initialized before them, whatever order
    // an initializer list uses, and destroyed after them.
    const std::shared_ptr<Navigator> navigator_;
    void buildHeader();
    void buildFooter();
    void onGroupChatDataChange(const Notification& notification);
    bool isOwnAccount(const Account& account) const;
    double tileRowHeight() const;

    // Shared ownership: the room object stays alive at least as long as this controller holds it.
    std::shared_ptr<GroupChat> groupChat_;
    std::shared_ptr<TableView> tableView_;
    std::shared_ptr<AccountInfoHeadingView> headerView_;
    std::shared_ptr<LabelNameValueCell> userAccountCell_;
    std::shared_ptr<EditNameValueSwitchCell> autoJoinCell_;
    std::shared_ptr<BigRedButton> leaveChatButton_;
    std::shared_ptr<BigRedButton> rejoinChatButton_;
    // One value for the whole controller, 0 until it is set.
    double rowHeight_ = 0;
    bool loaded_ = false;
};
