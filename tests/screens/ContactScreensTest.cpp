/*
 * Checks the installed contact screens inside a launched delegate: how the roster reaches the
 * buddy list, what a start without accounts offers, how the column's bar lays out and what shows
 * while accounts load. The fixture ties the screens to the delegate through one navigator in two
 * steps, setParts just before the launch and handOver just after it, and takes the parts back
 * before the base fixture is torn down. Cases read the list through tiles() and names(), which
 * need launch() and then showBuddyList() to have run. The roster arrives through the session, so
 * its effects are polled for rather than checked at once.
 */
#include "contacts/ContactScreens.h"
#include "HandedNavigator.h"
#include "contacts/AccountController.h"
#include "contacts/AccountListController.h"
#include "contacts/BuddyListController.h"
#include "contacts/BuddyListGroupsController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Screenshot.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "screenkit/AccountTile.h"
#include "screenkit/TileSkin.h"
#include "screenkit/TileTableViewCell.h"
#include "shell/ChatScreensPort.h"
#include "shell/PelluneDelegate.h"
#include "shell/PelluneNavigationController.h"
#include "shell/PelluneSplitViewController.h"

#include "../shell/DelegateTestSupport.h"
#include "DrawnTexts.h"

#include <QTest>

namespace {

// The contact screens installed as the client installs them, the delegate launched against the
// relay simulator: the roster comes through the session and the server-event hub.
class ContactScreensTest : public dtest::DelegateTest {
protected:
    // The navigator lends the delegate's parts from launch on, as the application hands them.
    void aboutToLaunch(PelluneDelegate& launching) override { navigator->setParts(&launching); }
    void SetUp() override
    {
        DelegateTest::SetUp();
        screens = ContactScreens::install(navigator);
    }
    void TearDown() override
    {
        screenstest::takeBack(*navigator);
        // A plain pointer to the delegate's window, dropped before the base TearDown so that it is
        // not kept past its owner. The screens are uninstalled after that, once the base fixture
        // has been torn down.
        window = nullptr;
        DelegateTest::TearDown();
        ContactScreens::uninstall();
    }
    // The launch, then the navigator handed the delegate's screens as the application hands them.
    void launch()
    {
        DelegateTest::launch();
        if (delegate != nullptr)
            screenstest::handOver(*navigator, *delegate);
    }
    // The whole list where the application shows it: the master pane of its window.
    void showBuddyList()
    {
        window = delegate->window();
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window->widget()));
    }
    std::vector<AccountTile*> tiles()
    {
        // Layout comes first so that the visible rows are those of the current size and content.
        // The tiles are plain pointers into the table's cells, so fetch them again after a change
        // instead of keeping them.
        window->layoutIfNeeded();
        std::vector<AccountTile*> shown;
        TableView& table = *screens->buddyList()->tableView();
        for (const IndexPath& path : table.indexPathsForVisibleRows())
            if (auto* cell = dynamic_cast<TileTableViewCell*>(table.cellForRowAtIndexPath(path)))
                shown.push_back(cell->tile());
        return shown;
    }
    QStringList names()
    {
        QStringList out;
        for (AccountTile* tile : tiles())
            out << (tile->account() ? tile->account()->display() : QString());
        return out;
    }

    const std::shared_ptr<ScreenNavigator> navigator = std::make_shared<ScreenNavigator>();
    std::shared_ptr<ContactScreens> screens;
    Window* window = nullptr;
};

} // namespace

