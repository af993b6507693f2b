// The window's root on real widgets: the buddy navigation beside the chats pane in landscape,
// in a popover from the chats pane's toolbar in portrait, with the connecting overlay over both.
#include "DelegateTestSupport.h"

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/Screenshot.h"
#include "platform/ui/Toolbar.h"
#include "shell/ConnectingOverlay.h"
#include "shell/PelluneSplitViewController.h"
#include "shell/PopoverControllerPelluneCategory.h"
#include "shell/RoundedBackgroundView.h"
#include "ScreenClicks.h"

#include <QTest>
#include <QWidget>

namespace {

using dtest::DelegateTest;
using dtest::InstalledFor;
using dtest::KeyboardRecordingScreen;
using dtest::RecordingChatScreens;
using dtest::RecordingContactScreens;

// Launches the application delegate with recording contact and chat screens, then turns the
// window, clicks the toolbar button and posts notices to see where the buddy navigation goes and
// who counts as visible. Each test starts in landscape; turn() changes the window's shape and lets
// the layout settle. The connection state is posted as a notice, so the overlay can be driven
// without a session. The delegate's isVisibleViewController() is asked after the moves, since its
// answer depends on where a screen's view is at that moment.
class SplitViewTest : public DelegateTest {
protected:
    void SetUp() override
    {
        DelegateTest::SetUp();
        // Both screens are handed over before launch(), so that the delegate finds them when it
        // builds its window.
        contacts->buddyList = buddyList;
        contacts->accountList = std::make_shared<ViewController>();
        seedAccounts({QStringLiteral("aim:alice")}, false);
        launch();
        // Frames and clicks need a window that is really on screen. A fatal failure in SetUp keeps
        // the test body from running.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window().widget()));
        split = delegate->splitViewController();
        ASSERT_TRUE(split);
    }

    Window& window() const { return *delegate->window(); }
    // The cast is to a reference, so a container of another type throws std::bad_cast here and
    // doesn't turn into a null pointer.
    Toolbar* paneToolbar() const
    {
        return dynamic_cast<PlaceholderChatsContainer&>(split->chatsContainer()).toolbar();
    }
    // Counts by identity, which tells a missing button (0) from one that is there once (1) or was
    // added again by a second layout pass (2).
    int buttonsOnToolbar() const
    {
        const auto& items = paneToolbar()->items();
        return int(std::count_if(items.cbegin(), items.cend(),
                                 [&](const auto& item) { return item.get() == split->buddyListButton(); }));
    }
    // Portrait is 768 wide by 1024 high, landscape the reverse. The first layout pass reacts to
    // the new size, the 20 ms of event loop let queued work run, and the second pass lays out
    // whatever that work changed.
    void turn(bool portrait)
    {
        window().setFrame(portrait ? QRectF(0, 0, 768, 1024) : QRectF(0, 0, 1024, 768));
        window().layoutIfNeeded();
        ptest::spin(std::chrono::milliseconds(20));
        window().layoutIfNeeded();
    }
    void clickView(View* view) { ptest::clickOn(view, std::nullopt, &window(), ptest::AfterClick::Nothing); }
    // The popover pointer can be null, which counts as not showing.
    bool popoverShows() const
    {
        return split->buddyListPopover() && split->buddyListPopover()->isPopoverVisible();
    }
    void postConnectionState(std::int32_t state) { ServerConnectionStateNotification.post({}, state); }

