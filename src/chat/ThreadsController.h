#pragma once

#include "contacts/TabBarItem.h"
#include "shell/UITableViewPelluneController.h"

#include <QList>

#include <memory>
#include <optional>

class Navigator;
class Notification;
class Thread;
class UserAccount;

// The threads of the maker's own service, the newest last message first; a tap opens the
// thread's chat window, Compose starts a new thread (or first the service's registration or
// verification). Its screens open, and the chat windows come, through the navigator it is handed.
class ThreadsController : public UITableViewPelluneController {
public:
    explicit ThreadsController(std::shared_ptr<Navigator> navigator);
    ~ThreadsController() override;

    const TabBarItem& tabBarItem() const { return tabBarItem_; }
    // Built on demand, dropped on every change.
    const QList<std::shared_ptr<Thread>>& allThreads();
    void onThreadsChange(const Notification* notification);
    void newThread();
    // Like newThread, with the account's status screen for a verified account.
    void threadsSetStatus();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    int numberOfRowsInSection(TableView* tableView, int section) override;
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView* tableView,
                                                         const IndexPath& indexPath) override;
    std::optional<IndexPath> willSelectRowAtIndexPath(TableView* tableView,
                                                      const IndexPath& indexPath) override;

private:
    // Registration or verification when the service account is missing or unverified; answers
    // the verified account, or null when one of those screens was shown.
    std::shared_ptr<UserAccount> verifiedAccountOrPrompt();

    const std::shared_ptr<Navigator> navigator_;
    std::optional<QList<std::shared_ptr<Thread>>> allThreads_;
    TabBarItem tabBarItem_;
};