TEST_F(ContactScreensTest, TheRosterComesThroughTheHubIntoTheShownList)
{
    dtest::InstalledFor<ChatScreensPort, dtest::RecordingChatScreens> chats;
    seedAccounts({QStringLiteral("aim:alice")}, true);
    launch();
    ASSERT_NE(screens->buddyList(), nullptr) << "made at launch";
    ASSERT_NE(screens->groupsController(), nullptr);
    auto* skin = dynamic_cast<TileSkin*>(delegate->skin());
    ASSERT_NE(skin, nullptr) << "the delegate keeps one of the list skins";
    EXPECT_EQ(skin->evenReuseIdentifier(), QStringLiteral("cell_even_2")) << "a new user's skin";
    EXPECT_EQ(&TileSkin::current(), skin) << "the lists draw with the skin the delegate keeps";

    // The screens the lists' port answers are the ones the split view and the delegate show.
    NavigationController& nav = delegate->splitViewController()->buddyNavigation();
    ASSERT_EQ(nav.viewControllers().size(), 2u);
    EXPECT_EQ(nav.viewControllers().front().get(),
              static_cast<ViewController*>(screens->groupsController().get()));
    EXPECT_EQ(nav.topViewController(), static_cast<ViewController*>(screens->buddyList().get()));
    EXPECT_EQ(delegate->accountListController(), static_cast<ViewController*>(screens->accountList().get()));

    showBuddyList();
    EXPECT_EQ(screens->buddyList()->tableView()->window(), window);
    ASSERT_TRUE(waitSignedOn(QStringLiteral("aim:alice")));
    ASSERT_TRUE(ptest::waitUntil(
        [&] {
            return names() == QStringList{QStringLiteral("Bob"), QStringLiteral("carol")};
        },
        kLimit))
        << names().join(QLatin1Char(',')).toStdString();

    // A tap asks the delegate to show the contact's chat.
    AccountTile* bob = tiles().front();
    // Converting to a null view gives window coordinates, which is what a click sent to the
    // window's widget needs.
    QTest::mouseClick(window->widget(), Qt::LeftButton, {},
                      bob->convertPointToView(bob->bounds().center(), nullptr).toPoint());
    ASSERT_TRUE(ptest::waitUntil([&] { return !chats->shown.empty(); }));
    EXPECT_EQ(chats->shown.back().stream->peerAccount(), bob->account());

    // A new skin setting reaches the delegate's skin and the tiles made from then on.
    setPreference(QStringLiteral("skin"), QStringLiteral("Zol3"));
    // The identifiers tell the skins apart: the default's ended in 2, and with this setting they
    // end in 3. Passing true asks for the odd row's.
    ASSERT_TRUE(ptest::waitUntil(
        [&] { return TileSkin::current().reuseIdentifier(true) == QLatin1String("cell_odd_3"); }));
    EXPECT_EQ(AccountTile::tileWithFrame(QRectF(0, 0, 320, 51))->layout().textX, 30);
    // The list on screen follows at once, with no change of its rows.
    EXPECT_TRUE(ptest::waitUntil([&] {
        // Tiles are fetched anew on each poll because the change may replace them, and the size is
        // tested first so that front() and back() are not called on an empty vector.
        const auto shown = tiles();
        return shown.size() == 2 && shown.front()->layout().textX == 30 && shown.back()->layout().textX == 30;
    })) << "the tiles keep the old layout";
    UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("skin"));
    Preferences::invalidate();
}

TEST_F(ContactScreensTest, ACancelledFirstFormLeavesTheWayToAddAnAccount)
{
    launch();
    PelluneSplitViewController* split = delegate->splitViewController();
    ASSERT_NE(split, nullptr);
    // Looked up afresh at each call, since the form goes away and is later presented again. Null
    // when nothing is modal or the top screen is something else.
    const auto form = [&]() -> AccountController* {
        auto* nav = dynamic_cast<NavigationController*>(split->modalViewController());
        return nav != nullptr ? dynamic_cast<AccountController*>(nav->topViewController()) : nullptr;
    };
    ASSERT_TRUE(ptest::waitUntil([&] { return form() != nullptr; })) << "a new user gets the form first";
    showBuddyList();
    const auto clickAt = [&](View& view) {
        window->layoutIfNeeded();
        const QPointF centre = view.convertPointToView(view.bounds().center(), nullptr);
        // A click goes to whatever lies on top, so the hit test first proves that nothing covers
        // the view's centre. A failed ASSERT leaves just this lambda, not the case.
        ASSERT_EQ(window->hitTest(centre, nullptr), &view) << "covered";
        QTest::mouseClick(window->widget(), Qt::LeftButton, {}, centre.toPoint());
    };
    clickAt(*form()->navigationItem()->leftBarButtonItem()->view());
    ASSERT_TRUE(ptest::waitUntil([&] { return split->modalViewController() == nullptr; }));

    BuddyListController& list = *screens->buddyList();
    ASSERT_NE(list.noAccountsView(), nullptr);
    EXPECT_EQ(list.tableView()->tableFooterView(), list.noAccountsView());
    window->layoutIfNeeded();
    EXPECT_FALSE(Screenshot::save(*window, QStringLiteral("first-form-cancelled")).isEmpty());
    const auto* label = dynamic_cast<Label*>(list.noAccountsView()->subviews().front().get());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("No Accounts Yet"));
    EXPECT_EQ(list.addAccountButton()->currentTitle(), QStringLiteral("Add Account"));
    clickAt(*list.addAccountButton());
    ASSERT_TRUE(ptest::waitUntil([&] { return form() != nullptr; })) << "the button opens the form again";

    // An account made: the list leaves the place to its contacts.
    user().userAccountFromKey(QStringLiteral("aim:alice"));
    // The notification is posted by hand and the footer is checked without a wait, so the list has
    // to react while the post runs.
    AccountsDataChangeNotification.post({}, {});
    EXPECT_EQ(list.tableView()->tableFooterView(), nullptr);
}

