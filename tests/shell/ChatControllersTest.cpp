// The delegate's services for the screens: one window per chat, ending a chat, the coalesced
// unread badge, modal presentation in its four styles, the skin and the reactions to changed
// settings and colour theme.
#include "DelegateTestSupport.h"

#include "model/Chat.h"
#include "model/InstantMessage.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/View.h"
#include "shell/BackgroundsAndColors.h"
#include "shell/ChatControllerInterface.h"
#include "shell/ChatsContainerInterface.h"
#include "shell/PelluneSplitViewController.h"

#include <QTest>
#include <QWidget>

namespace {

using dtest::DelegateTest;
using dtest::InstalledFor;
using dtest::RecordingChatScreens;
using dtest::RecordingContactScreens;

class ChatControllersTest : public DelegateTest {
protected:
    void SetUp() override
    {
        DelegateTest::SetUp();
        seedAccounts({QStringLiteral("aim:alice")}, false);
        launch();
    }

    std::shared_ptr<UserAccount> alice() const
    {
        return user().existingUserAccountFromKey(QStringLiteral("aim:alice"));
    }
    // A chat with the contact whose last message is that many seconds after 2001 began.
    std::shared_ptr<ChatStream> chatWith(const QString& name, double lastMessage)
    {
        const auto contact = user().buddyAccountFromKey(QStringLiteral("aim:alice|") + name, true);
        const auto chat = user().chatFromBuddyAccountAndCreateIfNotExists(contact);
        chat->setLastMessageLocalTimeInAbsoluteTime(lastMessage);
        return user().chatStreamForPeerAccount(contact, true);
    }
    std::shared_ptr<ChatStream> visible() const
    {
        const auto controller = delegate->visibleChatController();
        return controller ? controller->chatStream() : nullptr;
    }
    bool cached(const std::shared_ptr<ChatStream>& stream) const
    {
        const auto& cache = delegate->chatWindows().windows();
        return cache && std::any_of(cache->cbegin(), cache->cend(), [&](const auto& controller) {
                   return controller->chatStream() == stream;
               });
    }

