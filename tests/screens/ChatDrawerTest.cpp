/*
 * Drives the drawer of a small-screen chat window with mouse events and checks its strip of chat
 * buttons, its name label, its action row and its paging. The fixture opens Ann's window with
 * three other chats beside it, and openDrawer() rebuilds and shows the drawer before a test looks
 * at it. What the drawer asks for ends up in the window's records of switches, actions and
 * senders, which the tests read back. Other tests cover the drawer's height, its lifetime apart
 * from its window, and the strip of a thread.
 */
#include "SmallScreenTestSupport.h"

#include "chat/ChatButton.h"
#include "chat/ChatLabel.h"
#include "chat/ChatSwitchPanel.h"
#include "model/HoxaAccount.h"
#include "model/Thread.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/Screenshot.h"
#include "platform/ui/ScrollView.h"

using namespace smallscreentest;

namespace {

class ChatDrawerTest : public SmallScreenTest {
protected:
    // Ann's window on screen, with three other chats: Bob's with unread messages comes first,
    // then the others, the most recently shown first.
    void SetUp() override
    {
        SmallScreenTest::SetUp();
        // The numbers are the unread messages and the time last shown. Bob's time of 100 is the
        // oldest of all, so his two unread messages alone can bring him to the front.
        ann = chatWith(QStringLiteral("ann@example.org"), 0, 500);
        bob = chatWith(QStringLiteral("bob@example.org"), 2, 100);
        cy = chatWith(QStringLiteral("cy@example.org"), 0, 400);
        dee = chatWith(QStringLiteral("dee@example.org"), 0, 300);
        annWindow = openWindow(ann);
        // A plain pointer into the window that owns the drawer; a test that turns to another
        // window has to set it anew before it uses the helpers.
        drawer = annWindow->drawer.get();
    }

    // The contents are invalidated first, so that chats added or ended since the last opening are
    // taken in. Layout then has to run before frames and button positions can be read.
    void openDrawer()
    {
        drawer->invalidateData(false);
        drawer->setShown(true);
        window->layoutIfNeeded();
        settle();
    }
    std::vector<std::shared_ptr<ChatStream>> stripChats() const
    {
        std::vector<std::shared_ptr<ChatStream>> chats;
        for (const auto& button : drawer->chatSwitchPanel()->buttons())
            chats.push_back(button->chatController()->chatStream());
        return chats;
    }
    // Looks the button up afresh on each call, so callers keep no reference across a rebuild. A
    // missing chat fails the test and returns the first button, which needs a strip that is not
    // empty.
    ChatButton& buttonOf(const std::shared_ptr<ChatStream>& chat)
    {
        for (const auto& button : drawer->chatSwitchPanel()->buttons())
            if (button->chatController()->chatStream() == chat)
                return *button;
        ADD_FAILURE() << "no button";
        return *drawer->chatSwitchPanel()->buttons().front();
    }
    // A null chat asks the opposite question: whether the label names nobody.
    bool labelNames(const std::shared_ptr<ChatStream>& chat) const
    {
        const auto named = drawer->chatLabel()->chatController();
        return chat ? named && named->chatStream() == chat : !named;
    }

    std::shared_ptr<ChatStream> ann, bob, cy, dee;
    std::shared_ptr<DrawerWindow> annWindow;
    ChatMenuView* drawer = nullptr;
};

} // namespace

TEST_F(ChatDrawerTest, TouchingAChatNamesItAndLettingGoOnItSwitchesToIt)
{
    EXPECT_FALSE(drawer->isShown()) << "built hidden above the window";
    openDrawer();
    ASSERT_TRUE(drawer->isShown());
    EXPECT_EQ(drawer->frame(), QRectF(0, 0, 320, 120));
    EXPECT_EQ(stripChats(), (std::vector<std::shared_ptr<ChatStream>>{bob, cy, dee}))
        << "unread first, then the most recently shown; the own chat is left out";

    // Press, move and release are sent apart, because the name and the highlight show only while
    // the button is held.
    QTest::mousePress(window->widget(), Qt::LeftButton, {}, centreOf(buttonOf(bob)));
    ASSERT_TRUE(ptest::waitUntil([&] { return buttonOf(bob).isHighlighted(); }));
    EXPECT_TRUE(labelNames(bob));
    EXPECT_EQ(drawer->chatLabel()->alpha(), 1);
    EXPECT_EQ(drawer->emailButton()->alpha(), 0) << "the name shows in place of the actions";
    ASSERT_FALSE(Screenshot::save(*window, QStringLiteral("chat-drawer-touched")).isEmpty());

    // Sliding to the next chat moves the light and the name along.
    QTest::mouseMove(window->widget(), centreOf(buttonOf(cy)));
    ASSERT_TRUE(ptest::waitUntil([&] { return buttonOf(cy).isHighlighted(); }));
    EXPECT_FALSE(buttonOf(bob).isHighlighted());
    EXPECT_TRUE(labelNames(cy));

    QTest::mouseRelease(window->widget(), Qt::LeftButton, {}, centreOf(buttonOf(cy)));
    ASSERT_TRUE(ptest::waitUntil([&] { return !annWindow->switchedTo.empty(); }));
    ASSERT_EQ(annWindow->switchedTo.size(), 1u);
    EXPECT_EQ(annWindow->switchedTo.front()->chatStream(), cy);
    EXPECT_FALSE(drawer->isShown()) << "the drawer closes";
    EXPECT_EQ(drawer->alpha(), 0);
    EXPECT_EQ(drawer->chatSwitchPanel()->currentlyHighlighted(), nullptr);
    EXPECT_TRUE(labelNames(nullptr));
    EXPECT_EQ(drawer->emailButton()->alpha(), 1);
}

