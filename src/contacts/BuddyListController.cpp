/*
 * Drives a table of contacts from a snapshot of the model's groups. A change notification marks
 * the cached groups stale and, for a list on view, queues a reload; the reload takes a new
 * snapshot, compares it with the old one and refreshes the table only where they differ. The table
 * callbacks, the headers and the tiles then read that snapshot, so section and row numbers keep
 * their meaning until the next reload. Taps on tiles come back here and go to the action delegate
 * if one is alive, otherwise to the chat or the details.
 */
#include "contacts/BuddyListController.h"

#include "platform/ui/AlertView.h"
#include "platform/ui/TextField.h"

#include "contacts/BuddyListDataSources.h"
#include "contacts/BuddySearchDelegate.h"
#include "contacts/ContactListPort.h"
#include "contacts/SearchBar.h"
#include "contacts/SearchDisplayController.h"
#include "contacts/TileGroupSeparatorView.h"
#include "foundation/Clock.h"
#include "foundation/Log.h"
#include "foundation/Preferences.h"
#include "foundation/Util.h"
#include "model/Account.h"
#include "model/BuddyAccount.h"
#include "model/Group.h"
#include "model/User.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutView.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/TableView.h"
#include "screenkit/AccountTile.h"
#include "screenkit/Navigator.h"
#include "screenkit/TileSkin.h"
#include "screenkit/TileTableView.h"
#include "screenkit/TileTableViewCell.h"
#include "shell/CellFactory.h"
#include "shell/ContactScreensPort.h"
#include "shell/OKCancelActionDelegate.h"
#include "shell/ServerEventHub.h"
#include "shell/TableStyling.h"
#include "shell/UICache.h"

namespace {

// Names the queued reload, so that a reload run directly, as in viewWillAppear, can cancel the one
// still waiting.
const QString kReloadKey = QStringLiteral("reloadTableViewData");
// The model group's own cache key of all members by name.
const QString kAllByName = QStringLiteral("all_by_name");

// Compares identity and order, not contents: a contact that changed in place is still the same
// row, while [A, B] against [B, A] differs.
bool sameRows(const AccountList& a, const AccountList& b)
{
    // Must come first: it keeps b.at(i) in range in the loop below.
    if (a.size() != b.size())
        return false;
    // Copies of one Qt list share their buffer until one is modified, so equal data pointers
    // settle the question without a walk.
    if (a.isEmpty() || a.constData() == b.constData())
        return true;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a.at(i) != b.at(i))
            return false;
    }
    return true;
}

} // namespace

// The data source must not be null, since its tab item and title are read at once. No groups are
// fetched yet: invalidated_ starts true, so the first call of groups() does that.
BuddyListController::BuddyListController(std::shared_ptr<BuddyListDataSource> dataSource,
                                         std::shared_ptr<Navigator> navigator)
    : UITableViewPelluneController(TableViewStyle::Plain), navigator_(std::move(navigator)),
      dataSource_(std::move(dataSource))
{
    InstanceCount::created("BuddyListController");
    tabBarItem_ = dataSource_->makeTabBarItem();
    setTitle(dataSource_->title());
    // The callback holds a bare this, which is why the observer is registered with lifetime().
    BuddyListChangeNotification.observe(lifetime(), {}, [this] { invalidateData(); });
    // A change of the user's own accounts affects only the footer here; the rows wait for a
    // buddy-list change.
    AccountsDataChangeNotification.observe(lifetime(), {}, [this] { updateNoAccountsView(); });
}

std::shared_ptr<BuddyListController> BuddyListController::initForAllBuddies(std::shared_ptr<Navigator> navigator)
{
    auto list =
        std::make_shared<BuddyListController>(BuddyListDataSources::allBuddiesDataSource(), std::move(navigator));
    // Without this flag updateNoAccountsView returns at once, so lists built by the plain
    // constructor get no such footer.
    list->offersAddAccount_ = true;
    // The button belongs to the list's own navigation item, so a strong pointer in its action
    // would keep the list alive through itself.
    const std::weak_ptr<BuddyListController> weak = list;
    list->navigationItem()->setRightBarButtonItem(std::make_shared<BarButtonItem>(
        BarButtonSystemItem::Add,
        [weak](BarButtonItem*) {
            if (auto shown = weak.lock())
                shown->addBuddy();
        },
        list->lifetime()));
    list->navigationItem()->rightBarButtonItem()->setToolTip(
        Util::localizedString(QStringLiteral("tooltip.add.buddy"), QStringLiteral("Add a Buddy")));
    list->navigationItem()->rightBarButtonItem()->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_B));
    return list;
}

