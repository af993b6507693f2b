/*
 * Runs the buddy list screen on a real window and checks its rows, headers, clicks, keys, search
 * and reloads against a small fixed roster. A counting source and a counting controller sit
 * between the screen and the real data, so tests can tell a full table reload from a single row
 * being refilled. The usual path is to file the roster, show the list, change a contact's mode,
 * post a buddy-list change, settle, and then compare names, headers and counters. Posting alone
 * does not update the rows: the list reloads later, once for several posts. Chats and details
 * opened from the list are recorded in port, in the order they were opened.
 */
#include "contacts/BuddyInfoController.h"
#include "contacts/BuddyListController.h"
#include "contacts/BuddyListDataSources.h"
#include "contacts/BuddySearchDelegate.h"
#include "contacts/SearchBar.h"
#include "contacts/SearchDisplayController.h"
#include "contacts/TileGroupSeparatorView.h"
#include "model/HoxaAccount.h"
#include "model/Service.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/PopoverView.h"
#include "platform/ui/TextField.h"
#include "shell/EditScreenCloser.h"
#include "shell/PelluneNavigationController.h"

#include "AlertAnswering.h"
#include "ContactListTestSupport.h"

#include <QLineEdit>
#include <QTest>
#include <QWindow>

using listtest::TwoAccountsTest;

namespace {

// The whole list's real source, counting how often the screen asks it for groups.
class CountingSource : public BuddyListDataSource {
public:
    TabBarItem makeTabBarItem() override { return real->makeTabBarItem(); }
    QString title() override { return real->title(); }
    Groups groupsForBuddyListGrouped(bool grouped, bool hideOffline) override
    {
        // Counted before the call is passed on, so each time the screen rebuilds its groups adds
        // exactly one, whatever the real source returns.
        ++asked;
        return real->groupsForBuddyListGrouped(grouped, hideOffline);
    }
    std::shared_ptr<BuddyListDataSource> real = BuddyListDataSources::allBuddiesDataSource();
    int asked = 0;
};

// The buddy list, counting table reloads and row fills.
class CountingList : public BuddyListController {
public:
    CountingList(std::shared_ptr<BuddyListDataSource> source, std::shared_ptr<Navigator> navigator)
        : BuddyListController(std::move(source), std::move(navigator))
    {
    }
    int numberOfSectionsInTableView(TableView* table) override
    {
        // Stands in for a table reload. Tests take the value beforehand and compare against it,
        // since the number reached while the list first appears is of no interest.
        ++sectionQuestions;
        return BuddyListController::numberOfSectionsInTableView(table);
    }
    void activateTile(TableView* table, AccountTile* tile, const IndexPath& path,
                      TileTableViewCell* cell) override
    {
        // Counts for whichever table asks, the search results as well as the main list, so a test
        // about fills should leave the search alone.
        ++fills;
        BuddyListController::activateTile(table, tile, path, cell);
    }
    int sectionQuestions = 0;
    int fills = 0;
};

// Holds the roster and the list under test. The contacts are null until fileRoster() runs and the
// list is null until showList() runs, so helpers such as table() and tileOf() need showList()
// first.
class BuddyListScreenTest : public TwoAccountsTest {
protected:
    // Work: Pat Smith (a person: AIM available, Jabber away), Quinn (off), Ravi (on, status);
    // Friends: Sam (away), Tom (busy, blocked), Uma (off); no group: Val (on, the maker's).
    void fileRoster()
    {
        // The card names the addresses of both of Pat's contacts, which is what ties them together
        // as one person. It is written and read before the contacts are made.
        writeCard(QStringLiteral("pat"), QStringLiteral("Pat Smith"),
                  {QStringLiteral("X-AIM:PatSmith"), QStringLiteral("X-JABBER:pat@jabber.example")});
        readCards();
        const QStringList work{QStringLiteral("Work")};
        const QStringList friends{QStringLiteral("Friends")};
        patAim = contact(aim, QStringLiteral("PatSmith"), ModeAvailable, work);
        patJabber = contact(jabber, QStringLiteral("pat@jabber.example"), ModeAway, work, QString(),
                            QStringLiteral("On the train"));
        quinn = contact(jabber, QStringLiteral("quinn@jabber.example"), ModeOffline, work,
                        QStringLiteral("Quinn"));
        ravi = contact(jabber, QStringLiteral("ravi@jabber.example"), ModeAvailable, work,
                       QStringLiteral("Ravi"), QStringLiteral("In a meeting until <b>three</b>"));
        sam = contact(aim, QStringLiteral("samuel"), ModeAway, friends, QStringLiteral("Sam"),
                      QStringLiteral("Back at 5"));
        // Tom and Val need flags that contact() is not given here, so their state is built by hand
        // and filled in before it is handed to the user.
        auto blocked = state(jabber, QStringLiteral("tom@jabber.example"), ModeDND, friends);
        blocked->setNickname(QStringLiteral("Tom"));
        blocked->setBlocked(true);
        // Keep the account that comes back, not the state passed in: the tests compare contacts by
        // pointer with what the list and the port hold.
        tom = user().updateBuddyAccountForKey(blocked->key(), blocked);
        uma = contact(jabber, QStringLiteral("uma@jabber.example"), ModeOffline, friends,
                      QStringLiteral("Uma"));
        auto maker = state(jabber, QStringLiteral("val@jabber.example"), ModeAvailable);
        maker->setNickname(QStringLiteral("Val"));
        maker->setPelluneUser(true);
        val = user().updateBuddyAccountForKey(maker->key(), maker);
        // A single post after the last contact, so the whole roster arrives as one change.
        postBuddyListChange();
    }
    // The list over a counting source, in a navigation stack, on screen.
    // The list hands the details to the recording navigator unless given another.
    void showList(QSizeF size = QSizeF(360, 700), std::shared_ptr<Navigator> handed = nullptr)
    {
        // Each call makes a new controller over the current source. Tiles and tables taken from an
        // earlier list must not be used after it.
        list = std::make_shared<CountingList>(source, handed != nullptr ? handed : navigator);
        nav = EditScreenCloser::navigationControllerPelluneStyle(list);
        show(nav, size);
    }
    TableView& table() { return *list->tableView(); }
    AccountTile* tileOf(const std::shared_ptr<Account>& account)
    {
        // Searches only the tiles visible now, so an account that is scrolled away, collapsed or
        // hidden gives null. A merged person's tile holds the person, not the contact: look for
        // patAim->ABPerson(), not patAim.
        for (AccountTile* tile : visibleTiles(table()))
            if (tile->account() == account)
                return tile;
        return nullptr;
    }
    std::vector<QString> headerTitles()
    {
        std::vector<QString> titles;
        // The titles come from the controller rather than from header views, so headers scrolled
        // off the screen are included.
        for (int s = 0; s < table().numberOfSections(); ++s)
            titles.push_back(list->titleForHeaderInSection(&table(), s));
        return titles;
    }
    // Looked up anew on each call. Keys sent to this editor reach the search field directly,
    // whatever has the focus in the window.
    QLineEdit* searchEditor() const { return list->searchBar()->searchField()->editor(); }

