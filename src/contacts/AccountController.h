#pragma once

#include "contacts/BuddyIconSelectionDelegate.h"
#include "contacts/FBConnectDelegate.h"
#include "contacts/ServiceSelectionDelegate.h"
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/TableViewDelegate.h"
#include "platform/ui/TextInputTraits.h"
#include "shell/EditSelectionDelegate.h"
#include "shell/EditTextDelegate.h"
#include "shell/UIViewPelluneController.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <memory>
#include <vector>

class AccountInfoHeadingView;
class BarButtonItem;
class EditNameValueCell;
class FBConnectController;
class EditNameValueSelectionCell;
class LabelNameValueCell;
class Navigator;
class ServiceSelectionController;
class TableView;
class TableViewCell;
class TextField;
class UserAccount;

// Creates a new own account or shows and edits an existing one. A new account starts with the
// list of services, then shows the fields of the chosen service. An account is changed freely
// (Cancel and Save, a changeable user name) only until it has been online once; after that it
// has Log In or Log Out and is saved whenever the screen is left. Online accounts also show the
// properties the server keeps (profile, display name, privacy), which are sent at once.
// AccountControllerSaving.cpp holds what Save and leaving write. The screens it opens open through
// the navigator it is handed.
class AccountController : public UIViewPelluneController,
                          public ServiceSelectionDelegate,
                          public TableViewDataSource,
                          public TableViewDelegate,
                          public EditTextDelegate,
                          public EditSelectionDelegate,
                          public BuddyIconSelectionDelegate,
                          public FBConnectDelegate {
public:
    static constexpr double kChangeAccountDelay = 0.2;
    static constexpr int kNoService = -1;

    // Without an account: a new account, from the service list.
    AccountController(const std::shared_ptr<UserAccount>& account, std::shared_ptr<Navigator> navigator);
    ~AccountController() override;

    static std::shared_ptr<AccountController> initAsAddAccountModal(std::shared_ptr<Navigator> navigator);
    static std::shared_ptr<AccountController> initWithAccount(const std::shared_ptr<UserAccount>& account,
                                                              std::shared_ptr<Navigator> navigator);
    static std::shared_ptr<AccountController>
    initAsAddAccountWithService(std::int32_t service, std::shared_ptr<Navigator> navigator);

    const std::shared_ptr<UserAccount>& account() const { return account_; }
    const std::shared_ptr<UserAccount>& userAccount() const override { return account_; }
    std::int32_t selectedService() const { return selectedService_; }
    // The account's service, else the one chosen for the new account.
    std::int32_t service() const;
    bool isSaveClicked() const { return saveClicked_; }
    bool isSubviewClicked() const { return subviewClicked_; }

    ServiceSelectionController* serviceSelection() const { return serviceSelection_.get(); }
    AccountInfoHeadingView* headerView() const { return headerView_.get(); }
    TableView* accountTable() const { return accountTable_.get(); }
    BarButtonItem* saveButton() const { return saveButton_.get(); }
    EditNameValueCell* usernameCell() const { return usernameCell_.get(); }
    EditNameValueCell* passwordCell() const { return passwordCell_.get(); }
    EditNameValueCell* nicknameCell() const { return nicknameCell_.get(); }
    EditNameValueCell* jabberHost() const { return jabberHost_.get(); }
    EditNameValueCell* jabberPort() const { return jabberPort_.get(); }
    EditNameValueCell* jabberResource() const { return jabberResource_.get(); }
    EditNameValueCell* jabberPriority() const { return jabberPriority_.get(); }
    EditNameValueSelectionCell* legacySSL() const { return legacySSL_.get(); }
    EditNameValueSelectionCell* privacyControl() const { return privacyControl_.get(); }
    EditNameValueSelectionCell* aimProfile() const { return aimProfile_.get(); }
    const std::vector<std::shared_ptr<TableViewCell>>& primaryCells() const { return primaryCells_; }
    const std::vector<std::shared_ptr<TableViewCell>>& secondaryCells() const { return secondaryCells_; }

    // Building

    void serviceSelection(ServiceSelectionController* selection, std::int32_t service) override;
    void delayedChangeAccount();
    TableView* buildAccountView();
    void updateOnlineFields();
    void updateLogInOutButton();
    void logout();
    void changeStatus();
    void onTextFieldChange(TextField* field, const QString& newString);
    void onAccountsDataChange(const QList<std::shared_ptr<UserAccount>>& accounts);

    void doCancel();
    void doClose();

    void loadView() override;
    void viewWillDisappear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void onKeyboardDidShow() override;
    void onKeyboardDidHide() override;

    // Saving (AccountControllerSaving.cpp)

    // Lower case, without spaces.
    static QString formatAccountUsername(const QString& text);
    // The mail domains a Google Talk name gets and a Yahoo! name loses ("gtalkMailDomain",
    // "yahooMailDomain" in the user defaults).
    static QString gtalkMailDomain();
    static QString yahooMailDomain();
    // The port field's text: 0 for an empty field, the number for 1 to 65535; false otherwise.
    static bool parsePort(const QString& text, std::uint16_t& port);
    static bool parsePriority(const QString& text, int& priority);
    static void showInvalidPriority();
    bool passwordGiven();

    void doSaveNew();
    bool saveUsername();
    bool validateNewAccountCreation();
    // Raises what the model raises; leaving the screen clears saveClicked in any case.
    void saveMe();
    bool saveJabberFields();
    void saveFBFields();

    bool editTextSaved(EditTextController* editor, const QString& savedText) override;
    bool editTextCancelled(EditTextController* editor) override;
    bool editSelectionSelected(EditSelectionController* picker, const QVariant& selectedObject,
                               bool isNewText) override;
    void callServerSetPropertyName(const QString& name, const QString& value);

    // Facebook: the account comes from the sign-in, started once the form is built.
    void startFacebookSignIn();
    const std::shared_ptr<FBConnectController>& fbConnect() const { return fbConnect_; }
    void onFBConnectionFailed() override;
    void onFBConnectionSuccessfulWithUID(const QString& uid, const QString& userName, const QString& accessToken,
                                         const QString& expireDate) override;

    void changeBuddyIcon();
    void setIconImageData(const QByteArray& data) override;
    void stopSpinnerOnBuddyIcon(bool succeeded);

    static QString formatPrivacyString(int value);
    static const QList<int>& allPrivacyOptions();
    static const QStringList& allPrivacyDisplays();
    static QList<int> privacyOptions(const UserAccount& account);
    static QStringList privacyDisplays(const UserAccount& account);
    int currentPrivacyValue() const;
    static QString privacyDisplayForValue(int value);

    // Table

    int numberOfSectionsInTableView(TableView* tableView) override;
    int numberOfRowsInSection(TableView* tableView, int section) override;
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView* tableView,
                                                         const IndexPath& indexPath) override;
    double heightForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    std::optional<IndexPath> willSelectRowAtIndexPath(TableView* tableView,
                                                      const IndexPath& indexPath) override;

