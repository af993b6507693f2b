/*
 * Exercises the favorites list from adding through reordering and deleting to reloading after a
 * restart, against a simulated account with three online contacts. Setup signs that account on,
 * waits for the contacts and then puts the favorites screen at the window's root. Tests add
 * contacts through the modal picker and compare two views of the result: the names stored with the
 * user and the names the table shows. The helpers wait for animations and queued work, because a
 * click sent too early would miss its target.
 */
#include "AccountScreensTestSupport.h"

#include "contacts/AddFavoriteController.h"
#include "contacts/BuddyListController.h"
#include "contacts/FavoritesBuddyController.h"
#include "model/BuddyAccount.h"
#include "model/Service.h"
#include "platform/ui/Screenshot.h"
#include "screenkit/AccountTile.h"

namespace {

using atest::AccountScreensTest;

// The order matters: tests add the names in this order and expect both the stored list and the
// table to keep it.
const QStringList kFriends{QStringLiteral("bob"), QStringLiteral("carol"), QStringLiteral("dave")};

class FavoritesTest : public AccountScreensTest {
protected:
    // The scenario has to be in the simulator before the launch, and the account signed on before
    // the favorites screen is built, so that the picker has contacts to offer.
    void SetUp() override
    {
        AccountScreensTest::SetUp();
        // Alice's three friends, online, in one group.
        SimScenario scenario;
        SimAccount alice = simAccount(QStringLiteral("aim"), QStringLiteral("alice"));
        for (const QString& name : kFriends) {
            SimContact contact;
            contact.user = name;
            contact.groups = {QStringLiteral("Friends")};
            contact.mode = QStringLiteral("available");
            alice.contacts.append(contact);
        }
        scenario.accounts.append(alice);
        sim.loadScenario(scenario);
        launch(false);
        signOnAlice();
        showFavorites();
    }
    void signOnAlice()
    {
        auto alice = ownAccount(ServiceAIM, QStringLiteral("alice"));
        signOn({alice});
        // Contacts arrive after the sign-on itself, so the helper waits until all three are known.
        ASSERT_TRUE(ptest::waitUntil([&] { return user().buddyAccountsForUserAccount(alice).size() == 3; }, kLimit));
    }
    // Also called after a restart, where it builds a new controller that has to show what was
    // saved.
    void showFavorites()
    {
        // The add-account form the launch opened for an empty profile goes first.
        if (isPresenting())
            window->rootViewController()->dismissModalViewController(false);
        favorites = FavoritesBuddyController::initForFavorites(navigator);
        nav = std::make_shared<PelluneNavigationController>(favorites);
        window->setRootViewController(nav);
        settle();
    }
    void TearDown() override
    {
        // The controller is let go before the base class takes the application down.
        favorites.reset();
        AccountScreensTest::TearDown();
    }

