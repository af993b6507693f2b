#pragma once

#include "contacts/BuddyListDataSource.h"
#include "contacts/BuddySearchDelegateDataSource.h"
#include "contacts/TabBarItem.h"
#include "screenkit/AccountTileActionDelegate.h"
#include "screenkit/TileDelegate.h"
#include "shell/UITableViewPelluneController.h"

#include <QHash>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class Navigator;
class BuddySearchDelegate;
class Button;
class PopoverController;
class SearchBar;
class SearchDisplayController;
class TileGroupSeparatorView;

// The contacts of a data source as tiles, one section per group with a collapsible header, a
// search bar over them and, for the whole list, an add-contact button. A tap opens the chat, a
// double tap (or Info) the contact's details, unless an action delegate takes both over.
//
// The table reads its rows from a snapshot taken at each reload, never from the model between
// reloads. A buddy-list change drops the cached groups and, while the list is on view, reloads
// on the next turn, once however many changes came; a reload sorts each changed group once and
// touches only the sections whose rows changed, so a presence change that moves nobody redraws
// that one row (the row's tile follows its contact itself).
class BuddyListController : public UITableViewPelluneController,
                            public TileDelegate,
                            public BuddySearchDelegateDataSource,
                            public AccountTileActionDelegate {
public:
    // The navigator opens a contact's details; a list without one opens none.
    BuddyListController(std::shared_ptr<BuddyListDataSource> dataSource, std::shared_ptr<Navigator> navigator);
    // The whole contact list, with the add-contact button.
    static std::shared_ptr<BuddyListController> initForAllBuddies(std::shared_ptr<Navigator> navigator);
    ~BuddyListController() override;

    const std::shared_ptr<BuddyListDataSource>& dataSource() const { return dataSource_; }
    const std::shared_ptr<Navigator>& navigator() const { return navigator_; }
    const TabBarItem& tabBarItem() const { return tabBarItem_; }

    // The data source's groups for the grouping and offline settings, asked once per
    // invalidation; an empty answer is kept like any other.
    const BuddyListDataSource::Groups& groups();
    bool isInvalidated() const { return invalidated_; }
    virtual void invalidateData();
    void reloadTableViewData();
    // The row's contact or person in the last snapshot; null outside it.
    std::shared_ptr<Account> accountAtRow(int row, int groupIndex) const;
    // The index of the first section of that name, -1 when none.
    int indexOfGroup(const QString& name) const;
    // The add-contact form, or the "Not Logged In" alert when no account is online.
    void addBuddy();
    // Under the rows while the user has no own account: what to do first (the whole list only).
    View* noAccountsView() const { return noAccountsView_.get(); }
    Button* addAccountButton() const { return addAccountButton_.get(); }

    // The header of a section, made once per group name.
    TileGroupSeparatorView* viewForGroup(int groupIndex);
    void onToggleGroup(TileGroupSeparatorView* header);

    bool hideSearchBarOnView() const { return hideSearchBarOnView_; }
    void setHideSearchBarOnView(bool hide) { hideSearchBarOnView_ = hide; }
    bool isSearchBarEnabled() const { return searchBarEnabled_; }
    // Before the view loads.
    void setSearchBarEnabled(bool enabled) { searchBarEnabled_ = enabled; }
    // Takes the tile actions over; not held.
    void setActionDelegate(std::weak_ptr<AccountTileActionDelegate> delegate)
    {
        actionDelegate_ = std::move(delegate);
    }
    SearchBar* searchBar() const { return searchBar_.get(); }
    // Ctrl+F: the list scrolls to its search field, which takes the keys with its text selected.
    bool focusSearchField();
    SearchDisplayController* searchDisplayController() const { return searchDisplayController_.get(); }
    BuddySearchDelegate* buddySearchDelegate() const { return buddySearchDelegate_.get(); }

    // Contact search: every contact, by name.
    AccountList allAccounts() override;

    void onMainAction(const std::shared_ptr<Account>& account, AccountTile* fromView) override;
    void onAccessoryAction(const std::shared_ptr<Account>& account, AccountTile* fromView) override;
    bool hideAccessoryAction() override;
    // A click opens the chat at once; a double click brings the details over it.
    bool waitsForDoubleTap() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void didReceiveMemoryWarning() override;

    int numberOfSectionsInTableView(TableView* tableView) override;
    int numberOfRowsInSection(TableView* tableView, int section) override;
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView* tableView,
                                                         const IndexPath& indexPath) override;
    QString titleForHeaderInSection(TableView* tableView, int section) override;
    std::shared_ptr<View> viewForHeaderInSection(TableView* tableView, int section) override;
    double heightForHeaderInSection(TableView* tableView, int section) override;
    std::optional<IndexPath> willSelectRowAtIndexPath(TableView* tableView,
                                                      const IndexPath& indexPath) override;
    void accessoryButtonTappedForRowWithIndexPath(TableView* tableView, const IndexPath& indexPath) override;

    std::shared_ptr<AccountTile> createTileForRowAtIndexPath(TableView* table, const IndexPath& path,
                                                             TileTableViewCell* cell) override;
    void activateTile(TableView* table, AccountTile* tile, const IndexPath& path,
                      TileTableViewCell* cell) override;

protected:
    // For a screen that changes its rows itself: the snapshot follows the table's own change.
    void removeSnapshotRow(const IndexPath& path);
    void moveSnapshotRow(const IndexPath& from, const IndexPath& to);

private:
    const std::shared_ptr<Navigator> navigator_;
    // One section as the table shows it until the next reload.
    struct Section {
        std::shared_ptr<BuddyListGroupDataSource> group;
        QString name;
        QString title;
        AccountList rows;
    };

    void createSearchBar();
    void updateNoAccountsView();
    void followPopover(PopoverController& popover, AccountTile& was, const std::shared_ptr<Account>& account);
    std::vector<Section> takeSnapshot();
    const Section* sectionAt(int index) const;
    bool isCollapsed(int section) const;
    std::weak_ptr<AccountTileActionDelegate> selfAsActionDelegate();

    std::shared_ptr<BuddyListDataSource> dataSource_;
    TabBarItem tabBarItem_;
    std::shared_ptr<SearchBar> searchBar_;
    std::unique_ptr<BuddySearchDelegate> buddySearchDelegate_;
    std::unique_ptr<SearchDisplayController> searchDisplayController_;
    QHash<QString, std::shared_ptr<TileGroupSeparatorView>> groupViews_;
    std::shared_ptr<TileGroupSeparatorView> blankHeader_;
    BuddyListDataSource::Groups groups_;
    // Separate from the answer: an empty answer is a valid one.
    bool invalidated_ = true;
    std::vector<Section> sections_;
    bool tableLoaded_ = false;
    QString loadedSkin_;
    bool hideSearchBarOnView_ = false;
    bool searchBarEnabled_ = true;
    bool offersAddAccount_ = false;
    std::shared_ptr<View> noAccountsView_;
    std::shared_ptr<Button> addAccountButton_;
    std::weak_ptr<AccountTileActionDelegate> actionDelegate_;
};
