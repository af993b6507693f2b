#pragma once

#include "shell/UITableViewPelluneController.h"

#include <QList>

#include <memory>

class Group;
class Navigator;
class UserAccount;

// The root of the buddy navigation: all contacts, one group (of those with an online member)
// or the contacts of one online account, each opening a buddy list screen.
class BuddyListGroupsController : public UITableViewPelluneController {
public:
    enum Section { AllBuddiesSection = 0, GroupsSection = 1, AccountsSection = 2 };

    // The lists it opens get the navigator.
    explicit BuddyListGroupsController(std::shared_ptr<Navigator> navigator);
    static std::shared_ptr<BuddyListGroupsController>
    initBuddyListGroupsController(std::shared_ptr<Navigator> navigator);
    ~BuddyListGroupsController() override;

    // Drops the cached groups and accounts; the table reloads on the next turn.
    void onDataChange();
    const QList<std::shared_ptr<Group>>& groups();
    const QList<std::shared_ptr<UserAccount>>& accounts();

    virtual void launchAllBuddies();
    virtual void launchGroup(const std::shared_ptr<Group>& group);
    virtual void launchAccount(const std::shared_ptr<UserAccount>& account);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    int numberOfSectionsInTableView(TableView* tableView) override { return 3; }
    int numberOfRowsInSection(TableView* tableView, int section) override;
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView* tableView,
                                                         const IndexPath& indexPath) override;
    QString titleForHeaderInSection(TableView* tableView, int section) override;
    std::optional<IndexPath> willSelectRowAtIndexPath(TableView* tableView,
                                                      const IndexPath& indexPath) override;

private:
    const std::shared_ptr<Navigator> navigator_;
    void push(const std::shared_ptr<ViewController>& controller);

    std::optional<QList<std::shared_ptr<Group>>> groups_;
    std::optional<QList<std::shared_ptr<UserAccount>>> accounts_;
};
