#pragma once

#include "chat/MultiTextFieldViewDelegate.h"
#include "contacts/BuddySearchDelegateDataSource.h"
#include "contacts/BuddySearchViewsDelegate.h"
#include "platform/addressbookui/PeoplePickerDelegate.h"
#include "platform/ui/TextField.h"
#include "screenkit/AccountTileActionDelegate.h"
#include "shell/EditSelectionDelegate.h"
#include "shell/UIViewPelluneController.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

class Account;
class BuddyAccount;
class BuddySearchDelegate;
class Button;
class Navigator;
class FileTransfer;
class GroupChat;
class MultiTextFieldView;
class PopoverController;
class UserAccount;
class View;

// The form that starts a chat: recipients picked from a live contact search or typed as a
// handle (one contact opens its chat, several start a room), a mobile number sent as SMS
// through an AIM or Yahoo account, or more people for an open room. Always the root of a
// navigation controller presented modally; it closes when the chat opens.
class NewChatController : public UIViewPelluneController,
                          public MultiTextFieldViewDelegate,
                          public TextFieldDelegate,
                          public BuddySearchDelegateDataSource,
                          public BuddySearchViewsDelegate,
                          public AccountTileActionDelegate,
                          public EditSelectionDelegate,
                          public PeoplePickerDelegate {
public:
    // How long after the chat shows an initial text is sent.
    static constexpr double kInitialMessageDelay = 0.3;

    // The navigator gives the room form for several recipients; without one the form says rooms
    // cannot be started from here.
    static std::shared_ptr<NewChatController> initForNewIM(std::shared_ptr<Navigator> navigator);
    static std::shared_ptr<NewChatController> initForNewSMS(std::shared_ptr<Navigator> navigator);
    static std::shared_ptr<NewChatController> initForInvite(const std::shared_ptr<GroupChat>& room,
                                                            std::shared_ptr<Navigator> navigator);
    explicit NewChatController(std::shared_ptr<Navigator> navigator);
    ~NewChatController() override;

    // What to send once the chat opens, and titles in place of the defaults (null keeps them).
    void setInitialMessage(const QString& text, const QString& imTitle, const QString& smsTitle);
    void setInitialMessage(const std::shared_ptr<FileTransfer>& file, const QString& imTitle,
                           const QString& smsTitle);

    bool isSMSMode() const { return smsMode_; }
    bool isOnlineForSMSEnabledAccount() const { return onlineForSMSEnabledAccount_; }
    const QList<std::shared_ptr<BuddyAccount>>& invitees() const { return invitees_; }
    const std::shared_ptr<Account>& selectedAccount() const { return selectedAccount_; }
    MultiTextFieldView* multiTextField() const { return multiTextField_.get(); }
    TextField* smsTextField() const { return smsTextField_.get(); }
    View* smsParentView() const { return smsParentView_.get(); }
    BuddySearchDelegate* searchDelegate() const { return searchDelegate_.get(); }
    Button* addressBookButton() const { return addressBookButton_.get(); }

    // An optional "+" and then 10 to 15 digits.
    static bool isValidSMSNumber(const QString& number);
    static QString formatSMSNumber(const QString& number, const UserAccount& account);

    void setupForIM();
    void setupForSMS();
    void updateTitle();
    void updateRightNavbarItem();
    void inviteesChanged();
    std::shared_ptr<UserAccount> selectedUserAccount() const;

    void handleCancel();
    // Go in IM mode.
    void pushMainScreen();
    void pushMainScreen(const std::shared_ptr<Account>& account);
    void doStartAsNonBuddy();
    void pushNonBuddyChat(const QString& handle, const std::shared_ptr<UserAccount>& account);
    void pushPeerToPeerChat();
    void pushGroupChatScreen();
    void doLaunchAddressBookForSMS();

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

    // The number input.
    bool textFieldShouldReturn(TextField* field) override;

    // The contact search.
    QList<std::shared_ptr<Account>> allAccounts() override;
    double topPositionForSearchViews() override;
    void onMainAction(const std::shared_ptr<Account>& account, AccountTile* fromView) override;
    void onAccessoryAction(const std::shared_ptr<Account>& account, AccountTile* fromView) override;
    bool hideAccessoryAction() override { return true; }

    // The account picker.
    bool editSelectionSelected(EditSelectionController* picker, const QVariant& selectedObject,
                               bool isNewText) override;

    // The people picker of the number's button.
    bool shouldContinueAfterSelectingPerson(PeoplePickerNavigationController* picker,
                                            const std::shared_ptr<AddressBookRecord>& person) override;
    bool shouldContinueAfterSelectingPersonProperty(PeoplePickerNavigationController* picker,
                                                    const std::shared_ptr<AddressBookRecord>& person,
                                                    PersonProperty property, int identifier) override;
    void peoplePickerDidCancel(PeoplePickerNavigationController* picker) override;

private:
    const std::shared_ptr<Navigator> navigator_;
    void setUp();
    void setRightButton(const QString& title, BarButtonItemStyle style, std::function<void()> action);
    void closePeoplePicker();

    bool onlineForSMSEnabledAccount_ = false;
    std::shared_ptr<Account> selectedAccount_;
    QString nickname_;
    std::shared_ptr<MultiTextFieldView> multiTextField_;
    std::shared_ptr<TextField> smsTextField_;
    std::shared_ptr<View> smsParentView_;
    std::shared_ptr<Button> addressBookButton_;
    bool smsMode_ = false;
    // The chat is with a typed or picked number, which the SMS form makes a mobile contact.
    bool numberChat_ = false;
    std::optional<QString> initialText_;
    std::shared_ptr<FileTransfer> initialFile_;
    QString initialIMTitle_;
    QString initialSMSTitle_;
    std::weak_ptr<GroupChat> existingGroupChat_;
    QList<std::shared_ptr<BuddyAccount>> invitees_;
    std::unique_ptr<BuddySearchDelegate> searchDelegate_;
    std::shared_ptr<PopoverController> popover_;
};