TEST_F(ChatDrawerTest, LettingGoElsewhereOrFromAWindowNotOnScreenSwitchesNothing)
{
    openDrawer();
    ASSERT_FALSE(Screenshot::save(*window, QStringLiteral("chat-drawer-open")).isEmpty());
    // Two points inside the right edge of the strip, clear of the buttons, and converted because
    // the mouse events take window positions.
    const QPoint beside =
        inWindow(*drawer->chatSwitchPanel(), QPointF(drawer->chatSwitchPanel()->bounds().right() - 2, 70));
    struct Case {
        const char* name;
        bool visible;
        bool onButton;
    } const cases[] = {{"let go beside the buttons", true, false},
                       {"the window is not on screen", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // This decides whether Ann's window counts as the one on screen.
        windows->visible = c.visible ? annWindow.get() : nullptr;
        // Shown again for each case, so that the second starts with an open drawer whatever the
        // first release did to it.
        drawer->setShown(true);
        const QPoint start = centreOf(buttonOf(dee));
        QTest::mousePress(window->widget(), Qt::LeftButton, {}, start);
        ASSERT_TRUE(ptest::waitUntil([&] { return buttonOf(dee).isHighlighted(); }));
        // The second case lets go on the button itself, which would switch if the window were on
        // screen; so the missing window is the one reason left for nothing to happen.
        const QPoint end = c.onButton ? start : beside;
        QTest::mouseMove(window->widget(), end);
        QTest::mouseRelease(window->widget(), Qt::LeftButton, {}, end);
        settle();
        EXPECT_TRUE(
            ptest::waitUntil([&] { return drawer->chatSwitchPanel()->currentlyHighlighted() == nullptr; }));
        EXPECT_TRUE(labelNames(nullptr));
        EXPECT_TRUE(annWindow->switchedTo.empty());
    }
}

TEST_F(ChatDrawerTest, TheActionButtonsAskTheirWindow)
{
    openDrawer();
    struct Case {
        Button* button;
        const char* action;
    } const cases[] = {{drawer->emailButton(), "emailChat"},
                       {drawer->cameraButton(), "sendPhoto"},
                       {drawer->recorderButton(), "sendVoiceNote"},
                       {drawer->locationButton(), "sendLocation"},
                       {drawer->trashButton(), "closeChat"}};
    // Starts left of any button, so the first comparison holds and each later one is against the
    // button before it.
    qreal lastX = -1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        EXPECT_GT(c.button->center().x(), lastX) << "left to right in this order";
        lastX = c.button->center().x();
        EXPECT_EQ(c.button->center().y(), 25);
        click(centreOf(*c.button));
        ASSERT_FALSE(annWindow->actions.empty());
        EXPECT_EQ(annWindow->actions.back(), c.action);
        EXPECT_EQ(annWindow->senders.back(), c.button);
    }
    EXPECT_EQ(drawer->emailButton()->center().x(), 20);
    EXPECT_EQ(drawer->trashButton()->center().x(), 300);
    // Five buttons share the 280 points between 20 and 300 in four equal steps of 70, which puts
    // the second at 90.
    EXPECT_EQ(drawer->cameraButton()->center().x(), 20 + 280 / 4);
}

