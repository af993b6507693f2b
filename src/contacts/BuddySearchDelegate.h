#pragma once

#include "contacts/BuddyListGroupDataSource.h"
#include "contacts/SearchDisplayDelegate.h"
#include "platform/core/Lifetime.h"
#include "platform/core/Notice.h"
#include "platform/core/Owner.h"
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/TableViewDelegate.h"
#include "screenkit/TileDelegate.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Posted by a contact search whose result shading appeared or went (object: the search).
inline constexpr Notice<> SearchShadingStateChangeNotification("SearchShadingStateChange");

class AccountTileActionDelegate;
class BuddySearchDelegateDataSource;
class BuddySearchViewsDelegate;
class Control;
class GradientBgView;
class Label;
class TableView;
class View;
class ViewController;

// Finds contacts whose name or user name holds a typed text, ignoring case, and shows them as
// tiles: in a list's search bar (as the search display's delegate and results source) or
// standalone, with a results table, a dark mask and a shading of its own over a screen. The
// candidates are taken from the data source at the first search and kept, with their names
// folded once, until invalidated; each keystroke is one pass over them.
class BuddySearchDelegate : public TileDelegate,
                            public TableViewDataSource,
                            public TableViewDelegate,
                            public SearchDisplayDelegate {
public:
    static constexpr double kMaskAlpha = 0.85;

    // Neither is held; the owner outlives the search.
    BuddySearchDelegate(BuddySearchDelegateDataSource* dataSource,
                        std::weak_ptr<AccountTileActionDelegate> actionDelegate);
    ~BuddySearchDelegate() override;

    void filter(const QString& text);
    // Lets go of the candidates and searches the last text again.
    void invalidateData();
    // The results, in the candidates' order.
    const AccountList& filteredAccounts() const;
    bool isEmpty() const { return hits_.empty(); }
    // The contact of a row of the last results; none for a stale row.
    std::shared_ptr<Account> resultAt(int row) const;
    const QString& searchText() const { return searchText_; }
    double rowHeight() const { return rowHeight_; }

    bool isAlwaysShowService() const { return alwaysShowService_; }
    void setAlwaysShowService(bool show) { alwaysShowService_ = show; }
    bool isAlwaysShowUsername() const { return alwaysShowUsername_; }
    void setAlwaysShowUsername(bool show) { alwaysShowUsername_ = show; }
    bool isUseMask() const { return useMask_; }
    void setUseMask(bool use) { useMask_ = use; }
    bool isUseNoResults() const { return useNoResults_; }
    void setUseNoResults(bool use) { useNoResults_ = use; }

    // Standalone views, above the subview (on top when none).
    void setUpSearchViewsForController(ViewController& controller, View* aboveSubview);
    void repositionSearchViewsTopWithDelegate(BuddySearchViewsDelegate& delegate, ViewController& controller);
    void repositionSearchViewsBottomWithKeyboardUp(bool keyboardUp, ViewController& controller);
    void addSearchMaskTouchUpTarget(std::function<void()> action, const Owner& owner);
    View* topMostSearchView() const;
    bool isGradientLayerHidden() const;
    TableView* searchTableView() const { return searchTableView_.get(); }
    Label* noResultsLabel() const { return noResultsLabel_.get(); }
    // A results table: the tile height and the theme.
    void initResultsTableView(TableView& table);

    // The results table.
    int numberOfRowsInSection(TableView* tableView, int section) override;
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView* tableView,
                                                         const IndexPath& indexPath) override;
    std::optional<IndexPath> willSelectRowAtIndexPath(TableView* tableView,
                                                      const IndexPath& indexPath) override;
    std::shared_ptr<AccountTile> createTileForRowAtIndexPath(TableView* table, const IndexPath& path,
                                                             TileTableViewCell* cell) override;
    void activateTile(TableView* table, AccountTile* tile, const IndexPath& path,
                      TileTableViewCell* cell) override;

    // The search bar.
    bool shouldReloadTableForSearchString(SearchDisplayController* controller, const QString& text) override;
    void didLoadSearchResultsTableView(SearchDisplayController* controller, TableView* table) override;
    void searchDisplayControllerWillBeginSearch(SearchDisplayController* controller) override;
    void searchDisplayControllerDidEndSearch(SearchDisplayController* controller) override;

private:
    // The name and the user name folded once, as one text with a line break between them: a
    // typed text holds no line break, so one search covers both and never matches across.
    struct Candidate {
        std::shared_ptr<Account> account;
        QString folded;
        qsizetype usernameStart = 0;
    };

    void takeCandidates();
    void updateSearchViewsState(const QString& text);

    BuddySearchDelegateDataSource* dataSource_;
    std::weak_ptr<AccountTileActionDelegate> actionDelegate_;
    std::vector<Candidate> candidates_;
    bool candidatesTaken_ = false;
    // Indexes into the candidates; the list of accounts is made only when asked for.
    std::vector<int> hits_;
    mutable std::optional<AccountList> filteredAccounts_;
    QString searchText_;
    std::shared_ptr<TableView> searchTableView_;
    std::shared_ptr<Control> searchMask_;
    std::shared_ptr<Label> noResultsLabel_;
    std::shared_ptr<GradientBgView> gradientLayer_;
    bool useMask_ = true;
    bool useNoResults_ = false;
    double rowHeight_ = 0;
    bool alwaysShowUsername_ = false;
    bool alwaysShowService_ = false;
    Lifetime lifetime_;
};
