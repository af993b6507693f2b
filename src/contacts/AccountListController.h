#pragma once

#include "contacts/TabBarItem.h"
#include "shell/UITableViewPelluneController.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <memory>

class EditSelectionDelegate;
class Navigator;
class UserAccount;

// The user's own accounts, thread-service accounts first, then the IM accounts with a summary of
// all of them when there are two or more; each with its presence. Opens the account editor and
// the status screen, adds and deletes accounts, and offers an account picker to other screens.
// One lives as long as the application. Its forms open, and its deletions are saved, through the
// navigator it is handed.
class AccountListController : public UITableViewPelluneController {
public:
    static constexpr int kTileTag = 99;
    static constexpr int kOnlineLabelTag = 999;
    static constexpr int kServiceStripTag = 111;
    static constexpr double kAccountRowHeight = 51;
    static constexpr double kRowHeight = 40;
    static constexpr double kReEditDelay = 0.01;

    explicit AccountListController(std::shared_ptr<Navigator> navigator);
    ~AccountListController() override;

    const TabBarItem& tabBarItem() const { return tabBarItem_; }
    bool isEditingAccounts() const { return editing_; }
    bool isLoaded() const { return loaded_; }

    // Null for the section of all IM accounts, and where there is no account.
    std::shared_ptr<UserAccount> userAccountAtSection(int section) const;
    bool isAllIMAccountsEnabled() const;
    bool isAllAccountsSection(int section) const;
    // What the status row of an account says.
    static QString statusMessage(const UserAccount& account);

    void invalidateData();
    void addAccount();
    // Without an account: the status of all IM accounts.
    void showStatusModalView(const std::shared_ptr<UserAccount>& account);
    void doEdit();
    void doneEdit();
    // Without an account every account signs off.
    void logout(const std::shared_ptr<UserAccount>& account);

    // A list of accounts to choose one from: the online ones (an empty list when none is) or
    // all of them. The delegate hears the chosen account as a std::shared_ptr<UserAccount>. Modal,
    // the navigator presents it as a form sheet (without one it is logged and nothing opens);
    // otherwise it is pushed on the caller's navigation controller.
    static void pushAccountPickerFrom(ViewController& from, bool onlineOnly, const QString& title,
                                      const QString& prompt, EditSelectionDelegate* delegate,
                                      const QVariant& contextObject, bool modal, Navigator* navigator);
    static void pushAccountPickerFrom(ViewController& from,
                                      const QList<std::shared_ptr<UserAccount>>& accounts,
                                      const QString& title, const QString& prompt,
                                      EditSelectionDelegate* delegate, const QVariant& contextObject,
                                      bool modal, Navigator* navigator);

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void didReceiveMemoryWarning() override;

    int numberOfSectionsInTableView(TableView* tableView) override;
    int numberOfRowsInSection(TableView* tableView, int section) override;
    QString titleForHeaderInSection(TableView* tableView, int section) override;
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView* tableView,
                                                         const IndexPath& indexPath) override;
    double heightForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    std::optional<IndexPath> willSelectRowAtIndexPath(TableView* tableView,
                                                      const IndexPath& indexPath) override;
    bool canEditRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    TableViewCellEditingStyle editingStyleForRowAtIndexPath(TableView* tableView,
                                                            const IndexPath& indexPath) override;
    void commitEditingStyle(TableView* tableView, TableViewCellEditingStyle style,
                            const IndexPath& indexPath) override;
    void didEndEditingRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;

private:
    std::shared_ptr<TableViewCell> accountCell(TableView* tableView,
                                               const std::shared_ptr<UserAccount>& account);
    std::shared_ptr<TableViewCell> statusCell(TableView* tableView, const UserAccount& account);
    std::shared_ptr<TableViewCell> overallStatusCell(TableView* tableView);
    std::shared_ptr<TableViewCell> onlineHeadingCell(TableView* tableView);
    void deleteAccount(const std::shared_ptr<UserAccount>& account, int section);
    void openEditor(const std::shared_ptr<UserAccount>& account);

    const std::shared_ptr<Navigator> navigator_;
    TabBarItem tabBarItem_;
    bool editing_ = false;
    bool loaded_ = false;
};