BuddyListController::~BuddyListController()
{
    // The search views point at this screen; they go first.
    searchDisplayController_.reset();
    // Second, because the display controller was given raw pointers to this delegate.
    buddySearchDelegate_.reset();
    InstanceCount::destroyed("BuddyListController");
}

// Needs a controller already owned by a shared_ptr, so it can't be used in the constructor. The
// weak result lets tiles and search call back without owning the screen.
std::weak_ptr<AccountTileActionDelegate> BuddyListController::selfAsActionDelegate()
{
    return std::static_pointer_cast<BuddyListController>(shared_from_this());
}

// The preferences are read only when the cache is stale, so a changed setting takes effect after
// the next invalidateData. The result refers to the cached member, which invalidateData empties.
const BuddyListDataSource::Groups& BuddyListController::groups()
{
    if (invalidated_) {
        groups_ = dataSource_->groupsForBuddyListGrouped(Preferences::isBuddyListGrouped(),
                                                         Preferences::isHideOfflineBuddies());
        invalidated_ = false;
    }
    return groups_;
}

// Only the first call after a fetch does any work. With three changes in a row, the first clears
// the cache and queues the reload, and the other two return early; the reload then calls groups(),
// which resets the flag for the next change.
void BuddyListController::invalidateData()
{
    if (invalidated_) {
        Log::debug(QStringLiteral("** SKIPPING InvalidateData BUDDY LIST, already invalidated"));
        return;
    }
    Log::debug(QStringLiteral("invalidateData Buddy List Controller executed"));
    invalidated_ = true;
    // The rows on screen survive this, since sections_ holds its own pointers to groups and
    // contacts.
    groups_.clear();
    if (buddySearchDelegate_ != nullptr)
        buddySearchDelegate_->invalidateData();
    // A list out of view is only marked stale, and viewWillAppear reloads it later. The zero delay
    // still goes through the run loop, so the table isn't altered in the middle of a notification.
    if (isViewLoaded() && ContactListPort::get().isVisibleViewController(*this))
        performLater(kReloadKey, 0, [this] { reloadTableViewData(); });
}

// Going through groups() also clears the stale flag, which lets later changes queue a reload
// again.
std::vector<BuddyListController::Section> BuddyListController::takeSnapshot()
{
    // Any value other than "status" means sorting by name.
    const bool byStatus = Preferences::sortBy() == QLatin1String("status");
    std::vector<Section> sections;
    const BuddyListDataSource::Groups& current = groups();
    sections.reserve(size_t(current.size()));
    for (const std::shared_ptr<BuddyListGroupDataSource>& group : current) {
        // Skipped groups leave no gap: from [A, null, B], B becomes section 1. A section number is
        // therefore an index into sections_, not into groups_.
        if (group == nullptr)
            continue;
        Section section;
        section.group = group;
        section.name = group->name();
        section.rows = byStatus ? group->buddyAccountsOnlineViewSortedByStatus()
                                : group->buddyAccountsOnlineViewSortedByName();
        section.title = group->nameAndOnlineCountString();
        sections.push_back(std::move(section));
    }
    return sections;
}