    // The favorites' user names in their order.
    static QStringList favoriteNames()
    {
        QStringList names;
        // The stored list is optional; a missing one counts as empty, so the result is then an
        // empty list.
        for (const auto& contact : user().favorites().value_or(QList<std::shared_ptr<BuddyAccount>>()))
            names << contact->username();
        return names;
    }
    // Reads the names through the table's rows and not from the model, which catches a table that
    // was not refreshed. A row without an account is skipped, so it shows up as a missing name.
    QStringList shownNames()
    {
        settle();
        QStringList names;
        TableView* table = favorites->tableView();
        for (int row = 0; row < table->numberOfRowsInSection(0); ++row)
            if (const auto account = favorites->favoriteAt(IndexPath::forRow(row, 0)))
                names << account->username();
        return names;
    }
    // The picker's top list, waiting for it.
    BuddyListController* openPicker()
    {
        clickRight(*favorites);
        BuddyListController* list = nullptr;
        // The picker is ready once a navigation stack with the buddy list on top is presented and
        // has stopped sliding in. Until then its rows are still moving and a click would land
        // elsewhere.
        ptest::waitUntil(
            [&] {
                settle();
                auto* stack = dynamic_cast<NavigationController*>(favorites->modalViewController());
                list = stack != nullptr ? dynamic_cast<BuddyListController*>(stack->topViewController()) : nullptr;
                return list != nullptr && !stack->view()->isAnimating();
            },
            kLimit);
        return list;
    }
    // Packs section and row into one number: section 2, row 5 gives 2005. This needs fewer than
    // 1000 rows in a section. A name that is not listed gives -1, which no real position can
    // produce.
    static int rowOf(BuddyListController& list, const QString& name)
    {
        TableView* table = list.tableView();
        for (int section = 0; section < table->numberOfSections(); ++section)
            for (int row = 0; row < table->numberOfRowsInSection(section); ++row)
                if (const auto account = list.accountAtRow(row, section); account && account->username() == name)
                    return section * 1000 + row;
        return -1;
    }
    void addFavorite(const QString& name)
    {
        BuddyListController* list = openPicker();
        ASSERT_NE(list, nullptr);
        const int at = rowOf(*list, name);
        ASSERT_GE(at, 0) << name.toStdString();
        // Unpacks rowOf's number: 2005 % 1000 is row 5 and 2005 / 1000 is section 2.
        clickRow(list->tableView(), IndexPath::forRow(at % 1000, at / 1000));
        // The picker closes itself after a pick. Waiting for that lets the next addFavorite open a
        // new one and not find the old.
        ASSERT_TRUE(ptest::waitUntil([&] { return !pickerShowing(); }, kLimit));
    }
    bool pickerShowing() const { return favorites->modalViewController() != nullptr; }
    // Gives the grip's centre in window coordinates, or a null point when the row has no cell or
    // no grip. Layout runs first so that the position is current.
    QPoint gripOf(int row)
    {
        window->layoutIfNeeded();
        TableViewCell* cell = favorites->tableView()->cellForRowAtIndexPath(IndexPath::forRow(row, 0));
        if (cell == nullptr || cell->reorderControl() == nullptr)
            return {};
        View* grip = cell->reorderControl();
        return grip->convertPointToView(grip->bounds().center(), nullptr).toPoint();
    }

    std::shared_ptr<FavoritesBuddyController> favorites;
};

TEST_F(FavoritesTest, ThePickerAddsTheTappedContactAndCancelChangesNothing)
{
    EXPECT_EQ(favorites->navigationItem()->leftBarButtonItem()->title(), QStringLiteral("Edit"));
    ASSERT_NE(favorites->navigationItem()->rightBarButtonItem(), nullptr);
    BuddyListController* list = openPicker();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->navigationItem()->prompt(), QStringLiteral("Choose a buddy to add to favorites"));
    Screenshot::save(*window, QStringLiteral("favorites-picker"));
    // The picker's right button is its cancel; the count checked below must still be zero.
    clickRight(*list);
    ASSERT_TRUE(ptest::waitUntil([&] { return !pickerShowing(); }, kLimit));
    EXPECT_EQ(user().favoritesCount(), 0);

    for (const QString& name : kFriends)
        addFavorite(name);
    EXPECT_EQ(favoriteNames(), kFriends);
    EXPECT_EQ(shownNames(), kFriends);
    Screenshot::save(*window, QStringLiteral("favorites-list"));
}