    // Replaced by a test that wants a fresh count; the list has to be made again afterwards to use
    // the new one.
    std::shared_ptr<CountingSource> source = std::make_shared<CountingSource>();
    std::shared_ptr<CountingList> list;
    std::shared_ptr<NavigationController> nav;
    std::shared_ptr<BuddyAccount> patAim, patJabber, quinn, ravi, sam, tom, uma, val;
};

} // namespace

TEST_F(BuddyListScreenTest, GroupsWithMergedPersonsInEverySkin)
{
    fileRoster();
    for (const char* skin : {"Zol", "Zol2", "Zol3"}) {
        // The setting is changed before the list is made, so every skin is tested on a list built
        // with it.
        setSetting("skin", QString::fromLatin1(skin));
        showList();
        // Offline contacts count in their group's total but are listed under Offline. Work has
        // Pat, Ravi and Quinn, and two of the three are online, hence 2/3: Pat's two contacts
        // count as one person.
        EXPECT_EQ(headerTitles(),
                  (std::vector<QString>{QStringLiteral("Friends (2/3)"), QStringLiteral("Work (2/3)"),
                                        QStringLiteral("Unfiled (1/1)"), QStringLiteral("Offline (2)")}))
            << skin;
        EXPECT_EQ(shownNames(table()),
                  (QStringList{QStringLiteral("Sam"), QStringLiteral("Tom"), QStringLiteral("Pat Smith"),
                               QStringLiteral("Ravi"), QStringLiteral("Val"), QStringLiteral("Quinn"),
                               QStringLiteral("Uma")}))
            << skin;
        EXPECT_EQ(nav->navigationBar()->topItem()->title(), QStringLiteral("All Buddies"));
        // The same row height is expected in all three skins.
        EXPECT_EQ(table().rowHeight(), 51);
        EXPECT_EQ(table().contentOffset().y(), 0) << "the search field shows above the list";
        table().setContentOffset(QPointF(0, 0));
        settle();
        saveScreenshot(*window, QStringLiteral("buddy-list-skin-%1").arg(QLatin1String(skin)));
        // Takes the old list off the window before the next skin builds its own.
        window->setRootViewController(nullptr);
    }
}