// The buddy column's bar, at every window size the client allows: the way back to the groups says
// where it goes, and the list's title shows whole in the bar's own font, beside the add button.
TEST_F(ContactScreensTest, TheBuddyColumnsBarNamesTheGroupsAndShowsItsTitleWholeAtEveryWindowSize)
{
    seedAccounts({QStringLiteral("aim:alice")}, true);
    launch();
    showBuddyList();
    NavigationBar* bar = delegate->splitViewController()->buddyNavigation().navigationBar();
    ASSERT_NE(bar, nullptr);
    for (const QSize size : {QSize(800, 600), QSize(1024, 768), QSize(1440, 900)}) {
        const QString name = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
        SCOPED_TRACE(name.toStdString());
        // The new frame is laid out before any geometry is read; otherwise the rectangles below
        // could still be those of the previous size.
        window->setFrame(QRectF(QPointF(), QSizeF(size)));
        window->layoutIfNeeded();
        ASSERT_NE(bar->backButton(), nullptr);
        EXPECT_EQ(bar->backButton()->titleForState(ControlStateNormal), QStringLiteral("Groups"));
        ASSERT_NE(bar->titleLabel(), nullptr);
        EXPECT_EQ(bar->titleLabel()->text(), QStringLiteral("All Buddies"));
        // A label's text() is the full string even if drawing shortens it, so what was really
        // drawn whole is checked separately.
        const QStringList whole = ptest::textsDrawnWhole(*window);
        EXPECT_TRUE(whole.contains(QStringLiteral("Groups"))) << whole.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(whole.contains(QStringLiteral("All Buddies")))
            << whole.join(QLatin1Char('|')).toStdString();
        // Both rectangles are converted to window coordinates, as each view's bounds are in its
        // own. With a back button ending at x = 90, a title starting at 90 passes and one at 89
        // fails.
        const QRectF title = bar->titleLabel()->convertRectToView(bar->titleLabel()->bounds(), nullptr);
        const QRectF back = bar->backButton()->convertRectToView(bar->backButton()->bounds(), nullptr);
        EXPECT_GE(title.left(), back.right()) << "the title stays clear of the back button";
        EXPECT_LE(title.bottom(), bar->convertRectToView(bar->bounds(), nullptr).bottom());
        EXPECT_FALSE(Screenshot::save(*window, QStringLiteral("buddy-column-") + name).isEmpty());
    }
}

TEST_F(ContactScreensTest, AStartWithAnAccountNeverShowsNoAccountsYetWhileTheAccountsAreRead)
{
    seedAccounts({QStringLiteral("aim:alice")}, false);
    // Launched by hand instead of through launch(), so that the list can be watched between the
    // launch call and the end of loading. aboutToLaunch has to be called here, or the navigator
    // would not be given the delegate's parts.
    delegate = std::make_unique<PelluneDelegate>();
    aboutToLaunch(*delegate);
    ASSERT_TRUE(delegate->didFinishLaunchingWithOptions());
    BuddyListController& list = *screens->buddyList();
    bool flashed = false;
    const auto shownNone = [&] {
        // The null check matters: with no placeholder and no footer the comparison would be null
        // against null and count as shown.
        return list.isViewLoaded() && list.noAccountsView() != nullptr &&
               list.tableView()->tableFooterView() == list.noAccountsView();
    };
    flashed = shownNone();
    ASSERT_TRUE(ptest::waitUntil(
        [&] {
            // One sighting at any poll is kept. The look comes before the end condition, so the
            // state at the poll that finds loading finished is examined too.
            flashed = flashed || shownNone();
            return delegate->isLoaded() && delegate->server() != nullptr;
        },
        kLimit));
    // Without a loaded view shownNone() is false whatever happens, so this has to hold for the
    // next check to mean anything.
    EXPECT_TRUE(list.isViewLoaded());
    EXPECT_FALSE(flashed) << "\"No Accounts Yet\" showed although the profile has an account";
}
