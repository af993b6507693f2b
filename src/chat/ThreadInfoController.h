/*
 * Declares a screen that loads a thread's members once on creation and again on each
 * loadParticipants call. A load runs from loadParticipants to onLoadParticipantsCallback, and the
 * table methods read the state those two leave behind. Thread and navigator may both be null; the
 * methods that need them test first and then do nothing or show less.
 */
#pragma once

#include "screenkit/AccountTileActionDelegate.h"
#include "screenkit/TileDelegate.h"
#include "shell/UITableViewPelluneController.h"

#include <QList>

#include <memory>
#include <optional>

class AccountInfoHeadingView;
class ActivityIndicator;
class BigRedButton;
class BuddyAccount;
class Navigator;
class Thread;

// One thread of the maker's own service: the own account and the members, which the server is
// asked for when the screen is made ("Loading..." until they come).
class ThreadInfoController : public UITableViewPelluneController,
                             public TileDelegate,
                             public AccountTileActionDelegate {
public:
    using Members = std::shared_ptr<QList<std::shared_ptr<BuddyAccount>>>;

    // The navigator opens a member's details and the invite form.
    ThreadInfoController(const std::shared_ptr<Thread>& thread, std::shared_ptr<Navigator> navigator);
    ~ThreadInfoController() override;

    const std::shared_ptr<Thread>& thread() const { return thread_; }
    // Nothing before the members have come.
    const std::optional<QList<std::shared_ptr<BuddyAccount>>>& participants() const { return participants_; }
    // True from the start of a load until its callback, whether that reports success or failure.
    bool isLoading() const { return pendingRequest_ != nullptr && !participants_; }
    ActivityIndicator* spinner() const { return spinner_.get(); }

    void loadParticipants();
    // Ends a load. After a failure an error is shown and participants() still holds a list, so a
    // value there doesn't prove success.
    void onLoadParticipantsCallback(bool succeeded);
    void inviteNewParticipants();
    // Puts the table into editing mode, where member rows have a checkmark as their accessory;
    // does nothing before the view is loaded.
    void startReinvite();
    void endChat() {}
    void rejoinChat() {}
    void doEnd();

    BigRedButton* leaveChatButton() const { return leaveChatButton_.get(); }
    BigRedButton* rejoinChatButton() const { return rejoinChatButton_.get(); }
    // The button whose height the last section keeps free below it; null for none.
    BigRedButton* footerButton() const;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // Section 0 is the own account and section 1 the members; the row, title and account lookups
    // test for these numbers.
    int numberOfSectionsInTableView(TableView* tableView) override { return 2; }
    int numberOfRowsInSection(TableView* tableView, int section) override;
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView* tableView,
                                                         const IndexPath& indexPath) override;
    QString titleForHeaderInSection(TableView* tableView, int section) override;
    double heightForFooterInSection(TableView* tableView, int section) override;
    std::optional<IndexPath> willSelectRowAtIndexPath(TableView* tableView,
                                                      const IndexPath& indexPath) override;

    std::shared_ptr<AccountTile> createTileForRowAtIndexPath(TableView* table, const IndexPath& path,
                                                             TileTableViewCell* cell) override;
    void activateTile(TableView* table, AccountTile* tile, const IndexPath& path,
                      TileTableViewCell* cell) override;

    void onMainAction(const std::shared_ptr<Account>& account, AccountTile* fromView) override;
    void onAccessoryAction(const std::shared_ptr<Account>& account, AccountTile* fromView) override;
    // Nothing is lost by hiding it, as the accessory action does the same as the main one.
    bool hideAccessoryAction() override { return true; }

private:
    // Held strongly, so the navigator lives at least as long as this screen.
    const std::shared_ptr<Navigator> navigator_;
    std::shared_ptr<Account> accountAt(const IndexPath& path) const;
    std::shared_ptr<TableViewCell> loadingCell(TableView* tableView);
    void buildFooter();

    std::shared_ptr<Thread> thread_;
    std::shared_ptr<AccountInfoHeadingView> headerView_;
    // Unset means not loaded yet; an empty list means the load ended without members.
    std::optional<QList<std::shared_ptr<BuddyAccount>>> participants_;
    // Set while a load is under way and null otherwise; shared with the server call that fills it.
    Members pendingRequest_;
    // Made by the first load and used again by later ones.
    std::shared_ptr<ActivityIndicator> spinner_;
    std::shared_ptr<BigRedButton> leaveChatButton_;
    std::shared_ptr<BigRedButton> rejoinChatButton_;
};