TEST_F(BuddyListScreenTest, ATapOpensTheChatAndADoubleTapTheDetails)
{
    fileRoster();
    showList();
    AccountTile* ravis = tileOf(ravi);
    ASSERT_NE(ravis, nullptr);
    click(*ravis);
    settle();
    ASSERT_EQ(port->chats.size(), 1u) << "at once, without waiting out the double-click time";
    // Compared by pointer, which works because fileRoster() kept the accounts the user holds.
    EXPECT_EQ(port->chats[0], ravi);
    EXPECT_TRUE(user().hasActiveChat(ravi)) << "the stand-in makes the chat ready";

    // A person opens the chat of its best contact.
    ptest::spin(std::chrono::milliseconds(800));
    // The pause above keeps the next click from being taken as the second half of a double click.
    // The tile is looked up by person because Pat's row stands for both contacts.
    AccountTile* pats = tileOf(patAim->ABPerson());
    ASSERT_NE(pats, nullptr);
    click(*pats);
    ASSERT_TRUE(ptest::waitUntil([&] { return port->chats.size() == 2; }));
    // Pat is available on AIM and away on Jabber, so the AIM contact is chosen.
    EXPECT_EQ(port->chats[1], patAim) << "available beats away";

    // A double click: its first click opens the chat, and the details come over it.
    ptest::spin(std::chrono::milliseconds(800));
    doubleClick(*ravis);
    ASSERT_TRUE(ptest::waitUntil([&] { return port->details.size() == 1; }));
    EXPECT_EQ(port->details[0], ravi);
    settle();
    // The two single clicks made two chats, and the first half of the double click makes the
    // third.
    ASSERT_EQ(port->chats.size(), 3u);
    EXPECT_EQ(port->chats[2], ravi);
    // No pause here on purpose: two double clicks in a row on different tiles must still count as
    // two.
    doubleClick(*tileOf(sam));
    ASSERT_TRUE(ptest::waitUntil([&] { return port->details.size() == 2; }))
        << "right after another double click too";
    EXPECT_EQ(port->details[1], sam);
    settle();

    // The right-click menu's Info goes the same way.
    rightClick(*tileOf(sam));
    clickMenuCommand(QStringLiteral("Info"));
    ASSERT_TRUE(ptest::waitUntil([&] { return port->details.size() == 3; }));
    EXPECT_EQ(port->details[2], sam);

    // The application's own navigator, handed to the list, opens the details in a popover from
    // the tile.
    showList(QSizeF(360, 700), std::make_shared<ScreenNavigator>());
    // This is a new list with new tiles, so Sam's tile is looked up again and the earlier tile
    // pointers are left alone. The real navigator opens the details itself, and they are read from
    // the popover rather than from the port.
    ptest::spin(std::chrono::milliseconds(800));
    doubleClick(*tileOf(sam));
    BuddyInfoController* details = nullptr;
    // Each step may still be null while the popover is opening, so the whole chain is tried again
    // until the details controller is on top of the popover's stack.
    ASSERT_TRUE(ptest::waitUntil([&] {
        PopoverController* popover = PopoverController::visiblePopover();
        auto* stack = popover != nullptr
                          ? dynamic_cast<NavigationController*>(popover->contentViewController())
                          : nullptr;
        details = stack != nullptr ? dynamic_cast<BuddyInfoController*>(stack->topViewController()) : nullptr;
        return details != nullptr;
    }));
    EXPECT_EQ(details->buddyAccount(), sam);
    // Closed without animation, so the popover is not left open when the test ends.
    PopoverController::visiblePopover()->dismissPopover(false);
}

