#pragma once

#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "shell/EditSelectionDelegate.h"
#include "shell/UITableViewPelluneController.h"

#include <QString>

#include <memory>

class BuddyAccount;
class EditNameValueCell;
class EditNameValueSelectionCell;
class LabelNameValueCell;
class Navigator;
class TableViewCell;
class UserAccount;

// Adds a contact to one of the own accounts' buddy lists (typed in, or a known contact that is
// not on the list), and answers another user's request to add the user: an alert to deny or
// accept, and for a requester not yet on the list this form to accept and add. A new contact is
// found or created in the registry, so one key never has two contact objects.
class AddBuddyController : public UITableViewPelluneController,
                           public EditSelectionDelegate,
                           public AlertViewDelegate,
                           public ActionSheetDelegate {
public:
    static constexpr double kRowHeight = 44;

    // The navigator presents the form and the account picker; without one neither opens.
    static std::shared_ptr<AddBuddyController> initWithNonBuddy(const std::shared_ptr<BuddyAccount>& contact,
                                                                bool isForAcceptingBuddyAddRequest,
                                                                std::shared_ptr<Navigator> navigator);
    AddBuddyController(const std::shared_ptr<BuddyAccount>& contact, bool isForAcceptingBuddyAddRequest,
                       std::shared_ptr<Navigator> navigator);
    ~AddBuddyController() override;

    // Adding: the form as a form sheet. Answering: the authorization alert first.
    void startFromController(ViewController* controller);

    bool isAcceptingBuddyAddRequest() const { return acceptingBuddyAddRequest_; }
    const std::shared_ptr<BuddyAccount>& nonBuddy() const { return nonBuddy_; }
    const std::shared_ptr<UserAccount>& userAccount() const { return userAccount_; }
    TableViewCell* accountCell() const { return accountCell_.get(); }
    TableViewCell* usernameCell() const { return usernameCell_.get(); }
    EditNameValueCell* nicknameCell() const { return nicknameCell_.get(); }
    EditNameValueSelectionCell* groupCell() const { return groupCell_.get(); }
    // Trimmed; empty for none.
    QString nickname() const;
    QString group() const;
    bool isAccountChangeable() const;

    void updateUserAccount();
    void doSave();
    void doCancel();
    void doClose();
    void saveAddBuddy(const QString& username);
    void saveDenyAdd();
    void saveAcceptAdd(bool alsoAdd);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void onKeyboardWillShow() override;
    void onKeyboardDidHide() override;

    int numberOfSectionsInTableView(TableView* tableView) override;
    int numberOfRowsInSection(TableView* tableView, int section) override;
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView* tableView,
                                                         const IndexPath& indexPath) override;
    double heightForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    std::optional<IndexPath> willSelectRowAtIndexPath(TableView* tableView,
                                                      const IndexPath& indexPath) override;

    bool editSelectionSelected(EditSelectionController* picker, const QVariant& selectedObject,
                               bool isNewText) override;
    void alertViewClickedButtonAtIndex(AlertView* alertView, int buttonIndex) override;
    void actionSheetDidDismissWithButtonIndex(ActionSheet* actionSheet, int buttonIndex) override;

private:
    void presentForm();
    std::shared_ptr<AddBuddyController> self();

    std::shared_ptr<BuddyAccount> nonBuddy_;
    bool acceptingBuddyAddRequest_;
    const std::shared_ptr<Navigator> navigator_;
    std::shared_ptr<UserAccount> userAccount_;
    std::weak_ptr<ViewController> startFromController_;
    std::shared_ptr<TableViewCell> accountCell_;
    std::shared_ptr<TableViewCell> usernameCell_;
    std::shared_ptr<EditNameValueCell> nicknameCell_;
    std::shared_ptr<EditNameValueSelectionCell> groupCell_;
};
