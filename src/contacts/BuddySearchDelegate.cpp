/*
 * Searches contacts by text and drives the views that show the outcome. filter() is the hub: it
 * fills the candidates if needed, records the matches as indexes into them, and then refreshes the
 * standalone views. Since the rows are such indexes, candidates may only be replaced together with
 * a new filtering, which invalidateData() takes care of. Standalone use needs
 * setUpSearchViewsForController() first; in a search bar that call is left out, the view refresh
 * returns early, and the search display's own table reads the same hits.
 */
#include "contacts/BuddySearchDelegate.h"

#include "contacts/BuddySearchDelegateDataSource.h"
#include "contacts/BuddySearchViewsDelegate.h"
#include "foundation/Log.h"
#include "foundation/Util.h"
#include "model/Account.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/Control.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "screenkit/AccountTile.h"
#include "screenkit/AccountTileActionDelegate.h"
#include "screenkit/TileTableView.h"
#include "screenkit/TileTableViewCell.h"
#include "shell/GradientBgView.h"
#include "shell/KeyboardGeometry.h"
#include "shell/TableStyling.h"
#include "shell/UICache.h"
#include "shell/ViewEffects.h"

#include <QStringMatcher>
#include <QStringView>

#include <cmath>

BuddySearchDelegate::BuddySearchDelegate(BuddySearchDelegateDataSource* dataSource,
                                         std::weak_ptr<AccountTileActionDelegate> actionDelegate)
    : dataSource_(dataSource), actionDelegate_(std::move(actionDelegate))
{
    InstanceCount::created("BuddySearchDelegate");
    // Clearing keeps this room, so keystrokes with up to 100 hits allocate nothing for them.
    hits_.reserve(100);
    // A throwaway tile with an empty frame is made just to learn the row height.
    rowHeight_ = AccountTile::tileWithFrame(QRectF())->tileRowHeight();
}

BuddySearchDelegate::~BuddySearchDelegate()
{
    // The views sit in the host's tree and the table points back at this object, so they are taken
    // out here and not just released. They are null if the standalone set-up never ran.
    for (const std::shared_ptr<View>& view : std::initializer_list<std::shared_ptr<View>>{
             searchTableView_, searchMask_, noResultsLabel_, gradientLayer_}) {
        if (view != nullptr)
            view->removeFromSuperview();
    }
    InstanceCount::destroyed("BuddySearchDelegate");
}

void BuddySearchDelegate::takeCandidates()
{
    candidates_.clear();
    const AccountList accounts = dataSource_ != nullptr ? dataSource_->allAccounts() : AccountList();
    candidates_.reserve(size_t(accounts.size()));
    for (const std::shared_ptr<Account>& account : accounts) {
        if (account == nullptr)
            continue;
        // The user name's start is measured on the folded name, because folding can change the
        // length. "Ann" with "Ann99" becomes "ann", a line break and "ann99", with the start at 4.
        const QString display = account->display().toCaseFolded();
        candidates_.push_back(
            Candidate{account, display + QLatin1Char('\n') + account->usernameForDisplay().toCaseFolded(),
                      display.size() + 1});
    }
    // Set even when no account came, so an empty answer is not asked for again at each keystroke.
    candidatesTaken_ = true;
}

void BuddySearchDelegate::filter(const QString& text)
{
    // Both go first, as the account list is derived from the hits. An empty text stops here with
    // no hits, not with everybody, and does not fetch candidates.
    hits_.clear();
    filteredAccounts_.reset();
    if (!text.isEmpty()) {
        if (!candidatesTaken_)
            takeCandidates();
        const QString folded = text.toCaseFolded();
        // Case sensitive is right here, since both sides are already folded.
        const QStringMatcher matcher(folded, Qt::CaseSensitive);
        // A text with a line break of its own (pasted) is looked for in each name apart.
        const bool joined = !folded.contains(QLatin1Char('\n'));
        for (size_t i = 0; i < candidates_.size(); ++i) {
            const Candidate& c = candidates_[i];
            const QStringView all(c.folded);
            // With "ann" and "ann99", a pasted "n", line break, "a" would match across the joint.
            // Cut apart at 3 and 4, neither name holds it.
            const bool hit = joined ? matcher.indexIn(all) >= 0
                                    : all.left(c.usernameStart - 1).contains(folded) ||
                                          all.mid(c.usernameStart).contains(folded);
            if (hit)
                hits_.push_back(int(i));
        }
    }
    searchText_ = text;
    updateSearchViewsState(text);
}

const AccountList& BuddySearchDelegate::filteredAccounts() const
{
    // Built at the first request after a filtering and kept until the next one resets it.
    if (!filteredAccounts_) {
        AccountList accounts;
        accounts.reserve(qsizetype(hits_.size()));
        for (int hit : hits_)
            accounts.append(candidates_[size_t(hit)].account);
        filteredAccounts_ = std::move(accounts);
    }
    return *filteredAccounts_;
}