// Picks the smallest update that fits. If the sections' names, order and number, and the skin, are
// unchanged, only sections with other rows reload; otherwise the whole table does. With the same
// three groups and a contact moved in the second, changed is {1}.
void BuddyListController::reloadTableViewData()
{
    // This run does the work of a queued reload, which would otherwise repeat it.
    RunLoop::cancel(lifetime(), kReloadKey);
    std::vector<Section> next = takeSnapshot();
    // Cells on screen keep the tiles of the skin they were made with: a new skin needs new cells.
    const QString skin = TileSkin::current().reuseIdentifier(true);
    // Reloading single sections presumes a table that already loaded the same sections, hence
    // tableLoaded_.
    bool sameShape = tableLoaded_ && next.size() == sections_.size() && skin == loadedSkin_;
    loadedSkin_ = skin;
    std::vector<int> changed;
    for (size_t i = 0; sameShape && i < next.size(); ++i) {
        // Names are compared, not titles, because a title carries the online count. Old [Friends,
        // Work] against new [Work, Friends] has equal size but fails at index 0, which ends the
        // loop; whatever is in changed is then ignored.
        if (next[i].name != sections_[i].name)
            sameShape = false;
        else if (!sameRows(next[i].rows, sections_[i].rows))
            changed.push_back(int(i));
    }
    // A popover about a row follows its contact: the tile it points at may show another one now.
    PopoverController* popover = PopoverController::visiblePopover();
    AccountTile* pointedAt = popover != nullptr && popover->popoverView() != nullptr
                                 ? dynamic_cast<AccountTile*>(popover->popoverView()->anchor().view.lock().get())
                                 : nullptr;
    // Read before the table changes, because a reload can give the tile another contact.
    const std::shared_ptr<Account> pointedAccount = pointedAt != nullptr ? pointedAt->account() : nullptr;
    // Has to precede the table calls below: they ask this class for counts and rows, and must get
    // the new ones.
    sections_ = std::move(next);
    // Headers already made are retitled even where no row changed, so a new online count shows
    // without a section reload. Headers not made yet get their title in viewForGroup.
    for (const Section& section : sections_) {
        if (const auto header = groupViews_.value(section.name))
            header->setTitle(section.title);
    }
    // The snapshot is current even without a view; only the table work is left out.
    if (!isViewLoaded())
        return;
    TableView* table = tableView();
    if (!sameShape) {
        table->reloadData();
        tableLoaded_ = true;
    } else if (!changed.empty()) {
        table->reloadSections(changed, TableViewRowAnimation::None);
    }
    updateNoAccountsView();
    // The popover may point at a tile outside this table, which is not this list's to move.
    if (pointedAccount != nullptr && pointedAt->isDescendantOfView(table))
        followPopover(*popover, *pointedAt, pointedAccount);
    Log::debug(QStringLiteral("reloadTableViewData buddy list called"));
}

// Does nothing if the tile still shows the same contact. Otherwise it looks for the contact among
// the visible rows and points the popover there; if the contact has scrolled out of sight, the
// popover stays where it is.
void BuddyListController::followPopover(PopoverController& popover, AccountTile& was,
                                        const std::shared_ptr<Account>& account)
{
    if (was.account() == account)
        return;
    TableView* table = tableView();
    // Completes pending layout first, so that the visible rows and tile bounds are those after the
    // reload.
    table->layoutIfNeeded();
    for (const IndexPath& path : table->indexPathsForVisibleRows()) {
        auto* cell = dynamic_cast<TileTableViewCell*>(table->cellForRowAtIndexPath(path));
        AccountTile* tile = cell != nullptr ? cell->tile() : nullptr;
        // The anchor is the tile's bounds drawn in by 10 on each side: a 320 by 50 tile at the
        // origin gives a 300 by 30 rectangle at (10, 10).
        if (tile != nullptr && tile->account() == account) {
            // Shown already, it moves.
            popover.presentPopoverFromRect(tile->bounds().adjusted(10, 10, -10, -10), tile,
                                           PopoverArrowDirectionAny, false);
            return;
        }
    }
}