TEST_F(BuddyListScreenTest, AGroupCollapsesAndExpandsAndStaysSo)
{
    fileRoster();
    showList();
    // Friends, Work, Unfiled and Offline, in that order; Work is therefore section 1 throughout
    // this test.
    ASSERT_EQ(rowCounts(table()), (std::vector<int>{2, 2, 1, 2}));
    TileGroupSeparatorView* work = list->viewForGroup(1);
    // The key is the bare group name, without the counts shown in the header. The collapsed state
    // is stored under it.
    ASSERT_EQ(work->key(), QStringLiteral("Work"));
    click(*work);
    settle();
    // A collapsed group keeps its section with no rows, so the sections after it keep their
    // numbers. Quinn stays visible because offline contacts are listed under Offline and not in
    // Work.
    EXPECT_EQ(rowCounts(table()), (std::vector<int>{2, 0, 1, 2}));
    EXPECT_TRUE(user().isCollapsed(QStringLiteral("Work")));
    EXPECT_EQ(headerTitles()[1], QStringLiteral("Work (2/3)")) << "the header stays";
    EXPECT_EQ(shownNames(table()),
              (QStringList{QStringLiteral("Sam"), QStringLiteral("Tom"), QStringLiteral("Val"),
                           QStringLiteral("Quinn"), QStringLiteral("Uma")}));

    // Another list made later (as after a restart) starts with the group collapsed.
    window->setRootViewController(nullptr);
    // Source and list are both new, so the only thing that can carry the collapsed state over is
    // the user object.
    source = std::make_shared<CountingSource>();
    showList();
    EXPECT_EQ(rowCounts(table()), (std::vector<int>{2, 0, 1, 2}));
    EXPECT_TRUE(list->viewForGroup(1)->isCollapsed());
    // Expanding has to work on a group that was never open in this list, and has to clear the
    // stored state as well.
    click(*list->viewForGroup(1));
    settle();
    EXPECT_EQ(rowCounts(table()), (std::vector<int>{2, 2, 1, 2}));
    EXPECT_FALSE(user().isCollapsed(QStringLiteral("Work")));
}

TEST_F(BuddyListScreenTest, SearchNarrowsTheListAndEndsCleared)
{
    fileRoster();
    showList();
    table().setContentOffset(QPointF(0, 0));
    settle();
    click(*list->searchBar()->searchField());
    settle();
    SearchDisplayController* display = list->searchDisplayController();
    ASSERT_TRUE(display->isActive());
    // The veil is there only while the search is active without text. It is the target of the
    // click at the end of this test.
    ASSERT_NE(display->veil(), nullptr) << "the list darkens while there is no text";
    ASSERT_NE(searchEditor(), nullptr);

    QTest::keyClicks(searchEditor(), QStringLiteral("SA"));
    settle();
    // The same results table is used through all the searches in this test, and is still read
    // after the search has ended and taken it off the screen.
    TableView* results = display->searchResultsTableView();
    ASSERT_EQ(results->window(), window.get());
    // Typed in capitals and matched with Sam, so case does not matter.
    EXPECT_EQ(shownNames(*results), (QStringList{QStringLiteral("Sam")}));
    AccountTile* found = visibleTiles(*results).front();
    EXPECT_EQ(found->displayByline(), QStringLiteral("samuel")) << "results show the user name";
    EXPECT_EQ(int(found->serviceIcons().size()), 1);
    // Leaves a single S, which also matches Smith and so brings in both of Pat's contacts.
    QTest::keyClick(searchEditor(), Qt::Key_Backspace);
    settle();
    // Contacts, not persons: Pat's two contacts, each with its user name.
    EXPECT_EQ(shownNames(*results),
              (QStringList{QStringLiteral("Pat Smith"), QStringLiteral("Pat Smith"), QStringLiteral("Sam")}));
    saveScreenshot(*window, QStringLiteral("buddy-list-search-results"));

    // A result opens its chat like a row of the list.
    click(*visibleTiles(*results).back());
    // The last tile is Sam, the third of the three results.
    ASSERT_TRUE(ptest::waitUntil([&] { return port->chats.size() == 1; }));
    EXPECT_EQ(port->chats[0], sam);

    QTest::keyClick(searchEditor(), Qt::Key_Escape);
    settle();
    // Ending the search has to undo all of it: the results and the veil are gone, the text is
    // empty, the list can scroll and the delegate holds no results. Anything left over would show
    // in the next search.
    EXPECT_FALSE(display->isActive());
    EXPECT_EQ(results->superview(), nullptr);
    EXPECT_EQ(display->veil(), nullptr);
    EXPECT_TRUE(list->searchBar()->text().isEmpty());
    EXPECT_TRUE(table().isScrollEnabled());
    EXPECT_TRUE(list->buddySearchDelegate()->isEmpty());

    // A tap on the dark veil ends a search too.
    click(*list->searchBar()->searchField());
    settle();
    ASSERT_TRUE(display->isActive());
    // The field is empty, so the veil covers the list and takes the click.
    click(*display->veil());
    settle();
    EXPECT_FALSE(display->isActive());
}