    InstalledFor<ContactScreensPort, RecordingContactScreens> contacts;
    InstalledFor<ChatScreensPort, RecordingChatScreens> chats;
    // The very object the delegate shows, so its recorded notices and its visibility can be read
    // directly.
    std::shared_ptr<KeyboardRecordingScreen> buddyList =
        std::make_shared<KeyboardRecordingScreen>(QStringLiteral("Buddies"));
    PelluneSplitViewController* split = nullptr;
};

TEST_F(SplitViewTest, LandscapeShowsBothPanesAndPortraitPutsTheBuddyListInAPopover)
{
    // A chat on screen, and the session reconnecting.
    RecordingChatScreens::showChat(
        user().chatStreamForPeerAccount(user().buddyAccountFromKey(QStringLiteral("aim:alice|bob"), true),
                                        true),
        std::nullopt);
    postConnectionState(Server::ConnectionRelogin);
    // Taken once and read until the end of the test, through both rotations, so the delegate has
    // to keep the same overlay object.
    const ConnectingOverlay* overlay = delegate->connectingOverlay();
    ASSERT_TRUE(overlay && overlay->isShowing());
    EXPECT_EQ(overlay->text(), QStringLiteral("Connecting..."));
    // A box 110 points square, 80 from the top and centred across the window: (1024 - 110) / 2 =
    // 457 from the left.
    EXPECT_EQ(overlay->container()->frame(), QRectF((1024 - 110) / 2.0, 80, 110, 110));
    // The box hangs on the split view's own view and on neither pane, so moving the panes about
    // doesn't take it along.
    EXPECT_EQ(overlay->container()->superview(), split->view().get());

    // Landscape: the buddy navigation 256 points wide, the buddy list on top of the groups.
    window().layoutIfNeeded();
    EXPECT_EQ(split->buddyNavigation().view()->frame(), QRectF(0, 0, 256, 768));
    EXPECT_EQ(split->buddyNavigation().visibleViewController(), buddyList.get());
    ASSERT_EQ(split->buddyNavigation().viewControllers().size(), 2u);
    EXPECT_EQ(split->buddyNavigation().viewControllers().front()->title(), QStringLiteral("Groups"));
    // Strictly greater: the chats pane begins past the right edge of the navigation, with a gap
    // between the two.
    EXPECT_GT(split->chatsContainer().viewController().view()->frame().x(), 256);
    EXPECT_EQ(buttonsOnToolbar(), 0);
    EXPECT_TRUE(delegate->isVisibleViewController(buddyList.get()));
    EXPECT_FALSE(Screenshot::save(window(), QStringLiteral("split-view-landscape-connecting")).isEmpty());

    // Portrait: the pane alone, the button at the left end of its toolbar, once.
    turn(true);
    EXPECT_TRUE(split->isMasterHidden());
    EXPECT_EQ(buttonsOnToolbar(), 1);
    EXPECT_EQ(paneToolbar()->items().front().get(), split->buddyListButton());
    // The navigation is now in neither a pane nor an open popover. The list still exists, but that
    // isn't enough to count as visible.
    EXPECT_FALSE(delegate->isVisibleViewController(buddyList.get()));
    EXPECT_TRUE(overlay->isShowing());

    // The button opens the buddy navigation in the popover, and closes it again.
    clickView(split->buddyListButton()->view());
    ASSERT_TRUE(popoverShows());
    // The same navigation controller as in the landscape pane, not a second one. It moves between
    // pane and popover and can be in only one of them at a time.
    EXPECT_EQ(split->buddyListPopover()->contentViewController(), &split->buddyNavigation());
    EXPECT_EQ(split->buddyListPopover()->popoverContentSize().width(), 320);
    EXPECT_TRUE(delegate->isVisibleViewController(buddyList.get()));
    EXPECT_FALSE(
        Screenshot::save(window(), QStringLiteral("split-view-portrait-popover-connecting")).isEmpty());
    clickView(split->buddyListButton()->view());
    EXPECT_FALSE(popoverShows());
    EXPECT_FALSE(delegate->isVisibleViewController(buddyList.get()));

    // Its own announcement leaves it open; any other popover or sheet closes it.
    clickView(split->buddyListButton()->view());
    ASSERT_TRUE(popoverShows());
    // The notice carries the popover that is opening. When that is the split view's own, closing
    // it would undo the opening just announced.
    PellunePopoverLaunchingNotification.post(split->buddyListPopover());
    EXPECT_TRUE(popoverShows());
    // Only identity matters to the receiver, so the address of a local int serves as some other
    // popover.
    int other = 0;
    PellunePopoverLaunchingNotification.post(&other);
    EXPECT_FALSE(popoverShows());

    // Back to landscape with the popover open: the pane gets the navigation back, the button goes.
    clickView(split->buddyListButton()->view());
    ASSERT_TRUE(popoverShows());
    turn(false);
    EXPECT_FALSE(popoverShows());
    EXPECT_EQ(buttonsOnToolbar(), 0);
    // The parent view is checked as well as the visibility, since a navigation left behind in the
    // closed popover would have a different superview.
    EXPECT_EQ(split->buddyNavigation().view()->superview(), split->view().get());
    EXPECT_TRUE(delegate->isVisibleViewController(buddyList.get()));

    // Connected again: the overlay goes at once.
    postConnectionState(Server::ConnectionGood);
    // The event loop doesn't turn between the notice and this check, so the overlay must be hidden
    // within the post itself.
    EXPECT_FALSE(overlay->isShowing());
    EXPECT_TRUE(overlay->container()->isHidden());
}

TEST_F(SplitViewTest, KeyboardNoticesReachTheBuddyListOnlyWhileItsPaneShows)
{
    // Listed in the order in which a keyboard comes and goes. The array holds copies of the global
    // notices, and posting a copy reaches the same observers.
    const Notice<KeyboardChange> notices[] = {KeyboardWillShowNotification, KeyboardDidShowNotification,
                                              KeyboardWillHideNotification, KeyboardDidHideNotification};
    const auto postAll = [&] {
        for (const Notice<KeyboardChange>& notice : notices)
            notice.post({}, KeyboardChange{});
    };
    postAll();
    EXPECT_EQ(buddyList->notices, (std::vector<std::string>{"willShow", "didShow", "willHide", "didHide"}));
    buddyList->notices.clear();
    // Turning posts no keyboard notice from the test. The one didHide comes from the shell, so
    // that a list which had made room for the keyboard isn't left that way while its pane is gone.
    turn(true);
    EXPECT_EQ(buddyList->notices, std::vector<std::string>{"didHide"}) << "told once as its pane leaves";
    buddyList->notices.clear();
    // The popover is closed here, so in portrait the list has no place on screen and none of the
    // four notices is passed on.
    postAll();
    EXPECT_TRUE(buddyList->notices.empty());
}

TEST_F(SplitViewTest, VisibilityAnswers)
{
    // The account list only in a visible popover.
    const std::shared_ptr<ViewController> accounts = contacts->accountList;
    EXPECT_FALSE(delegate->isVisibleViewController(accounts.get()));
    // The list sits inside a navigation controller, so the answer has to look through the
    // popover's content to the screen it shows.
    auto navigation = std::make_shared<NavigationController>(accounts);
    const auto popover =
        PopoverControllerPelluneCategory::initWithNavigationControllerAndResizeContentView(navigation);
    PopoverControllerPelluneCategory::presentPopoverFromRectAndUpdateContentSize(
        *popover, QRectF(600, 10, 20, 20), split->view().get());
    ASSERT_TRUE(popover->isPopoverVisible());
    EXPECT_TRUE(delegate->isVisibleViewController(accounts.get()));
    popover->dismissPopover(false);
    EXPECT_FALSE(delegate->isVisibleViewController(accounts.get()));

    // A chat window only while it is the one in the chats pane.
    const auto bob = user().buddyAccountFromKey(QStringLiteral("aim:alice|bob"), true);
    const auto carol = user().buddyAccountFromKey(QStringLiteral("aim:alice|carol"), true);
    // Both chat windows exist from here on, but only bob's is put in the pane; carol's shows that
    // having been created isn't enough.
    const auto bobs = delegate->chatControllerForBuddyAccount(bob);
    const auto carols = delegate->chatControllerForBuddyAccount(carol);
    delegate->showChatController(bobs, nullptr);
    EXPECT_TRUE(delegate->isVisibleViewController(&bobs->viewController()));
    EXPECT_FALSE(delegate->isVisibleViewController(&carols->viewController()));

    // Any other screen while its view is inside the split view.
    auto other = std::make_shared<ViewController>();
    EXPECT_FALSE(delegate->isVisibleViewController(other.get()));
    // Only the view is added and no container is told of the controller, so the answer must come
    // from the view hierarchy.
    split->chatsContainer().viewController().view()->addSubview(other->view());
    EXPECT_TRUE(delegate->isVisibleViewController(other.get()));
}

} // namespace