// Runs after each reload with a view and on each account change, so repeated calls with the same
// answer must leave the table alone.
void BuddyListController::updateNoAccountsView()
{
    if (!offersAddAccount_ || !isViewLoaded())
        return;
    TableView* table = tableView();
    // Shown only once the accounts are known to be none: at a start the list is made before
    // they are read.
    const bool none = user().userAccountCount() == 0 && ContactListPort::get().areAccountsKnown();
    if (!none) {
        // Takes away only its own footer; one set by somebody else stays. The view itself is kept
        // for the next time it is needed.
        if (noAccountsView_ != nullptr && table->tableFooterView() == noAccountsView_.get())
            table->setTableFooterView(nullptr);
        return;
    }
    // Built on first need and then reused.
    if (noAccountsView_ == nullptr) {
        constexpr qreal kWidth = 320;
        auto view = std::make_shared<LayoutView>(QRectF(0, 0, kWidth, 120));
        view->setBackgroundColor(Color::clearColor());
        auto label = std::make_shared<Label>(QRectF(10, 24, kWidth - 20, 24));
        label->setText(Util::localizedString(QStringLiteral("label.no.accounts"), QStringLiteral("No Accounts Yet")));
        label->setFont(UICache::boldSystemFontOfSize(17));
        label->setTextColor(UICache::colorWithRed(0.298f, 0.337f, 0.424f, 1));
        label->setShadowColor(Color::whiteColor());
        label->setShadowOffset(QSizeF(0, 1));
        label->setTextAlignment(TextAlignment::Center);
        label->setBackgroundColor(Color::clearColor());
        label->setAutoresizingMask(FlexibleWidth);
        view->addSubview(label);
        addAccountButton_ = CellFactory::buttonRoundedRect();
        addAccountButton_->setTitle(
            Util::localizedString(QStringLiteral("button.add.account"), QStringLiteral("Add Account")));
        // Centred at x = (320 - 160) / 2 = 80, and ending at 62 + 37 = 99 within the height of
        // 120. The flexible margins keep it centred when the table is wider.
        addAccountButton_->setFrame(QRectF((kWidth - 160) / 2, 62, 160, 37));
        addAccountButton_->setAutoresizingMask(FlexibleLeftMargin | FlexibleRightMargin);
        // The port is looked up at the tap, not when the button is made; with no current port the
        // tap does nothing.
        addAccountButton_->addAction(
            ControlEventTouchUpInside,
            [] {
                if (ContactScreensPort* contacts = ContactScreensPort::current())
                    contacts->openAddAccountForm();
            },
            lifetime());
        view->addSubview(addAccountButton_);
        noAccountsView_ = view;
    }
    // Avoids setting the same footer again on every reload.
    if (table->tableFooterView() != noAccountsView_.get())
        table->setTableFooterView(noAccountsView_);
}

// Keeps the old side of the next comparison equal to what the table already shows. Once the model
// reports the same removal, sameRows finds no difference and the section isn't reloaded. A path
// outside the snapshot is ignored.
void BuddyListController::removeSnapshotRow(const IndexPath& path)
{
    if (path.section < 0 || size_t(path.section) >= sections_.size())
        return;
    AccountList& rows = sections_[size_t(path.section)].rows;
    if (path.row >= 0 && path.row < rows.size())
        rows.removeAt(path.row);
}

// Moves within one section only; a move between sections or out of range changes nothing. With
// rows [A, B, C], from 0 to 2 gives [B, C, A], so the target is the row's final position.
void BuddyListController::moveSnapshotRow(const IndexPath& from, const IndexPath& to)
{
    if (from.section != to.section || from.section < 0 || size_t(from.section) >= sections_.size())
        return;
    AccountList& rows = sections_[size_t(from.section)].rows;
    if (from.row < 0 || from.row >= rows.size() || to.row < 0 || to.row >= rows.size())
        return;
    rows.move(from.row, to.row);
}

// The pointer leads into sections_ and is good only until the next reload replaces it. It is null
// for the blank section of an empty list too, so callers must check.
const BuddyListController::Section* BuddyListController::sectionAt(int index) const
{
    return index >= 0 && size_t(index) < sections_.size() ? &sections_[size_t(index)] : nullptr;
}

// Rows of a collapsed group are still found here; only numberOfRowsInSection hides them.
std::shared_ptr<Account> BuddyListController::accountAtRow(int row, int groupIndex) const
{
    const Section* section = sectionAt(groupIndex);
    if (section == nullptr || row < 0 || row >= section->rows.size())
        return nullptr;
    return section->rows.at(row);
}

int BuddyListController::indexOfGroup(const QString& name) const
{
    for (size_t i = 0; i < sections_.size(); ++i) {
        if (sections_[i].name == name)
            return int(i);
    }
    return -1;
}