TEST_F(BuddyListScreenTest, TheKeysWalkTheListAndTheResultsAndOpenAChat)
{
    fileRoster();
    showList();
    // Keys sent to the window go to whatever has the focus, as real typing does. Those sent to
    // searchEditor() skip that step, so the choice between the two matters in the lines below.
    QWindow* keys = window->widget()->windowHandle();
    const auto press = [&](Qt::Key key) {
        QTest::keyClick(keys, key);
        settle();
    };
    const auto selectedTile = [](TableView& table) -> AccountTile* {
        // Null when no row is selected, when the selected row has no cell, or when the cell is not
        // a tile cell. The parameter hides the fixture's table(), so the same lambda works for any
        // table.
        const std::optional<IndexPath> path = table.indexPathForSelectedRow();
        auto* cell = path ? dynamic_cast<TileTableViewCell*>(table.cellForRowAtIndexPath(*path)) : nullptr;
        return cell != nullptr ? cell->tile() : nullptr;
    };

    // Nothing has the keys: the first arrow shows the top row, the next moves on.
    press(Qt::Key_Down);
    ASSERT_TRUE(table().isFirstResponder());
    ASSERT_NE(selectedTile(table()), nullptr);
    EXPECT_TRUE(selectedTile(table())->isHighlighted()) << "the row the keys are on is drawn selected";
    press(Qt::Key_Down);
    AccountTile* second = selectedTile(table());
    ASSERT_NE(second, nullptr);
    saveScreenshot(*window, QStringLiteral("buddy-list-keyboard-selection"));
    // Taken before Return, because opening the chat clears the selection and there is then no
    // selected row to ask.
    const std::shared_ptr<Account> chosen = second->account();
    press(Qt::Key_Return);
    ASSERT_TRUE(ptest::waitUntil([&] { return port->chats.size() == 1; }));
    // A row may stand for a person, which is not a BuddyAccount. The chat can be compared directly
    // only when the row is a single contact.
    if (const auto contactChosen = std::dynamic_pointer_cast<BuddyAccount>(chosen)) {
        EXPECT_EQ(port->chats[0], contactChosen) << "Return opens the row as a click does";
    }
    EXPECT_FALSE(table().isFirstResponder()) << "what is typed next is for the chat, not the list";
    EXPECT_EQ(table().indexPathForSelectedRow(), std::nullopt);

    // In the search: the arrows go on into the results, Return opens the one selected.
    click(*list->searchBar()->searchField());
    settle();
    QTest::keyClicks(searchEditor(), QStringLiteral("pat"));
    settle();
    TableView* results = list->searchDisplayController()->searchResultsTableView();
    // One row per contact: the AIM one first and the Jabber one second, which the check after
    // Return relies on.
    ASSERT_EQ(shownNames(*results), (QStringList{QStringLiteral("Pat Smith"), QStringLiteral("Pat Smith")}));
    press(Qt::Key_Down);
    EXPECT_TRUE(results->isFirstResponder());
    // The first arrow moves the keys from the field into the results and selects the top row in
    // the same step.
    EXPECT_EQ(results->indexPathForSelectedRow(), IndexPath::forRow(0, 0));
    press(Qt::Key_Down);
    EXPECT_EQ(results->indexPathForSelectedRow(), IndexPath::forRow(1, 0));
    saveScreenshot(*window, QStringLiteral("buddy-list-search-keyboard-selection"));
    // Typing there goes on with the search text, not into a chat somewhere.
    for (const char c : {' ', 's'})
        QTest::keyClick(keys, c);
    settle();
    // Both characters were sent to the window while the results had the keys. The first one has to
    // hand the focus back to the field without being lost, or the text would lack its space.
    EXPECT_EQ(list->searchBar()->text(), QStringLiteral("pat s"));
    EXPECT_TRUE(list->searchBar()->searchField()->isFirstResponder());
    // Two backspaces remove the space and the s, so the results are those for "pat" again.
    QTest::keyClick(searchEditor(), Qt::Key_Backspace);
    QTest::keyClick(searchEditor(), Qt::Key_Backspace);
    settle();
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    // The selection began anew after the typing, so two arrows lead to row 1, Pat's Jabber
    // contact.
    press(Qt::Key_Return);
    ASSERT_TRUE(ptest::waitUntil([&] { return port->chats.size() == 2; }));
    EXPECT_EQ(port->chats[1], patJabber) << "the second result";
    EXPECT_FALSE(results->isFirstResponder()) << "what is typed next is for the chat";

    // Escape in the results ends the search; Return in the field opens the first result.
    press(Qt::Key_Down);
    // Opening a chat did not end the search, so an arrow still leads back into the results.
    ASSERT_TRUE(results->isFirstResponder());
    press(Qt::Key_Escape);
    EXPECT_FALSE(list->searchDisplayController()->isActive());
    EXPECT_TRUE(list->searchBar()->text().isEmpty());
    click(*list->searchBar()->searchField());
    settle();
    QTest::keyClicks(searchEditor(), QStringLiteral("sa"));
    settle();
    // No arrow was pressed, so no result is selected and Return takes the first one.
    QTest::keyClick(searchEditor(), Qt::Key_Return);
    settle();
    ASSERT_TRUE(ptest::waitUntil([&] { return port->chats.size() == 3; }));
    EXPECT_EQ(port->chats[2], sam);
    // Ctrl+F comes back to the search with its text selected: the next name replaces it.
    ASSERT_TRUE(list->focusSearchField());
    settle();
    QTest::keyClicks(searchEditor(), QStringLiteral("ra"));
    settle();
    // The field still held "sa". Without the selection the new letters would have been added to
    // it, giving "sara" or "rasa" instead of "ra".
    EXPECT_EQ(list->searchBar()->text(), QStringLiteral("ra"));
    EXPECT_EQ(shownNames(*results), (QStringList{QStringLiteral("Ravi")}));
}