std::shared_ptr<Account> BuddySearchDelegate::resultAt(int row) const
{
    // Rows come from the results of the last filtering; a stale row shows nobody.
    if (row < 0 || size_t(row) >= hits_.size())
        return nullptr;
    return candidates_[size_t(hits_[size_t(row)])].account;
}

void BuddySearchDelegate::invalidateData()
{
    // Until filter() clears the hits, they index into an emptied list, so nothing may read results
    // in between.
    candidates_.clear();
    candidatesTaken_ = false;
    // This passes the member itself by reference, so filter() must not change searchText_ before
    // it is done with the text. If the text is empty, the candidates stay unfetched until the next
    // real search.
    filter(searchText_);
}

void BuddySearchDelegate::initResultsTableView(TableView& table)
{
    table.setRowHeight(rowHeight_);
    TableStyling::setPelluneStyle(table);
}

void BuddySearchDelegate::setUpSearchViewsForController(ViewController& controller, View* aboveSubview)
{
    // A repeated set-up replaces the earlier views, which would otherwise stay in the host.
    if (searchTableView_ != nullptr) {
        searchTableView_->removeFromSuperview();
        searchTableView_.reset();
    }
    View& host = *controller.view();
    const QRectF area = host.bounds();

    searchTableView_ = std::make_shared<TableView>(area);
    searchTableView_->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    searchTableView_->setDataSource(this);
    searchTableView_->setDelegate(this);
    initResultsTableView(*searchTableView_);

    if (searchMask_ != nullptr)
        searchMask_->removeFromSuperview();
    searchMask_ = std::make_shared<Control>(area);
    searchMask_->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    searchMask_->setBackgroundColor(Color::blackColor());
    searchMask_->setAlpha(0);

    if (noResultsLabel_ != nullptr)
        noResultsLabel_->removeFromSuperview();
    noResultsLabel_ = std::make_shared<Label>(QRectF());
    noResultsLabel_->setText(
        Util::localizedString(QStringLiteral("label.no.results"), QStringLiteral("No Results")));
    noResultsLabel_->setFont(UICache::boldSystemFontOfSize(21));
    noResultsLabel_->setTextColor(Color::grayColor());
    noResultsLabel_->setTextAlignment(TextAlignment::Center);
    noResultsLabel_->setAlpha(0);
    noResultsLabel_->setBackgroundColor(Color::clearColor());

    // Inserting above a subview only works among the host's direct children; any other subview is
    // ignored and the table goes on top.
    if (aboveSubview != nullptr && aboveSubview->superview() == &host)
        host.insertSubviewAbove(searchTableView_, aboveSubview);
    else
        host.addSubview(searchTableView_);
    host.insertSubviewAbove(noResultsLabel_, searchTableView_.get());
    host.insertSubviewAbove(searchMask_, noResultsLabel_.get());

    if (gradientLayer_ != nullptr)
        gradientLayer_->removeFromSuperview();
    gradientLayer_ = ViewEffects::shadowLayerWithWidth(area.width(), searchTableView_->backgroundColor(),
                                                       UICache::colorWithWhite(0, 0.3f));
    // The shading lies over the table, so it must not take the taps meant for the rows.
    gradientLayer_->setUserInteractionEnabled(false);
    // Hidden matches having no hits, so the first filtering that finds somebody shows it and posts
    // the change.
    gradientLayer_->setHidden(true);
    host.addSubview(gradientLayer_);
}

void BuddySearchDelegate::repositionSearchViewsTopWithDelegate(BuddySearchViewsDelegate& delegate,
                                                               ViewController& controller)
{
    const double top = delegate.topPositionForSearchViews();
    const QRectF host = controller.view()->bounds();
    // A host 480 high with the top at 44 leaves 436; a top below the host's end gives 0, not a
    // negative height.
    const double height = std::max(0.0, host.height() - top);
    for (View* view : {static_cast<View*>(searchTableView_.get()), static_cast<View*>(searchMask_.get())}) {
        if (view != nullptr)
            view->setFrame(QRectF(view->frame().x(), top, view->frame().width(), height));
    }
    if (gradientLayer_ != nullptr)
        gradientLayer_->setFrame(QRectF(0, top, host.width(), gradientLayer_->frame().height()));
}

void BuddySearchDelegate::repositionSearchViewsBottomWithKeyboardUp(bool keyboardUp,
                                                                    ViewController& controller)
{
    if (searchTableView_ != nullptr)
        KeyboardGeometry::repositionScrollViewInsetsWithKeyboardUp(keyboardUp, *searchTableView_,
                                                                   &controller);
}