// Reads the model rather than the snapshot, so a search doesn't depend on the last reload, the
// collapsed groups or the sorting preference.
AccountList BuddyListController::allAccounts()
{
    const std::shared_ptr<Group>& all = user().allBuddiesGroup();
    if (all == nullptr)
        return {};
    const QList<std::shared_ptr<BuddyAccount>> contacts =
        all->acctsSortedUsingSelectorCached(&BuddyAccount::compareDisplayCaseInsensitive, false, kAllByName);
    // Copied one by one because a list of BuddyAccount pointers doesn't convert to a list of
    // Account pointers, though each element does.
    AccountList accounts;
    accounts.reserve(contacts.size());
    for (const std::shared_ptr<BuddyAccount>& contact : contacts)
        accounts.append(contact);
    return accounts;
}

void BuddyListController::addBuddy()
{
    if (user().isOnlineForAnyAccountIncludingHoxa()) {
        ContactListPort::get().openAddContactForm(*this);
        return;
    }
    // The way on is offered, not only the refusal: a new user has no account yet.
    auto answer = OKCancelActionDelegate::initWithTarget(
        [] {
            if (ContactScreensPort* contacts = ContactScreensPort::current())
                contacts->openAddAccountForm();
        },
        {});
    auto alert = std::make_shared<AlertView>(
        Util::localizedString(QStringLiteral("error.not.logged.in"), QStringLiteral("Not Logged In")),
        Util::localizedString(QStringLiteral("error.not.logged.in.add.buddy"),
                              QStringLiteral("You must be logged in order to add a buddy")),
        nullptr, Util::localizedString(QStringLiteral("button.cancel"), QStringLiteral("Cancel")),
        QStringList{
            Util::localizedString(QStringLiteral("button.add.account"), QStringLiteral("Add Account"))});
    alert->setDelegate(std::static_pointer_cast<AlertViewDelegate>(answer));
    alert->show();
}

// The pointer returned stays owned by this controller. Headers are kept by group name, not by
// index, so a group keeps its header when its section moves.
TileGroupSeparatorView* BuddyListController::viewForGroup(int groupIndex)
{
    const Section* section = sectionAt(groupIndex);
    if (section == nullptr) {
        // No groups: one section with a blank header.
        if (blankHeader_ == nullptr)
            blankHeader_ = std::make_shared<TileGroupSeparatorView>();
        return blankHeader_.get();
    }
    // The lookup inserts an empty entry for a new name, which is filled through the reference.
    // Nothing may insert into the hash in between, as that could invalidate the reference.
    std::shared_ptr<TileGroupSeparatorView>& header = groupViews_[section->name];
    if (header == nullptr) {
        header = std::make_shared<TileGroupSeparatorView>();
        header->setCollapsable(true);
        header->setKey(section->name);
        header->setTarget(lifetime(), [this](TileGroupSeparatorView* h) { onToggleGroup(h); });
        header->setOpaque(true);
    }
    // The stored state wins over the header's. If the toggle calls onToggleGroup, header and user
    // already agree or are made to, without touching other groups.
    if (user().isCollapsed(section->name) != header->isCollapsed())
        header->toggle();
    // Only a new header needs this; later titles come from reloadTableViewData.
    if (header->title().isEmpty())
        header->setTitle(section->title);
    return header.get();
}

void BuddyListController::onToggleGroup(TileGroupSeparatorView* header)
{
    // Must be read before the next line stores the state, after which the two are equal. Stored
    // open and header collapsed gives true, and the table reloads.
    const bool changed = user().isCollapsed(header->key()) != header->isCollapsed();
    user().setGroupStateForGroup(header->key(), header->isCollapsed());
    // A header brought in line with the stored state changes no rows.
    if (changed && isViewLoaded())
        tableView()->reloadData();
}

// The blank section of an empty list has no stored state and counts as open.
bool BuddyListController::isCollapsed(int section) const
{
    const Section* s = sectionAt(section);
    return s != nullptr && user().isCollapsed(s->name);
}