TEST_F(BuddyListScreenTest, TheRosterArrivingWhileTheListShowsEmptyIsShown)
{
    // Set before the list is made, so its very first load already leaves offline contacts out.
    setFlag("hideOfflineBuddies", true);
    showList();
    EXPECT_EQ(rowCounts(table()), (std::vector<int>{0})) << "no groups: one empty section";
    EXPECT_EQ(headerTitles(), (std::vector<QString>{QString()}));

    // Everyone offline with offline contacts hidden is empty too.
    quinn = contact(jabber, QStringLiteral("quinn@jabber.example"), ModeOffline, {}, QStringLiteral("Quinn"));
    // Quinn is the only contact so far and is offline, so this change rebuilds the list into the
    // same empty state.
    postBuddyListChange();
    settle();
    EXPECT_EQ(rowCounts(table()), (std::vector<int>{0}));

    // Later changes still reach the list.
    setMode(quinn, ModeAvailable);
    // The danger is a list that stops following changes once it has come up empty. Quinn coming
    // online must still add a row.
    postBuddyListChange();
    ASSERT_TRUE(
        ptest::waitUntil([&] { return shownNames(table()) == QStringList{QStringLiteral("Quinn")}; }));
    fileRoster();
    // Filing the roster puts Quinn offline again. That leaves Sam and Tom, Pat and Ravi, and Val;
    // there is no Offline section while offline contacts are hidden.
    ASSERT_TRUE(ptest::waitUntil([&] { return rowCounts(table()) == std::vector<int>{2, 2, 1}; }));
}

TEST_F(BuddyListScreenTest, ChangesWhileHiddenWaitForTheNextAppearance)
{
    fileRoster();
    showList();
    auto other = std::make_shared<ViewController>();
    // Covers the list without destroying it, so it still hears of changes while it is off the
    // screen.
    nav->pushViewController(other, false);
    settle();
    // Both counts are taken after the push has settled, so nothing left over from the list's first
    // appearance is counted.
    const int asked = source->asked;
    const int reloads = list->sectionQuestions;
    for (int i = 0; i < 3; ++i) {
        // Uma goes available, offline, available. The odd number of rounds leaves her online,
        // which the header at the end shows.
        setMode(uma, i % 2 == 0 ? ModeAvailable : ModeOffline);
        postBuddyListChange();
    }
    settle();
    // The list only remembers that it is out of date; the work is put off until it appears again.
    EXPECT_TRUE(list->isInvalidated());
    EXPECT_EQ(source->asked, asked) << "nothing is rebuilt while hidden";
    EXPECT_EQ(list->sectionQuestions, reloads);

    nav->popViewController(false);
    settle();
    // Three posts led to one rebuild, made when the list came back.
    EXPECT_EQ(source->asked, asked + 1);
    EXPECT_EQ(headerTitles()[0], QStringLiteral("Friends (3/3)"));
}

