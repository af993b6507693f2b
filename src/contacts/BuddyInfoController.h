#pragma once

#include "platform/addressbookui/NewPersonViewControllerDelegate.h"
#include "platform/addressbookui/PeoplePickerDelegate.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "shell/EditSelectionDelegate.h"
#include "shell/EditTextDelegate.h"
#include "shell/UITableViewPelluneController.h"

#include <QString>

#include <memory>
#include <vector>

class Navigator;
class ABPersonObject;
class Account;
class AccountInfoHeadingView;
class BarButtonItem;
class BuddyAccount;
class BuddyInfoFooterView;
class Button;
class Notification;
class PopoverController;
class SegmentedControl;
class TableViewCell;
class View;

// The details of one contact, or of an address-book person and the contacts on its card: the
// handles, presence, profile, nickname and group (edited through the server), a pounce, blocking,
// deleting or adding to the buddy list, the favorites, a chat, and the link to an address-book
// card (BuddyInfoCardLink.cpp). A row of service segments under the heading switches between a
// person and each of its contacts. Shown in a popover when opened from a view, else pushed.
class BuddyInfoController : public UITableViewPelluneController,
                            public PeoplePickerDelegate,
                            public NewPersonViewControllerDelegate,
                            public EditSelectionDelegate,
                            public EditTextDelegate,
                            public ActionSheetDelegate,
                            public AlertViewDelegate {
public:
    static constexpr double kRowHeight = 40;
    static constexpr double kButtonHeight = 40;
    static constexpr double kFadeDuration = 0.25;
    // The fade of the favorites button going.
    static constexpr double kFavoriteFadeDuration = 0.3;

    // A person goes into person mode, a contact into contact mode. Its chat button opens the
    // chat through the navigator; without one it opens none and says so in the log.
    static std::shared_ptr<BuddyInfoController> initWithAccount(const std::shared_ptr<Account>& account,
                                                                std::shared_ptr<Navigator> navigator);
    BuddyInfoController(const std::shared_ptr<Account>& account, std::shared_ptr<Navigator> navigator);
    ~BuddyInfoController() override;

    // In a popover from the view, else pushed on the controller's navigation controller.
    void launchFromController(ViewController& controller, View* fromView);
    // A chat's peer: a room's details (with the room screens), any other peer's details pushed.
    static void pushChatDetailView(const std::shared_ptr<Account>& peer, ViewController& controller,
                                   std::shared_ptr<Navigator> navigator);
    // The details of any account, the one way they open: a room's pushed, any other launched
    // from the controller (in a popover from the view when there is one); none opens nothing. A
    // room's details get the navigator.
    static void showDetails(const std::shared_ptr<Account>& account, ViewController& from, View* fromView,
                            std::shared_ptr<Navigator> navigator);

    const std::shared_ptr<BuddyAccount>& buddyAccount() const { return buddyAccount_; }
    const std::shared_ptr<ABPersonObject>& personObject() const { return personObject_; }
    std::shared_ptr<Account> shownAccount() const;
    AccountInfoHeadingView* headerView() const { return headerView_.get(); }
    SegmentedControl* serviceTabs() const { return serviceTabs_.get(); }
    BuddyInfoFooterView* footer() const { return footer_.get(); }
    Button* chatButton() const { return chatButton_.get(); }
    Button* favButton() const { return favButton_.get(); }
    Button* linkToABCardButton() const { return linkToABCardButton_.get(); }
    Button* addRemoveButton() const { return addRemoveButton_.get(); }
    Button* blockButton() const { return blockButton_.get(); }
    // The shown rows, section by section.
    const std::vector<std::vector<std::shared_ptr<TableViewCell>>>& sections() const { return sections_; }
    // The row with that key, null when none shows.
    TableViewCell* cellWithKey(const QString& key) const;
    PopoverController* cardPopover() const { return popover_.get(); }

    void invalidateData();
    void rebuildHeader();
    void resizeHeader();
    void rebuildServiceSegments();
    void serviceSegmentChanged();
    void rebuildCells();
    void updateFooter();
    void layoutFooter();
    void doTransition();

    // Actions
    void pounceUnPounceBuddy();
    void chat();
    void chatWithBuddyAccount(const std::shared_ptr<BuddyAccount>& contact);
    void addToFavorites();
    void toggleBlockBuddy();
    void changePrivacySettingThenBlock();
    void addRemoveBuddy();
    void callUpdateContactWithNewGroup(const QString& group);
    void doEdit();
    void doneEdit();

    // The address-book card (BuddyInfoCardLink.cpp)
    void doLaunchSelectContactFromAddressBook();
    void doLaunchNewPersonCard();
    void delayLaunchControllerModal(const std::shared_ptr<ViewController>& controller);
    // Answers whether the card and the link went; a failure is told in an alert.
    bool linkToPerson(std::int32_t personID);
    bool unlinkPersonForBuddyAccount(const std::shared_ptr<BuddyAccount>& contact);
    void toContactTab();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // Table
    int numberOfSectionsInTableView(TableView* tableView) override;
    int numberOfRowsInSection(TableView* tableView, int section) override;
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView* tableView,
                                                         const IndexPath& indexPath) override;
    double heightForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    double heightForFooterInSection(TableView* tableView, int section) override;
    std::shared_ptr<View> viewForFooterInSection(TableView* tableView, int section) override;
    std::optional<IndexPath> willSelectRowAtIndexPath(TableView* tableView,
                                                      const IndexPath& indexPath) override;
    bool canEditRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    bool canMoveRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    TableViewCellEditingStyle editingStyleForRowAtIndexPath(TableView* tableView,
                                                            const IndexPath& indexPath) override;
    bool shouldIndentWhileEditingRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    void commitEditingStyle(TableView* tableView, TableViewCellEditingStyle style,
                            const IndexPath& indexPath) override;
    void moveRowAtIndexPath(TableView* tableView, const IndexPath& from, const IndexPath& to) override;

    // Edit screens
    bool editTextSaved(EditTextController* editor, const QString& savedText) override;
    bool editTextCancelled(EditTextController* editor) override;
    bool editSelectionSelected(EditSelectionController* picker, const QVariant& selectedObject,
                               bool isNewText) override;
    // The pounce question.
    void alertViewClickedButtonAtIndex(AlertView* alertView, int buttonIndex) override;
    // The delete question.
    void actionSheetClickedButtonAtIndex(ActionSheet* actionSheet, int buttonIndex) override;

    // The people picker and the new-card form.
    bool shouldContinueAfterSelectingPerson(PeoplePickerNavigationController* picker,
                                            const std::shared_ptr<AddressBookRecord>& person) override;
    bool shouldContinueAfterSelectingPersonProperty(PeoplePickerNavigationController* picker,
                                                    const std::shared_ptr<AddressBookRecord>& person,
                                                    PersonProperty property, int identifier) override;
    void peoplePickerDidCancel(PeoplePickerNavigationController* picker) override;
    void newPersonViewControllerDidComplete(NewPersonViewController* controller,
                                            const std::shared_ptr<AddressBookRecord>& person) override;

