/*
 * Checks the two ways a small-screen chat takes the place of the chat list, an animated flip and a
 * plain slide, and the title view in the chat's navigation bar. The fixture puts the list at the
 * root of a navigation stack and gives list and chat window a flip button each. A flip swaps the
 * screens at once and lays a picture of the old one over the new, so the tests first look at that
 * state and then wait until the flipper is gone. The useFlip preference chooses between the two
 * ways and has to be set before the controllers are flipped.
 */
#include "SmallScreenTestSupport.h"

#include "../platform_graphics/PixelSupport.h"

#include "chat/ChatTitleView.h"
#include "chat/FlipButton.h"
#include "chat/Flipper.h"
#include "model/MetaChat.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Screenshot.h"

using namespace smallscreentest;

namespace {

// A screen of the chat list's place on the small-screen stack.
class ListScreen : public ViewController {
public:
    void viewDidLoad() override { view()->setBackgroundColor(Color(0.98, 0.96, 0.9)); }
};

// The title, counting its drawings.
class CountedTitle : public ChatTitleView {
public:
    using ChatTitleView::ChatTitleView;
    void drawRect(Graphics& g, const QRectF& rect) override
    {
        ++drawings;
        ChatTitleView::drawRect(g, rect);
    }
    int drawings = 0;
};

Image square(const QColor& colour)
{
    QImage pixels(30, 30, QImage::Format_ARGB32_Premultiplied);
    pixels.fill(colour);
    return Image(pixels);
}

class SmallScreenTitleAndFlipTest : public SmallScreenTest {
protected:
    void SetUp() override
    {
        // Comes first, since chatWith below needs the account, the store and the windows it makes.
        SmallScreenTest::SetUp();
        ann = chatWith(QStringLiteral("ann@example.org"), 1, 100);
        list = std::make_shared<ListScreen>();
        list->setTitle(QStringLiteral("Chats"));
        // Blue here and orange for the chat, so the two buttons carry different images. The
        // actions are empty because the tests start the flips themselves.
        listButton = std::make_shared<FlipButton>(square(QColor(40, 120, 220)), [] {});
        list->navigationItem()->setRightBarButtonItem(listButton);
        // Makes the list the answer of multiChatController, which the flipper can ask through the
        // navigator it is given.
        windows->chatList = list;
        // Made but put on no stack, which is the starting point of the first flip.
        chatWindow = windows->windowFor(ann);
        chatButton = std::make_shared<FlipButton>(square(QColor(220, 80, 40)), [] {});
        chatWindow->navigationItem()->setRightBarButtonItem(chatButton);

        nav = std::make_shared<NavigationController>(list);
        window = std::make_shared<Window>(QRectF(0, 0, 320, 480));
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window->widget()));
        settle();
    }
    void TearDown() override
    {
        // The default belongs to the whole process and would carry over into later tests.
        // Invalidating makes the preferences forget the value as well.
        UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("useFlip"));
        Preferences::invalidate();
        SmallScreenTest::TearDown();
    }
    void useFlip(bool on)
    {
        UserDefaults::standardUserDefaults().setBool(on, QStringLiteral("useFlip"));
        Preferences::invalidate();
    }
    // The flip as it runs on screen, animations and all.
    void waitForTheEnd(const std::weak_ptr<Flipper>& flipper)
    {
        // The fixture lets animations finish at once; they run for real during this wait only. The
        // flipper's end is seen by its weak pointer expiring, so a caller that still holds a
        // shared_ptr would make the wait fail.
        View::setAnimationsFinishAtOnce(false);
        ASSERT_TRUE(ptest::waitUntil([&] { return flipper.expired(); }));
        View::setAnimationsFinishAtOnce(true);
        settle();
    }

    std::shared_ptr<ChatStream> ann;
    std::shared_ptr<ListScreen> list;
    std::shared_ptr<FlipButton> listButton;
    std::shared_ptr<DrawerWindow> chatWindow;
    std::shared_ptr<FlipButton> chatButton;
    std::shared_ptr<NavigationController> nav;
};

} // namespace