TEST_F(BuddyListScreenTest, ABurstOfChangesReloadsOnceAndAPresenceChangeTouchesOneRow)
{
    fileRoster();
    showList();
    // Starting values for the three counters. Everything below is checked as a difference from
    // these.
    const int asked = source->asked;
    const int fills = list->fills;
    const int reloads = list->sectionQuestions;

    // Presence changes that move nobody: no row is filled again; the row draws itself anew.
    for (const auto& [who, mode] :
         {std::pair{ravi, ModeChat}, std::pair{sam, ModeXA}, std::pair{ravi, ModeAvailable}}) {
        // A post follows each change, so three posts arrive before the list has a chance to
        // reload. Sam stays online and Ravi ends where he began, so no row changes its place.
        setMode(who, mode);
        postBuddyListChange();
    }
    settle();
    EXPECT_EQ(source->asked, asked + 1) << "one reload for the burst";
    EXPECT_EQ(list->fills, fills);
    EXPECT_EQ(list->sectionQuestions, reloads) << "no table reload";
    EXPECT_EQ(headerTitles()[0], QStringLiteral("Friends (2/3)"));

    // Going offline moves a row: its group and Offline are filled again, the others are not.
    setMode(sam, ModeOffline);
    postBuddyListChange();
    settle();
    // Sam leaves the online count of Friends but stays in its total, and Offline grows from two to
    // three.
    EXPECT_EQ(headerTitles(),
              (std::vector<QString>{QStringLiteral("Friends (1/3)"), QStringLiteral("Work (2/3)"),
                                    QStringLiteral("Unfiled (1/1)"), QStringLiteral("Offline (3)")}));
    EXPECT_EQ(shownNames(table()),
              (QStringList{QStringLiteral("Tom"), QStringLiteral("Pat Smith"), QStringLiteral("Ravi"),
                           QStringLiteral("Val"), QStringLiteral("Quinn"), QStringLiteral("Sam"),
                           QStringLiteral("Uma")}));
    // At most four fills: Tom is the one row left in Friends, and Quinn, Sam and Uma are the three
    // in Offline. Refilling Work or Unfiled as well would go over the limit.
    EXPECT_LE(list->fills - fills, 4) << "only Friends and Offline";

    // Between changes and their reload the table reads the rows it was last given, whatever the
    // model holds by then.
    for (const auto& who : {tom, ravi, patAim, patJabber, val})
        setMode(who, ModeOffline);
    // Everyone is offline in the model now, but nothing has settled yet, so the list still has its
    // old rows. Both of Pat's contacts had to go offline for the person to count as offline.
    postBuddyListChange();
    const std::vector<int> shown = rowCounts(table());
    // Scrolling and laying out make the table ask for rows in just this gap, when the model and
    // the rows on screen disagree.
    table().setContentOffset(QPointF(0, 80));
    window->layoutIfNeeded();
    for (int s = 0; s < int(shown.size()); ++s) {
        EXPECT_EQ(list->numberOfRowsInSection(&table(), s), shown[size_t(s)]);
        for (int r = 0; r < shown[size_t(s)]; ++r)
            EXPECT_NE(list->accountAtRow(r, s), nullptr) << s << "," << r;
        // One row past the end of a section must give null rather than read beyond the rows, and
        // so must a section past the last one.
        EXPECT_EQ(list->accountAtRow(shown[size_t(s)], s), nullptr);
    }
    EXPECT_EQ(list->accountAtRow(0, int(shown.size())), nullptr);
    settle();
    // Seven rows for eight contacts, since Pat's two are one person. The empty groups are gone
    // along with their headers.
    EXPECT_EQ(headerTitles(), (std::vector<QString>{QStringLiteral("Offline (7)")}));
}

TEST_F(BuddyListScreenTest, SortingByStatusOrByName)
{
    fileRoster();
    // Without groups the list has just two sections, Online and Offline. Both settings are in
    // place before the list is made.
    setFlag("buddyListGrouped", false);
    setSetting("sortBy", QStringLiteral("status"));
    showList();
    // Those available come first, then Sam, who is away, then Tom, who is busy. Equal statuses are
    // ordered by name, and the offline contacts stay last.
    EXPECT_EQ(shownNames(table()),
              (QStringList{QStringLiteral("Pat Smith"), QStringLiteral("Ravi"), QStringLiteral("Val"),
                           QStringLiteral("Sam"), QStringLiteral("Tom"), QStringLiteral("Quinn"),
                           QStringLiteral("Uma")}));
    setSetting("sortBy", QStringLiteral("displayName"));
    // No contact has changed and no change is posted here, so the list is told directly to rebuild
    // with the new order.
    list->invalidateData();
    settle();
    EXPECT_EQ(shownNames(table()),
              (QStringList{QStringLiteral("Pat Smith"), QStringLiteral("Ravi"), QStringLiteral("Sam"),
                           QStringLiteral("Tom"), QStringLiteral("Val"), QStringLiteral("Quinn"),
                           QStringLiteral("Uma")}));
    // The total of 7 covers the offline contacts too, while the offline header gives only its own
    // number.
    EXPECT_EQ(headerTitles(),
              (std::vector<QString>{QStringLiteral("Online (5/7)"), QStringLiteral("Offline (2)")}));
}