// Needs a loaded table and a controller owned by a shared_ptr, because of selfAsActionDelegate.
void BuddyListController::createSearchBar()
{
    searchBar_ = std::make_shared<SearchBar>(QRectF(0, 0, 320, SearchBar::kHeight));
    searchBar_->setPlaceholder(Util::localizedString(QStringLiteral("label.nickname.or.username"),
                                                     QStringLiteral("nickname or username")));
    tableView()->setTableHeaderView(searchBar_);
    buddySearchDelegate_ = std::make_unique<BuddySearchDelegate>(this, selfAsActionDelegate());
    buddySearchDelegate_->setAlwaysShowService(true);
    buddySearchDelegate_->setAlwaysShowUsername(true);
    searchDisplayController_ = std::make_unique<SearchDisplayController>(searchBar_, *this);
    // The display controller gets raw pointers for all three roles, while this class keeps
    // ownership. The delegate must therefore exist before this and outlive the display controller.
    searchDisplayController_->setDelegate(buddySearchDelegate_.get());
    searchDisplayController_->setSearchResultsDataSource(buddySearchDelegate_.get());
    searchDisplayController_->setSearchResultsDelegate(buddySearchDelegate_.get());
}

void BuddyListController::viewDidLoad()
{
    UITableViewPelluneController::viewDidLoad();
    TableStyling::setPelluneStyle(*tableView());
    if (searchBarEnabled_)
        createSearchBar();
    // This tile is made only to be measured. A height of zero or less leaves the table's own row
    // height in place.
    const double height = AccountTile::tileWithFrame(QRectF())->tileRowHeight();
    if (height > 0)
        tableView()->setRowHeight(height);
}

// Returns false without a loaded view or a search field, or when the field refuses the focus; in
// that last case the list has already scrolled.
bool BuddyListController::focusSearchField()
{
    if (!isViewLoaded() || searchBar_ == nullptr || searchBar_->searchField() == nullptr)
        return false;
    TableView* table = tableView();
    // The search bar is the table's header and may be scrolled out of sight, so the list goes to
    // its top first, keeping its horizontal position.
    table->setContentOffset(QPointF(table->contentOffset().x(), table->minimumContentOffset().y()));
    TextField* field = searchBar_->searchField();
    if (!field->becomeFirstResponder())
        return false;
    // A search left from before is selected, so the next name typed replaces it.
    field->setSelectedRange(TextRange{0, field->text().size()});
    return true;
}

void BuddyListController::viewWillAppear(bool animated)
{
    UITableViewPelluneController::viewWillAppear(animated);
    // Unconditional, because changes that came while the list was out of view queued no reload.
    reloadTableViewData();
    TableView* table = tableView();
    // Scrolls just past the search bar if any of it would show. An offset of 0 becomes kHeight,
    // while a list already scrolled that far or further keeps its place.
    if (table->tableHeaderView() != nullptr && hideSearchBarOnView_ &&
        table->contentOffset().y() < SearchBar::kHeight)
        table->setContentOffset(QPointF(0, SearchBar::kHeight));
}

void BuddyListController::viewDidAppear(bool animated)
{
    UITableViewPelluneController::viewDidAppear(animated);
    tableView()->flashScrollIndicators();
    Clock::instance().logElapsed(QStringLiteral("viewDidAppear, buddy list"));
}

void BuddyListController::viewWillDisappear(bool animated)
{
    UITableViewPelluneController::viewWillDisappear(animated);
    // Leaving the screen ends an active search. The controller is null when the search bar is
    // disabled or the view hasn't loaded.
    if (searchDisplayController_ != nullptr)
        searchDisplayController_->setActive(false);
}

void BuddyListController::didReceiveMemoryWarning()
{
    // Runs first, so the check below sees whether the view is still there afterwards.
    UITableViewPelluneController::didReceiveMemoryWarning();
    // A list whose view went keeps its search but lets the bar go with the view.
    if (!isViewLoaded()) {
        // Same order as in the destructor, because of the raw pointers. createSearchBar makes all
        // three anew when the view loads again.
        searchDisplayController_.reset();
        buddySearchDelegate_.reset();
        searchBar_.reset();
    }
}

// Never zero: an empty snapshot reports one section, for which viewForGroup gives the blank header
// and numberOfRowsInSection gives no rows.
int BuddyListController::numberOfSectionsInTableView(TableView*)
{
    return sections_.empty() ? 1 : int(sections_.size());
}