TEST_F(SmallScreenTitleAndFlipTest, TheFlipToAChatRunsAndEndsWithTheChatShown)
{
    useFlip(true);
    struct Case {
        const char* name;
        int transition;
    } const cases[] = {{"flip from the right", Flipper::FlipFromRight},
                       {"curl up", Flipper::CurlUp},
                       {"no transition", Flipper::TransitionNone}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The pass before left the chat on top, so each case starts again from the list alone.
        nav->popToRootViewController(false);
        settle();
        ASSERT_EQ(nav->topViewController(), list.get());
        // Holding the flipper here keeps it alive while its state underway is examined.
        std::shared_ptr<Flipper> flipper = Flipper::flipControllersFrom(list, chatWindow, c.transition, windows);
        ASSERT_NE(flipper, nullptr);
        EXPECT_EQ(flipper->toNav(), nav.get()) << "a chat without a stack goes on the list's";

        // Underway: the stacks have swapped, the old screen lies over the new one.
        EXPECT_EQ(nav->topViewController(), chatWindow.get());
        ASSERT_NE(flipper->snapshot(), nullptr);
        EXPECT_EQ(flipper->snapshot()->superview(), chatWindow->view().get());
        EXPECT_FALSE(chatWindow->view()->isUserInteractionEnabled());
        // The chat's button starts out with the list's image and has its own again at the end.
        // isSameObject asks for the very same image, not for equal pixels.
        EXPECT_TRUE(chatButton->button()->currentImage().isSameObject(listButton->flipImage()));
        if (c.transition == Flipper::FlipFromRight) {
            window->layoutIfNeeded();
            // The list's background (0.98, 0.96, 0.9) times 255 is about (250, 245, 230). The
            // chat's own (0.84, 0.87, 0.9) would give about (214, 222, 230), well outside the
            // tolerance of 6 in red.
            const Image shot = window->renderImage(1);
            EXPECT_TRUE(pixels::near(pixels::at(shot, 160, 300), QColor(250, 245, 230), 6))
                << "the list still shows until the turn";
            ASSERT_FALSE(Screenshot::save(*window, QStringLiteral("flip-underway")).isEmpty());
        }

        // From here the test holds the flipper weakly, so that its end can be noticed.
        std::weak_ptr<Flipper> running = flipper;
        flipper.reset();
        waitForTheEnd(running);
        EXPECT_EQ(nav->topViewController(), chatWindow.get());
        EXPECT_EQ(chatWindow->view()->window(), window.get());
        EXPECT_TRUE(chatWindow->view()->transform().isIdentity());
        EXPECT_TRUE(chatWindow->view()->isUserInteractionEnabled());
        EXPECT_TRUE(chatButton->button()->currentImage().isSameObject(chatButton->flipImage()));
        EXPECT_TRUE(chatButton->button()->isUserInteractionEnabled());
        EXPECT_EQ(window->backgroundColor(), Color::blackColor());
        bool snapshotLeft = false;
        // The picture of the old screen lay directly in this view as an image view, so looking
        // through the direct subviews is enough.
        for (const auto& sub : chatWindow->view()->subviews())
            snapshotLeft = snapshotLeft || dynamic_cast<ImageView*>(sub.get()) != nullptr;
        EXPECT_FALSE(snapshotLeft);
    }
    ASSERT_FALSE(Screenshot::save(*window, QStringLiteral("flip-ended-on-chat")).isEmpty());

    // And back to the list.
    std::weak_ptr<Flipper> back = Flipper::flipControllersFrom(chatWindow, list, Flipper::FlipFromLeft, windows);
    waitForTheEnd(back);
    EXPECT_EQ(nav->topViewController(), list.get());
    EXPECT_EQ(list->view()->window(), window.get());
    // Back on the list, the chat's view must have left the window.
    EXPECT_EQ(chatWindow->view()->window(), nullptr);
}