TEST_F(BuddyListScreenTest, TheAddButtonNeedsAnAccountOnline)
{
    jabber->updateStatus(ModeOffline, QString());
    aim->updateStatus(ModeOffline, QString());
    // The list comes from the controller's own factory, not from showList(). The fixture's list
    // stays null in this test, so table() and the other helpers cannot be used.
    const auto whole = BuddyListController::initForAllBuddies(navigator);
    nav = EditScreenCloser::navigationControllerPelluneStyle(whole);
    show(nav);
    // A raw pointer used to the end of the test; whole stays alive that long and is not given
    // another button here.
    BarButtonItem* add = whole->navigationItem()->rightBarButtonItem().get();
    ASSERT_NE(add, nullptr);
    click(*add->view());
    settle();
    ASSERT_NE(ptest::showingAlert(), nullptr);
    EXPECT_EQ(ptest::showingAlert()->title(), QStringLiteral("Not Logged In"));
    EXPECT_EQ(ptest::showingAlert()->message(), QStringLiteral("You must be logged in order to add a buddy"));
    EXPECT_NE(ptest::detail::buttonTitled(ptest::showingAlert(), QStringLiteral("Add Account")), nullptr)
        << "the way on is offered";
    EXPECT_TRUE(ptest::answerAlert(QStringLiteral("Cancel")));
    settle();
    // Cancelling the alert must not open the form to add a buddy.
    EXPECT_EQ(port->addForms, 0);

    // The maker's thread account is enough.
    user()
        .hoxaAccountFromUsername(QStringLiteral("me@example.org"), 7, 8)
        ->updateStatus(ModeAvailable, QString());
    // The same button is pressed again with the Jabber and AIM accounts still offline, so the
    // account check has to be made at each click and not once when the list is built.
    click(*add->view());
    settle();
    EXPECT_EQ(port->addForms, 1);
    EXPECT_EQ(ptest::showingAlert(), nullptr);
}

TEST_F(BuddyListScreenTest, APopoverAboutARowFollowsItsContactWhenTheRowsMove)
{
    fileRoster();
    // With only Online and Offline sections, Quinn coming online is sure to move from one to the
    // other.
    setFlag("buddyListGrouped", false);
    showList();
    AccountTile* quinns = tileOf(quinn);
    ASSERT_NE(quinns, nullptr);
    auto content = std::make_shared<ViewController>();
    content->setContentSizeForViewInPopover(QSizeF(200, 120));
    auto popover = std::make_shared<PopoverController>(content);
    // The popover is anchored to the tile, in the tile's own coordinates, inset by 10 on each
    // side. Nothing in this call names Quinn.
    popover->presentPopoverFromRect(quinns->bounds().adjusted(10, 10, -10, -10), quinns,
                                    PopoverArrowDirectionAny, false);
    ASSERT_TRUE(popover->isPopoverVisible());
    // Converted with a null target, as are the later rectangle and the arrow tip, so that all
    // three can be compared.
    const QRectF before = quinns->convertRectToView(quinns->bounds(), nullptr);

    // Quinn comes online: the rows move, the tile that was Quinn's shows someone else.
    setMode(quinn, ModeAvailable);
    postBuddyListChange();
    settle();
    settle();
    // Looked up again, because the tile in quinns may show another contact by now.
    AccountTile* now = tileOf(quinn);
    ASSERT_NE(now, nullptr);
    const QRectF row = now->convertRectToView(now->bounds(), nullptr);
    // Guards the test itself: had the row stayed put, an arrow that never moved would pass the
    // check below.
    ASSERT_NE(row.top(), before.top()) << "the row moved";
    ASSERT_TRUE(popover->isPopoverVisible());
    PopoverView* panel = popover->popoverView();
    const QPointF tip = panel->convertPointToView(panel->arrowTip(), nullptr);
    // The arrow's tip has to touch Quinn's new row, with one unit of slack on each side for
    // rounding.
    EXPECT_TRUE(row.adjusted(-1, -1, 1, 1).contains(tip))
        << tip.x() << "," << tip.y() << " outside the row " << row.top() << "-" << row.bottom();
    popover->dismissPopover(false);
}