TEST_F(FavoritesTest, FavoritesReorderedAndRemovedAreKeptAfterARestart)
{
    for (const QString& name : kFriends)
        addFavorite(name);
    ASSERT_EQ(shownNames(), kFriends);

    // Edit: Done on the left, no Add; dave's grip dragged to the top.
    clickLeft(*favorites);
    settle();
    EXPECT_TRUE(favorites->tableView()->isEditing());
    EXPECT_EQ(favorites->navigationItem()->rightBarButtonItem(), nullptr);
    // Row 2 is dave, the last of the three added.
    const QPoint grip = gripOf(2);
    ASSERT_FALSE(grip.isNull()) << "favorites can be moved";
    // Aims 20 above the first row's grip, so the drop falls clearly before bob. Both points are
    // taken before the press, while the rows are still at rest.
    const QPoint top = gripOf(0) - QPoint(0, 20);
    QTest::mousePress(window->widget(), Qt::LeftButton, {}, grip);
    // Moves in ten equal parts so that the table sees a drag and not a jump. Each point is worked
    // out from the start: over a distance of 100, step 3 lies 30 along, and step 10 is exactly the
    // target.
    for (int step = 1; step <= 10; ++step)
        QTest::mouseMove(window->widget(), grip + (top - grip) * step / 10);
    QTest::mouseRelease(window->widget(), Qt::LeftButton, {}, top);
    settle();
    EXPECT_EQ(favoriteNames(), (QStringList{QStringLiteral("dave"), QStringLiteral("bob"), QStringLiteral("carol")}));
    Screenshot::save(*window, QStringLiteral("favorites-editing"));

    // Bob removed with his delete control; edit mode stays while favorites remain.
    TableViewCell* bob = favorites->tableView()->cellForRowAtIndexPath(IndexPath::forRow(1, 0));
    ASSERT_NE(bob, nullptr);
    ASSERT_NE(bob->editingControl(), nullptr);
    // Deleting takes two clicks: the first only brings up the confirmation button, which exists
    // after that, and the second removes the row.
    clickView(bob->editingControl());
    settle();
    ASSERT_NE(bob->deleteConfirmationButton(), nullptr);
    clickView(bob->deleteConfirmationButton());
    settle();
    EXPECT_EQ(favoriteNames(), (QStringList{QStringLiteral("dave"), QStringLiteral("carol")}));
    EXPECT_TRUE(favorites->tableView()->isEditing());
    // The removal's row animation ends before Done is pressed, as a user's eye would wait for it.
    ASSERT_TRUE(ptest::waitUntil([&] {
        settle();
        return !window->rootViewController()->view()->isAnimating() && !favorites->tableView()->isAnimating();
    }));
    clickLeft(*favorites);
    EXPECT_TRUE(ptest::waitUntil([&] {
        settle();
        return !favorites->tableView()->isEditing();
    }));
    EXPECT_EQ(shownNames(), (QStringList{QStringLiteral("dave"), QStringLiteral("carol")}));

    // The order and the removal were written (once the queued save has run).
    ASSERT_TRUE(ptest::waitUntil([&] { return !delegate->archives().isSavePending(); }, kLimit));
    // Drops the old controller so that the names read after the restart can come only from the
    // newly built one.
    favorites.reset();
    restart();
    showFavorites();
    EXPECT_EQ(favoriteNames(), (QStringList{QStringLiteral("dave"), QStringLiteral("carol")}));
    EXPECT_EQ(shownNames(), (QStringList{QStringLiteral("dave"), QStringLiteral("carol")}));
}

// The counterpart to the previous test, where edit mode outlived a removal because other favorites
// remained. Here nothing is left to edit.
TEST_F(FavoritesTest, DeletingTheLastFavoriteInEditModeLeavesEditMode)
{
    addFavorite(QStringLiteral("carol"));
    clickLeft(*favorites);
    settle();
    TableViewCell* carol = favorites->tableView()->cellForRowAtIndexPath(IndexPath::forRow(0, 0));
    ASSERT_NE(carol, nullptr);
    clickView(carol->editingControl());
    settle();
    clickView(carol->deleteConfirmationButton());
    settle();
    EXPECT_EQ(user().favoritesCount(), 0);
    EXPECT_FALSE(favorites->tableView()->isEditing());
    // The table's editing flag and the controller's own are checked separately, as are both bar
    // buttons, since all of them have to return to the normal state together.
    EXPECT_FALSE(favorites->isEditingFavorites());
    EXPECT_EQ(favorites->navigationItem()->leftBarButtonItem()->title(), QStringLiteral("Edit"));
    EXPECT_NE(favorites->navigationItem()->rightBarButtonItem(), nullptr);
}

} // namespace