TEST_F(SmallScreenTitleAndFlipTest, WithoutFlippingTheChatSlidesOnAndOffTheListsStack)
{
    useFlip(false);
    // Null means that no flipper was made; the chat still gets pushed, which the wait below sees
    // by its view arriving in the window.
    EXPECT_EQ(Flipper::flipControllersFrom(list, chatWindow, Flipper::FlipFromRight, windows), nullptr);
    ASSERT_TRUE(ptest::waitUntil([&] { return chatWindow->view()->window() == window.get(); }));
    EXPECT_EQ(nav->viewControllers(), (std::vector<ViewController::Ptr>{list, chatWindow}));

    // A chat window on a stack of its own moves to the list's before it pops.
    nav->popToRootViewController(false);
    // Gives the chat window a stack other than the list's. Afterwards that stack must be empty,
    // and the list alone on its own.
    auto other = std::make_shared<NavigationController>(chatWindow);
    EXPECT_EQ(Flipper::flipControllersFrom(chatWindow, list, Flipper::FlipFromLeft, windows), nullptr);
    settle();
    EXPECT_TRUE(other->viewControllers().empty());
    EXPECT_EQ(nav->viewControllers(), (std::vector<ViewController::Ptr>{list}));

    // Turned on, the same pair flips.
    useFlip(true);
    std::weak_ptr<Flipper> flipper = Flipper::flipControllersFrom(list, chatWindow, Flipper::FlipFromRight, windows);
    EXPECT_FALSE(flipper.expired());
    waitForTheEnd(flipper);
    EXPECT_EQ(nav->topViewController(), chatWindow.get());
}

TEST_F(SmallScreenTitleAndFlipTest, TheTitleNamesTheChatAndShowsTheHandleWhileTheDrawerIsClosed)
{
    // The small-screen title setup: the title in the chat's navigation bar.
    auto title = std::make_shared<CountedTitle>(chatWindow);
    // The size straight after construction, before a navigation bar holds the title.
    EXPECT_EQ(title->frame(), QRectF(0, 0, 400, 44));
    EXPECT_EQ(title->chat(), ann);
    chatWindow->navigationItem()->setTitleView(title);
    nav->pushViewController(chatWindow, false);
    settle();
    EXPECT_EQ(title->superview(), nav->navigationBar());
    EXPECT_EQ(title->frame().height(), 44);
    EXPECT_EQ(title->titleFont().pointSize(), 20) << "portrait";

    struct Case {
        const char* name;
        bool drawerOpen;
        bool handle;
    } const cases[] = {{"drawer closed", false, true}, {"drawer open", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        chatWindow->drawer->setShown(c.drawerOpen);
        title->setNeedsDisplay();
        window->layoutIfNeeded();
        const Image shot = title->renderImage(1);
        // The handle's slate along the middle of the bottom edge, the name above it.
        const int middle = int(title->bounds().width() / 2);
        // Comparing with c.handle tests both ways: the slate must be there with the drawer closed
        // and missing with it open. Row 37 of 44 lies in the strip at the bottom edge.
        EXPECT_EQ(pixels::near(pixels::at(shot, middle, 37), QColor(70, 80, 95), 20), c.handle);
        // Covers rows 6 to 31, which ends above the handle's row 37, so the handle cannot pass for
        // the name.
        EXPECT_GT(pixels::inked(shot, QRect(middle - 30, 6, 60, 26)), 0);
        if (!c.drawerOpen) {
            ASSERT_FALSE(Screenshot::save(*window, QStringLiteral("small-screen-title")).isEmpty());
        }
    }

    // A change of the peer's presence or of the chat's current contact redraws it.
    chatWindow->drawer->setShown(false);
    const auto meta = std::dynamic_pointer_cast<MetaChat>(ann);
    ASSERT_NE(meta, nullptr) << "chats are merged by person unless the settings say otherwise";
    ASSERT_NE(meta->currentChat(), nullptr);
    const auto peer = meta->currentChat()->buddyAccount();
    // The first posts for the peer's account, the second for the chat itself; the title has to
    // follow both.
    const std::function<void()> changes[] = {
        [&] { BuddyStateChangeNotification.post(peer); },
        [&] { CurrentChatPeerChangeNotification.post(ann); },
    };
    for (const auto& change : changes) {
        // Waits for a first drawing, then lets pending layout and calls run, so that a redraw
        // already due is counted in before and not credited to the change.
        ASSERT_TRUE(ptest::waitUntil([&] { return title->drawings > 0; }));
        window->layoutIfNeeded();
        settle();
        const int before = title->drawings;
        change();
        EXPECT_TRUE(ptest::waitUntil([&] { return title->drawings > before; }));
    }
}