TEST_F(ChatDrawerTest, TheDrawerGrowsWithTheChatsAndPagesThroughThem)
{
    // The own chat has no button and a page holds three: 4 chats give 3 buttons on one page, 5
    // give 4 on two, 7 give 6 that still fit on two, and 8 give 7 on three.
    struct Case {
        int chats;
        qreal height;
        int pages;
    } const cases[] = {{4, 120, 1}, {5, 140, 2}, {7, 140, 2}, {8, 140, 3}};
    // Counts on across the cases, starting from the fixture's four chats, so each case adds just
    // the chats it lacks: one, two and one.
    int made = 4;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chats);
        for (; made < c.chats; ++made)
            chatWith(QStringLiteral("friend%1@example.org").arg(made), 0, 10 + made);
        openDrawer();
        EXPECT_EQ(ChatMenuView::calculateFrameHeight(), c.height);
        EXPECT_EQ(drawer->frame().height(), c.height);
        EXPECT_EQ(int(drawer->chatSwitchPanel()->buttons().size()), c.chats - 1);
        EXPECT_EQ(drawer->pageControl()->numberOfPages(), c.pages);
        EXPECT_EQ(drawer->chatsScroll()->frame(), QRectF(40, 30, 240, 92));
        // With a single page there is nothing to choose, so the dots take up no room.
        EXPECT_EQ(drawer->pageControl()->frame().isEmpty(), c.pages < 2);
        EXPECT_EQ(drawer->drawerHandle()->frame().bottom(), c.height) << "the handle sits on the bottom edge";
    }
    ASSERT_FALSE(Screenshot::save(*window, QStringLiteral("chat-drawer-pages")).isEmpty());

    // A tap on the right of the dots goes a page on; dragging the strip back moves the dots back.
    click(inWindow(*drawer->pageControl(), QPointF(drawer->pageControl()->bounds().right() - 4, 8)));
    EXPECT_EQ(drawer->pageControl()->currentPage(), 1);
    // The strip is 240 wide, so one page on means an offset of 240. It is waited for, since the
    // page number changes before the strip has arrived.
    ASSERT_TRUE(ptest::waitUntil([&] { return drawer->chatsScroll()->contentOffset().x() == 240; }));
    drawer->chatsScroll()->setContentOffset(QPointF(0, -10));
    EXPECT_EQ(drawer->pageControl()->currentPage(), 0);

    // Down to one chat: only the action row.
    for (const auto& chat : user().viewableChats())
        if (chat != ann)
            user().inactivateChatStream(chat);
    openDrawer();
    // This is the action row by itself; its buttons are centred at 25, half of this height.
    EXPECT_EQ(drawer->frame().height(), 50);
    EXPECT_TRUE(drawer->chatSwitchPanel()->buttons().empty());
    EXPECT_TRUE(drawer->chatsScroll()->frame().isEmpty());
}

TEST_F(ChatDrawerTest, NeitherTheDrawerNorItsChatButtonsKeepAWindowAlive)
{
    openDrawer();
    // Bob's window has a drawer of its own, with a button for Ann's window.
    auto bobWindow = windows->windowFor(bob);
    // Bob's window is not put on screen in this test, so its view is asked for here before its
    // drawer is used.
    bobWindow->view();
    bobWindow->drawer->invalidateData(false);
    bobWindow->drawer->layoutIfNeeded();
    ASSERT_EQ(bobWindow->drawer->chatSwitchPanel()->buttons().size(), 3u);

    // The chat of Ann ends: the application lets its window go.
    std::weak_ptr<DrawerWindow> gone = annWindow;
    // Shares ownership of the drawer, so that it outlives its window and can be tried without one.
    auto keptDrawer = annWindow->drawer;
    // The window's holders are let go one by one: the screen, the table of windows and the
    // fixture. If the weak pointer has not expired after that, a drawer or a button was keeping
    // the window alive.
    window->setRootViewController(nullptr);
    windows->windows.remove(ann.get());
    windows->visible = nullptr;
    annWindow.reset();
    EXPECT_TRUE(gone.expired());
    EXPECT_EQ(keptDrawer->chatController(), nullptr);

    // What is left of it does nothing.
    for (const auto& button : bobWindow->drawer->chatSwitchPanel()->buttons())
        button->switchToChat();
    EXPECT_TRUE(bobWindow->switchedTo.empty());
    // Rebuilding and laying out must cope with a null chat controller.
    keptDrawer->invalidateData(true);
    keptDrawer->layoutIfNeeded();
}

TEST_F(ChatDrawerTest, AThreadsDrawerListsTheOtherThreads)
{
    const auto account = user().hoxaAccountFromUsername(QStringLiteral("me@mail.example.org"), 5, 6);
    ASSERT_NE(account, nullptr);
    std::vector<std::shared_ptr<ChatStream>> threads;
    for (int i = 0; i < 3; ++i) {
        threads.push_back(user().threadWithHoxaAccount(account, QStringLiteral("thread-%1").arg(i)));
        // The times rise with the index, so the third thread was shown last and comes before the
        // second. The first is the window's own and is left out.
        threads.back()->setLastDisplayedInAbsoluteTime(100 + i);
    }
    auto threadWindow = openWindow(threads[0]);
    // The helpers work on this pointer, so it has to move from Ann's drawer to the thread's before
    // the drawer is opened.
    drawer = threadWindow->drawer.get();
    openDrawer();
    // Bob, Cy and Dee are still open chats, yet they do not appear among the threads.
    EXPECT_EQ(stripChats(), (std::vector<std::shared_ptr<ChatStream>>{threads[2], threads[1]}));
}