// Collapsing only changes this count; the rows stay in the snapshot, so opening the group again
// needs no new fetch.
int BuddyListController::numberOfRowsInSection(TableView*, int section)
{
    const Section* s = sectionAt(section);
    if (s == nullptr || isCollapsed(section))
        return 0;
    return int(s->rows.size());
}

std::shared_ptr<TableViewCell> BuddyListController::cellForRowAtIndexPath(TableView* tableView,
                                                                          const IndexPath& indexPath)
{
    return TileTableView::tileCellForRowAtIndexPath(*tableView, indexPath, *this);
}

QString BuddyListController::titleForHeaderInSection(TableView*, int section)
{
    const Section* s = sectionAt(section);
    return s != nullptr ? s->title : QString();
}

std::shared_ptr<View> BuddyListController::viewForHeaderInSection(TableView*, int section)
{
    TileGroupSeparatorView* header = viewForGroup(section);
    // Shares ownership with the controller's own pointer, so the table can hold the header as
    // well.
    return header != nullptr ? header->shared_from_this() : nullptr;
}

double BuddyListController::heightForHeaderInSection(TableView*, int)
{
    return TileGroupSeparatorView::preferredHeight();
}

// Refuses every selection: taps act through the tiles' onMainAction and onAccessoryAction, not
// through selected rows.
std::optional<IndexPath> BuddyListController::willSelectRowAtIndexPath(TableView*, const IndexPath&)
{
    return std::nullopt;
}

// Leads the table's own accessory tap into the same path as the tile's. The tile passed on is null
// if the row has no tile cell at that moment.
void BuddyListController::accessoryButtonTappedForRowWithIndexPath(TableView* tableView,
                                                                   const IndexPath& indexPath)
{
    const std::shared_ptr<Account> account = accountAtRow(indexPath.row, indexPath.section);
    if (account == nullptr)
        return;
    auto* cell = dynamic_cast<TileTableViewCell*>(tableView->cellForRowAtIndexPath(indexPath));
    onAccessoryAction(account, cell != nullptr ? cell->tile() : nullptr);
}

// The tile is made without a contact, with this screen as its action delegate; activateTile sets
// the contact.
std::shared_ptr<AccountTile> BuddyListController::createTileForRowAtIndexPath(TableView*, const IndexPath&,
                                                                              TileTableViewCell* cell)
{
    return makeListTile(*cell, selfAsActionDelegate());
}

// Sets the contact from the snapshot, so a tile used for another row shows that row's contact. A
// path outside the snapshot sets null.
void BuddyListController::activateTile(TableView*, AccountTile* tile, const IndexPath& path,
                                       TileTableViewCell*)
{
    if (tile != nullptr)
        tile->setAccount(accountAtRow(path.row, path.section));
}

// A living delegate replaces the behaviour below entirely and also receives null accounts, since
// the check comes after it. Locking keeps it alive during the call.
void BuddyListController::onMainAction(const std::shared_ptr<Account>& account, AccountTile* fromView)
{
    if (const auto owner = actionDelegate_.lock()) {
        owner->onMainAction(account, fromView);
        return;
    }
    if (account == nullptr)
        return;
    // A person opens the chat of its best contact.
    const std::shared_ptr<BuddyAccount> contact = account->buddyAccountForChat();
    // An account that offers no contact for chat opens nothing.
    if (contact != nullptr)
        ContactListPort::get().showChat(contact, *this);
}

void BuddyListController::onAccessoryAction(const std::shared_ptr<Account>& account, AccountTile* fromView)
{
    if (const auto owner = actionDelegate_.lock()) {
        owner->onAccessoryAction(account, fromView);
        return;
    }
    if (navigator_ != nullptr && account != nullptr)
        navigator_->showContactDetails(account, *this, fromView);
}

// Without a delegate the accessory stays available.
bool BuddyListController::hideAccessoryAction()
{
    if (const auto owner = actionDelegate_.lock())
        return owner->hideAccessoryAction();
    return false;
}

bool BuddyListController::waitsForDoubleTap()
{
    if (const auto owner = actionDelegate_.lock())
        return owner->waitsForDoubleTap();
    return false;
}