private:
    void holdKeysForUsername();
    void focusUsernameSoon();
    void buildPrimaryCells();
    std::shared_ptr<EditNameValueCell> makeFieldCell(const QString& identifier, const QString& name,
                                                     const QString& placeholder,
                                                     TextAutocapitalizationType capitalization,
                                                     TextAutocorrectionType correction,
                                                     KeyboardType keyboard);
    std::shared_ptr<EditNameValueSelectionCell>
    makeSelectionCell(const QString& identifier, const QString& name, const QString& value, bool disclosure);
    void showOnlineOnlyAlert();
    void pushTextEditor(TableViewCell* cell, const QString& title, const QString& prompt, bool multiLine);
    void setUpLegacySSL();
    void setUpNewAccountButtons(bool saveEnabled);
    bool isOnline() const;
    const std::vector<std::shared_ptr<TableViewCell>>& cellsOfSection(int section) const;

    std::shared_ptr<UserAccount> account_;
    const std::shared_ptr<Navigator> navigator_;
    std::int32_t selectedService_ = kNoService;
    std::shared_ptr<ServiceSelectionController> serviceSelection_;
    std::shared_ptr<AccountInfoHeadingView> headerView_;
    std::shared_ptr<TableView> accountTable_;
    std::vector<std::shared_ptr<TableViewCell>> primaryCells_;
    std::vector<std::shared_ptr<TableViewCell>> secondaryCells_;
    std::shared_ptr<EditNameValueCell> usernameCell_;
    std::shared_ptr<EditNameValueCell> passwordCell_;
    std::shared_ptr<EditNameValueCell> nicknameCell_;
    std::shared_ptr<LabelNameValueCell> fbUsername_;
    std::shared_ptr<EditNameValueCell> jabberResource_;
    std::shared_ptr<EditNameValueCell> jabberPriority_;
    std::shared_ptr<EditNameValueCell> jabberHost_;
    std::shared_ptr<EditNameValueCell> jabberPort_;
    std::shared_ptr<EditNameValueSelectionCell> legacySSL_;
    std::shared_ptr<EditNameValueSelectionCell> msnDisplayName_;
    std::shared_ptr<EditNameValueSelectionCell> privacyControl_;
    std::shared_ptr<EditNameValueSelectionCell> aimProfile_;
    std::shared_ptr<EditNameValueSelectionCell> facebookStatus_;
    std::shared_ptr<LabelNameValueCell> icqDisplayName_;
    std::shared_ptr<BarButtonItem> saveButton_;
    std::shared_ptr<FBConnectController> fbConnect_;
    QString fbAccessToken_;
    QString fbExpireDate_;
    bool saveClicked_ = false;
    bool subviewClicked_ = false;
    bool newAccount_ = false;
};