    InstalledFor<ChatScreensPort, RecordingChatScreens> chats;
    InstalledFor<ContactScreensPort, RecordingContactScreens> contacts;
};

TEST_F(ChatControllersTest, OneWindowPerChatMadeWhenFirstAskedFor)
{
    const auto bob = chatWith(QStringLiteral("bob"), 100);
    const auto carol = chatWith(QStringLiteral("carol"), 300);
    EXPECT_EQ(delegate->chatController(nullptr), nullptr);
    const auto bobs = delegate->chatController(bob);
    ASSERT_TRUE(bobs);
    EXPECT_EQ(bobs->chatStream(), bob);
    EXPECT_EQ(delegate->chatControllerForChat(bob), bobs);
    EXPECT_EQ(
        delegate->chatControllerForBuddyAccount(user().buddyAccountFromKey(QStringLiteral("aim:alice|bob"))),
        bobs);
    EXPECT_TRUE(cached(carol)) << "the cache starts with every viewable chat";
    EXPECT_EQ(chats->windows.size(), 2u) << "made by the chat screens";

    // Ordered by when they were last shown.
    bob->setLastDisplayedInAbsoluteTime(500);
    carol->setLastDisplayedInAbsoluteTime(400);
    EXPECT_EQ(delegate->lastDisplayedChat(), bobs);
    EXPECT_EQ(delegate->lastDisplayedChatAtIndex(1)->chatStream(), carol);
    EXPECT_EQ(delegate->lastDisplayedChatAtIndex(2), nullptr);
    EXPECT_EQ(delegate->lastDisplayedChatAtIndex(-1), nullptr);
}

TEST_F(ChatControllersTest, EndingAChatShowsTheNextOrNone)
{
    enum class Ends { Visible, Other, Last, VisibleWithAClosedOneCached, Room };
    struct Case {
        const char* name;
        Ends ends;
        QString shownAfter; // the contact whose chat shows; empty for none
    } cases[] = {
        {"the visible chat: the next by last message shows", Ends::Visible, QStringLiteral("carol")},
        {"another chat: the visible one stays", Ends::Other, QStringLiteral("dave")},
        {"the last chat: the pane is empty", Ends::Last, QString()},
        {"the visible chat with no chat left: the pane is empty", Ends::VisibleWithAClosedOneCached,
         QString()},
        {"a room whose leave call fails: closed all the same", Ends::Room, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        clearDocuments();
        seedAccounts({QStringLiteral("aim:alice")}, false);
        launch();
        std::shared_ptr<ChatStream> ended;
        if (c.ends == Ends::Room) {
            delegate->createChatroom(QStringLiteral("lounge"), alice());
            ended = user().chatFromRoom(QStringLiteral("lounge"), alice());
        } else {
            ended = chatWith(QStringLiteral("bob"), 300);
        }
        if (c.ends == Ends::Visible || c.ends == Ends::Other) {
            chatWith(QStringLiteral("carol"), 200);
            chatWith(QStringLiteral("dave"), 100);
        }
        if (c.ends == Ends::VisibleWithAClosedOneCached) {
            // Its window stays cached after another path closed the chat.
            const auto closed = chatWith(QStringLiteral("erin"), 100);
            delegate->chatController(closed);
            user().inactivateChatStream(closed);
        }
        const auto onScreen = c.ends == Ends::Other ? chatWith(QStringLiteral("dave"), 100) : ended;
        delegate->showChatController(delegate->chatController(onScreen), nullptr);
        const auto closedWindow = delegate->chatController(ended);
        dtest::NoticeRecorder unread({QStringLiteral("PelluneChatUnreadChange")});

        delegate->endChat(ended);
        EXPECT_FALSE(cached(ended));
        EXPECT_FALSE(user().viewableChats().contains(ended));
        const auto shown = visible();
        EXPECT_EQ(shown ? shown->title() : QString(), c.shownAfter);
        if (c.ends == Ends::Room) {
            EXPECT_TRUE(logText().contains(
                QLatin1String("unable to leave chat, silent swallow exception, delete anyway")));
        }
        EXPECT_TRUE(
            ptest::waitUntil([&] { return unread.count(QStringLiteral("PelluneChatUnreadChange")) > 0; }));
    }
}

TEST_F(ChatControllersTest, UnreadChangesOfOneTurnMakeOneBadgeUpdate)
{
    QList<std::shared_ptr<ChatStream>> streams;
    for (int i = 0; i < 10; ++i)
        streams << chatWith(QStringLiteral("peer%1").arg(i), i);
    ASSERT_TRUE(ptest::waitUntil([&] { return !chats->badges.empty(); }));
    ptest::spin(std::chrono::milliseconds(50));
    const size_t before = chats->badges.size();
    for (const auto& stream : streams)
        ChatUnreadChangeNotification.post(stream);
    ASSERT_TRUE(ptest::waitUntil([&] { return chats->badges.size() > before; }));
    ptest::spin(std::chrono::milliseconds(50));
    EXPECT_EQ(chats->badges.size(), before + 1);
    EXPECT_EQ(chats->badges.back(), 0) << "nothing unread: no badge";
    EXPECT_EQ(delegate->applicationBadgeNumber(), 0);
}

TEST_F(ChatControllersTest, ModalScreensComeFromTheSplitViewExceptInTheCurrentContext)
{
    PelluneSplitViewController* split = delegate->splitViewController();
    auto source = std::make_shared<ViewController>();
    split->chatsContainer().viewController().view()->addSubview(source->view());
    struct Case {
        const char* name;
        std::function<void(const std::shared_ptr<ViewController>&)> present;
        ModalPresentationStyle style;
        bool fromSource;
    } cases[] = {
        {"full screen", [&](const auto& c) { delegate->launchFullScreenModalController(c, false); },
         ModalPresentationStyle::FullScreen, false},
        {"page sheet",
         [&](const auto& c) { delegate->launchPageSheetModalController(c, source.get(), false); },
         ModalPresentationStyle::PageSheet, false},
        {"form sheet",
         [&](const auto& c) { delegate->launchFormSheetModalController(c, source.get(), false); },
         ModalPresentationStyle::FormSheet, false},
        {"current context",
         [&](const auto& c) { delegate->launchCurrentContextModalController(c, source.get(), false); },
         ModalPresentationStyle::CurrentContext, true},
        {"current context without a source",
         [&](const auto& c) { delegate->launchCurrentContextModalController(c, nullptr, false); },
         ModalPresentationStyle::CurrentContext, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto screen = std::make_shared<ViewController>();
        c.present(screen);
        EXPECT_EQ(screen->modalPresentationStyle(), c.style);
        ViewController* presenter = c.fromSource ? source.get() : static_cast<ViewController*>(split);
        EXPECT_EQ(screen->parentViewController(), presenter);
        EXPECT_EQ(presenter->modalViewController(), screen.get());
        presenter->dismissModalViewController(false);
    }
    EXPECT_EQ(delegate->fullScreenView(), split->view().get());
    EXPECT_EQ(delegate->interfaceOrientation(), split->interfaceOrientation());
    EXPECT_TRUE(PelluneDelegate::isLandscapeOrientation(*split));
}

TEST_F(ChatControllersTest, ChangedSettingsRedrawTheChatsAndPickTheSkinAgain)
{
    const auto bob = chatWith(QStringLiteral("bob"), 1);
    delegate->chatController(bob);
    ASSERT_FALSE(chats->windows.empty());
    ASSERT_FALSE(contacts->skinNames.empty());
    EXPECT_EQ(contacts->skinNames.back(), QStringLiteral("Zol2")) << "the default skin";
    setPreference(QStringLiteral("skin"), QStringLiteral("Zol3"));
    delegate->onNSUserDefaultsDidChangeNotification(Notification(UserDefaultsDidChangeNotification.name()));
    EXPECT_EQ(contacts->skinNames.back(), QStringLiteral("Zol3"));
    for (const auto& weak : chats->windows) {
        if (const auto window = weak.lock()) {
            EXPECT_EQ(window->reloads, 1) << window->title().toStdString();
        }
    }
}

TEST_F(ChatControllersTest, AColourThemeChangeFadesThroughABlackCover)
{
    PelluneSplitViewController* split = delegate->splitViewController();
    PelluneColorThemeChangedNotification.post();
    ViewController* cover = split->modalViewController();
    ASSERT_TRUE(cover);
    EXPECT_EQ(cover->modalPresentationStyle(), ModalPresentationStyle::FullScreen);
    EXPECT_EQ(cover->view()->backgroundColor(), Color::blackColor());
    EXPECT_TRUE(ptest::waitUntil([&] { return split->modalViewController() == nullptr; }))
        << "gone after 0.5 s";
}

TEST_F(ChatControllersTest, AChatIsSeenOnlyWhileItsWindowIsInFront)
{
    const auto bob = user().buddyAccountFromKey(QStringLiteral("aim:alice|bob"), true);
    const auto chat = user().chatFromBuddyAccountAndCreateIfNotExists(bob);
    delegate->showChatController(delegate->chatControllerForBuddyAccount(bob), nullptr);
    QWidget* window = delegate->window()->widget();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    const auto arrive = [&](const QString& text) {
        auto message = InstantMessage::initWithUserAccount(alice(), QStringLiteral("bob"), QString(), false,
                                                           QDateTime::currentDateTimeUtc(), text);
        message->setChatID(chat->chatID());
        chat->addMessage(message);
    };
    arrive(QStringLiteral("seen"));
    EXPECT_EQ(chat->unreadMessageCount(), 0) << "read as it arrives";
    window->showMinimized();
    ASSERT_TRUE(ptest::waitUntil([&] { return window->isMinimized(); }));
    arrive(QStringLiteral("missed"));
    EXPECT_EQ(chat->unreadMessageCount(), 1) << "the window is down";
}

} // namespace