void BuddySearchDelegate::addSearchMaskTouchUpTarget(std::function<void()> action, const Owner& owner)
{
    // Call this after the set-up: without a mask the action is dropped, and a later set-up makes a
    // new mask without it.
    if (searchMask_ != nullptr)
        searchMask_->addAction(ControlEventTouchUpInside, std::move(action), owner);
}

View* BuddySearchDelegate::topMostSearchView() const
{
    // Uppermost of table, label and mask, and null before the set-up. The shading is added above
    // it and not counted.
    return searchMask_.get();
}

bool BuddySearchDelegate::isGradientLayerHidden() const
{
    return gradientLayer_ == nullptr || gradientLayer_->isHidden();
}

void BuddySearchDelegate::updateSearchViewsState(const QString& text)
{
    if (searchTableView_ == nullptr)
        return;
    searchTableView_->reloadData();
    const bool none = hits_.empty();
    // With hits, mask and label stay clear. Without hits the mask darkens the screen, unless a
    // text was typed and both options are on, when the label shows instead.
    qreal maskAlpha = 0;
    qreal labelAlpha = 0;
    if (none && !text.isEmpty() && useNoResults_ && useMask_) {
        // "No Results" in the middle row of the table's visible rows.
        const EdgeInsets inset = searchTableView_->contentInset();
        const QRectF frame = searchTableView_->frame();
        // A height of 436 with a bottom inset of 216 and rows of 44 gives 220 / 44 = 5 rows; 5 / 2
        // = 2 puts the label on the third. A row height of 0 skips the division.
        const int rows = rowHeight_ > 0 ? int((frame.height() - inset.top - inset.bottom) / rowHeight_) : 0;
        noResultsLabel_->setFrame(
            QRectF(0, frame.top() + inset.top + rowHeight_ * double(rows / 2), frame.width(), rowHeight_));
        labelAlpha = 1;
    } else if (none) {
        maskAlpha = useMask_ ? kMaskAlpha : 0;
    }
    searchMask_->setAlpha(maskAlpha);
    noResultsLabel_->setAlpha(labelAlpha);
    // Without a mask, an empty table is made transparent so that the screen beneath stays visible.
    searchTableView_->setAlpha(!useMask_ && none ? 0 : 1);
    // Posts only on a real change, and after the switch, so observers asking
    // isGradientLayerHidden() get the new state.
    if (gradientLayer_ != nullptr && gradientLayer_->isHidden() != none) {
        gradientLayer_->setHidden(none);
        SearchShadingStateChangeNotification.post(this);
    }
}

int BuddySearchDelegate::numberOfRowsInSection(TableView*, int)
{
    return int(hits_.size());
}

std::shared_ptr<TableViewCell> BuddySearchDelegate::cellForRowAtIndexPath(TableView* tableView,
                                                                          const IndexPath& indexPath)
{
    return TileTableView::tileCellForRowAtIndexPath(*tableView, indexPath, *this);
}

std::optional<IndexPath> BuddySearchDelegate::willSelectRowAtIndexPath(TableView*, const IndexPath&)
{
    // Rows are never selected; the tiles carry the action delegate.
    return std::nullopt;
}

std::shared_ptr<AccountTile> BuddySearchDelegate::createTileForRowAtIndexPath(TableView*, const IndexPath&,
                                                                              TileTableViewCell* cell)
{
    std::shared_ptr<AccountTile> tile = makeListTile(*cell, actionDelegate_);
    // Both options are read when a tile is made, so set them before the table first asks for its
    // cells.
    tile->setAlwaysShowUsername(alwaysShowUsername_);
    tile->setAlwaysShowService(alwaysShowService_);
    return tile;
}

void BuddySearchDelegate::activateTile(TableView*, AccountTile* tile, const IndexPath& path,
                                       TileTableViewCell*)
{
    // A stale row passes a null account, so a reused tile is not left with its former contact.
    if (tile != nullptr)
        tile->setAccount(resultAt(path.row));
}

bool BuddySearchDelegate::shouldReloadTableForSearchString(SearchDisplayController*, const QString& text)
{
    // The filtering is finished on return, so the hits are ready for the reload that true asks
    // for.
    filter(text);
    return true;
}

void BuddySearchDelegate::didLoadSearchResultsTableView(SearchDisplayController*, TableView* table)
{
    if (table != nullptr)
        initResultsTableView(*table);
}

void BuddySearchDelegate::searchDisplayControllerWillBeginSearch(SearchDisplayController*)
{
    // The text is emptied first so that invalidateData() repeats an empty search. The other way
    // round, it would fetch all candidates for the old text. The first keystroke then takes fresh
    // ones.
    filter(QString());
    invalidateData();
}

void BuddySearchDelegate::searchDisplayControllerDidEndSearch(SearchDisplayController*)
{
    // The same order as at the beginning; here it also releases the accounts the candidates held.
    filter(QString());
    invalidateData();
}