private:
    void observe(const std::shared_ptr<Account>& object);
    void onBuddyDataChange(const Notification& notification);
    void setUserNameCellAccessoryImage(TableViewCell& cell);
    std::shared_ptr<Button> createButton(const QString& title, std::function<void()> action);
    // In the popover this screen shows in, or else in a popover from the link button (the people
    // picker) or as a form sheet (the new card).
    void showCardScreen(const std::shared_ptr<ViewController>& screen, bool formSheet);
    void closeCardScreens();
    std::shared_ptr<ABPersonObject> shownPerson() const;
    std::shared_ptr<BuddyInfoController> self();

    std::shared_ptr<AccountInfoHeadingView> headerView_;
    const std::shared_ptr<Navigator> navigator_;
    std::shared_ptr<BuddyAccount> buddyAccount_;
    std::shared_ptr<ABPersonObject> personObject_;
    std::vector<std::shared_ptr<TableViewCell>> buddyCells_;
    std::vector<std::shared_ptr<TableViewCell>> profileCells_;
    std::vector<std::shared_ptr<TableViewCell>> groupCells_;
    std::vector<std::shared_ptr<TableViewCell>> imCells_;
    std::vector<std::shared_ptr<TableViewCell>> phoneCells_;
    std::vector<std::shared_ptr<TableViewCell>> emailCells_;
    std::vector<std::vector<std::shared_ptr<TableViewCell>>> sections_;
    std::shared_ptr<BuddyInfoFooterView> footer_;
    std::shared_ptr<Button> chatButton_;
    std::shared_ptr<Button> favButton_;
    std::shared_ptr<Button> linkToABCardButton_;
    std::shared_ptr<Button> addRemoveButton_;
    std::shared_ptr<Button> blockButton_;
    std::shared_ptr<BarButtonItem> editItem_;
    std::shared_ptr<BarButtonItem> doneItem_;
    std::shared_ptr<SegmentedControl> serviceTabs_;
    std::shared_ptr<View> headerWrapper_;
    std::shared_ptr<PopoverController> popover_;
    // While a card screen takes the place of this screen in the popover it shows in: that
    // popover, and this screen's navigation to put back.
    std::weak_ptr<PopoverController> hostPopover_;
    std::shared_ptr<ViewController> detailsContent_;
    std::weak_ptr<ViewController> newPersonForm_;
};
