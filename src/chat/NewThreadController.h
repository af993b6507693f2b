#pragma once

#include "chat/MultiTextFieldViewDelegate.h"
#include "contacts/BuddySearchDelegateDataSource.h"
#include "contacts/BuddySearchViewsDelegate.h"
#include "platform/addressbookui/PeoplePickerDelegate.h"
#include "platform/ui/NavigationController.h"
#include "screenkit/AccountTileActionDelegate.h"
#include "shell/UIViewPelluneController.h"

#include <QList>
#include <QString>

#include <memory>

class BottomBorderedUIView;
class BuddyAccount;
class BuddySearchDelegate;
class Button;
class HoxaAccount;
class Label;
class MultiTextFieldView;
class Navigator;
class Notification;
class TextField;
class TextView;

// The form that starts a subject thread on the maker's own service: recipients (the account's
// contacts found by search, typed e-mail addresses or people from the address book), a subject
// and a first message. It closes once the server has started the thread.
class NewThreadController : public UIViewPelluneController,
                            public MultiTextFieldViewDelegate,
                            public BuddySearchDelegateDataSource,
                            public BuddySearchViewsDelegate,
                            public AccountTileActionDelegate,
                            public PeoplePickerDelegate,
                            public NavigationControllerDelegate {
public:
    // The thread is started through the session the navigator lends, under its spinner.
    NewThreadController(const std::shared_ptr<HoxaAccount>& account, std::shared_ptr<Navigator> navigator);
    ~NewThreadController() override;
    // Sets up the buttons, which need the shared owner.
    static std::shared_ptr<NewThreadController>
    initNewThreadControllerWithHoxaAccount(const std::shared_ptr<HoxaAccount>& account,
                                           std::shared_ptr<Navigator> navigator);

    const std::shared_ptr<HoxaAccount>& hoxaAccount() const { return hoxaAccount_; }
    const QList<std::shared_ptr<BuddyAccount>>& invitees() const { return invitees_; }
    MultiTextFieldView* multiFieldView() const { return multiFieldView_.get(); }
    Label* subjectLabel() const { return subjectLabel_.get(); }
    TextField* subjectField() const { return subjectField_.get(); }
    TextView* messageView() const { return messageView_.get(); }
    BottomBorderedUIView* headingView() const { return headingView_.get(); }
    BuddySearchDelegate* searchDelegate() const { return searchDelegate_.get(); }
    Button* addressBookButton() const { return addressBookButton_.get(); }

    void doCancel();
    void doSend();
    void doLayout();
    void doLaunchAddressBook();
    // Makes the typed text a recipient: true when it was empty or an address, false otherwise.
    bool checkAddFreeformEmail();
    void onThreadStarted(bool succeeded);
    void onSearchGradientStateChange(const Notification& notification);

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void onKeyboardDidShow() override;
    void onKeyboardWillHide() override;

    // MultiTextFieldViewDelegate
    QList<std::shared_ptr<Account>> modelObjects() override;
    void viewboundsChanged() override;
    void textFieldReturnButtonClickedWithText(const QString& text) override;
    void textFieldDeleteButtonClicked(const std::shared_ptr<Account>& object) override;
    void searchWithText(const QString& text) override;

    // The contact search.
    QList<std::shared_ptr<Account>> allAccounts() override;
    double topPositionForSearchViews() override;
    void onMainAction(const std::shared_ptr<Account>& account, AccountTile* fromView) override;
    void onAccessoryAction(const std::shared_ptr<Account>& account, AccountTile* fromView) override;
    bool hideAccessoryAction() override { return true; }

    // The address book's e-mail addresses.
    bool shouldContinueAfterSelectingPerson(PeoplePickerNavigationController* picker,
                                            const std::shared_ptr<AddressBookRecord>& person) override;
    bool shouldContinueAfterSelectingPersonProperty(PeoplePickerNavigationController* picker,
                                                    const std::shared_ptr<AddressBookRecord>& person,
                                                    PersonProperty property, int identifier) override;
    void peoplePickerDidCancel(PeoplePickerNavigationController* picker) override;
    // Every screen of the picker asks for an address.
    void navigationControllerWillShowViewController(NavigationController* navigationController,
                                                    ViewController* viewController, bool animated) override;

private:
    void setUp();
    std::shared_ptr<BuddyAccount> buddyAccountAddressWithEmail(const QString& address, const QString& name);
    // False when the contact already was one.
    bool addInvitee(const std::shared_ptr<BuddyAccount>& contact);
    void closePeoplePicker();

    std::shared_ptr<HoxaAccount> hoxaAccount_;
    const std::shared_ptr<Navigator> navigator_;
    QList<std::shared_ptr<BuddyAccount>> invitees_;
    std::shared_ptr<MultiTextFieldView> multiFieldView_;
    std::shared_ptr<Label> subjectLabel_;
    std::shared_ptr<TextField> subjectField_;
    std::shared_ptr<TextView> messageView_;
    std::shared_ptr<BottomBorderedUIView> headingView_;
    std::shared_ptr<Button> addressBookButton_;
    std::unique_ptr<BuddySearchDelegate> searchDelegate_;
    std::shared_ptr<PeoplePickerNavigationController> picker_;
};
