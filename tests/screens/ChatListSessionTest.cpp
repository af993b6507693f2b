// The chat list in the client as it runs: the delegate launched against the relay simulator with
// the chat and contact screens installed, messages from the simulator's echo peer and room
// invitations answered through the session.
#include "HandedNavigator.h"
#include "chat/BadgeView.h"
#include "chat/ChatCell.h"
#include "chat/ChatCellView.h"
#include "chat/ChatListBubble.h"
#include "chat/ChatScreens.h"
#include "chat/ChatsContainerController.h"
#include "chat/MultiChatController.h"
#include "contacts/ContactScreens.h"
#include "model/ChatRoomInvite.h"
#include "model/InstantMessage.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screenshot.h"
#include "platform/ui/TableView.h"
#include "shell/ChatControllerInterface.h"

#include "../shell/DelegateTestSupport.h"
#include "AlertAnswering.h"
#include "ScreenClicks.h"

#include <QTest>

namespace {

const QString kAlice = QStringLiteral("aim:alice");

class ChatListSessionTest : public dtest::DelegateTest {
protected:
    // The navigator lends the delegate's parts from launch on, as the application hands them.
    void aboutToLaunch(PelluneDelegate& launching) override { navigator->setParts(&launching); }
    void SetUp() override
    {
        DelegateTest::SetUp();
        // One navigator for both, as the application makes it, handed the delegate's screens.
        contactScreens = ContactScreens::install(navigator);
        chatScreens = ChatScreens::install(navigator);
        seedAccounts({kAlice}, true);
        launch();
        screenstest::handOver(*navigator, *delegate);
        ASSERT_NE(chatScreens->chatList(), nullptr) << "made at launch";
        // The application's own window: the list sits in the chats pane's column.
        window = delegate->window();
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window->widget()));
        window->widget()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window->widget()));
        ASSERT_TRUE(waitSignedOn(kAlice));
        ASSERT_TRUE(ptest::waitUntil([&] { return chatScreens->chatList()->view()->window() == window; }))
            << "the list is in the chats pane";
        alice = user().existingUserAccountFromKey(kAlice);
    }
    void TearDown() override
    {
        screenstest::takeBack(*navigator);
        window = nullptr;
        ChatScreens::uninstall();
        DelegateTest::TearDown();
        ContactScreens::uninstall();
    }

    TableView& table() { return *chatScreens->chatList()->tableView(); }
    struct Row {
        QString name;
        QString balloon;
        int badge = 0;
        bool invite = false;
    };
    // What the rows on screen show, top to bottom.
    std::vector<Row> rows()
    {
        ptest::runDueCalls();
        window->layoutIfNeeded();
        std::vector<Row> shown;
        for (const IndexPath& path : table().indexPathsForVisibleRows()) {
            auto* cell = dynamic_cast<ChatCell*>(table().cellForRowAtIndexPath(path));
            if (cell == nullptr)
                continue;
            Row row;
            row.name = cell->mainView()->nameLabel()->text();
            if (cell->mainView()->isShowingBubble())
                row.balloon = ChatListBubble::textForMessage(*cell->mainView()->bubble()->message());
            row.badge = cell->badge() != nullptr ? cell->badge()->badgeCount() : 0;
            row.invite = cell->chat() != nullptr && cell->chat()->isInvite();
            shown.push_back(row);
        }
        return shown;
    }
    bool rowsAre(const std::vector<Row>& expected)
    {
        const std::vector<Row> shown = rows();
        if (shown.size() != expected.size())
            return false;
        for (size_t i = 0; i < shown.size(); ++i) {
            if (shown[i].name != expected[i].name || shown[i].balloon != expected[i].balloon ||
                shown[i].badge != expected[i].badge || shown[i].invite != expected[i].invite)
                return false;
        }
        return true;
    }
    QString describe()
    {
        QStringList out;
        for (const Row& row : rows())
            out << QStringLiteral("%1/%2/%3%4")
                       .arg(row.name, row.balloon)
                       .arg(row.badge)
                       .arg(row.invite ? "/i" : "");
        return out.join(QStringLiteral(" | "));
    }
    void clickRow(int section)
    {
        window->layoutIfNeeded();
        ptest::clickOn(&table(), table().rectForRowAtIndexPath(IndexPath{section, 0}).center());
    }
    // A message to the contact straight through the session: the echo peer answers it.
    void sendToEchoPeer(const QString& text)
    {
        auto message = InstantMessage::initWithUserAccount(alice, QStringLiteral("bob"), QString(), true,
                                                           QDateTime::currentDateTimeUtc(), text);
        delegate->server()->sendMessage(message);
    }
    bool waitForCall(const QString& name, const QString& token)
    {
        return ptest::waitUntil(
            [&] {
                const auto call = sim.lastCall(name);
                return call && call->param(QStringLiteral("chatToken")) == token;
            },
            kLimit);
    }

    const std::shared_ptr<ScreenNavigator> navigator = std::make_shared<ScreenNavigator>();
    std::shared_ptr<ContactScreens> contactScreens;
    std::shared_ptr<ChatScreens> chatScreens;
    Window* window = nullptr;
    std::shared_ptr<UserAccount> alice;
};

} // namespace

TEST_F(ChatListSessionTest, TheUnreadBalloonAndBadgeFollowMessagesFromTheEchoPeer)
{
    // Carol wrote an hour ago.
    sim.injectForAccount(kAlice, SimXml::message({.account = kAlice,
                                                  .from = QStringLiteral("carol"),
                                                  .text = QStringLiteral("see you tomorrow"),
                                                  .ts = sim.serverTime() - 3600 * 1000}));
    ASSERT_TRUE(ptest::waitUntil(
        [&] {
            return rowsAre({{QStringLiteral("carol"), QStringLiteral("see you tomorrow"), 1}});
        },
        kLimit))
        << describe().toStdString();

    // Bob's answers come after: his chat goes first, his row counts them and shows the newest.
    sendToEchoPeer(QStringLiteral("ping"));
    ASSERT_TRUE(ptest::waitUntil(
        [&] {
            return rowsAre({{QStringLiteral("Bob"), QStringLiteral("echo: ping"), 1},
                            {QStringLiteral("carol"), QStringLiteral("see you tomorrow"), 1}});
        },
        kLimit))
        << describe().toStdString();
    sendToEchoPeer(QStringLiteral("again"));
    ASSERT_TRUE(ptest::waitUntil(
        [&] {
            return rowsAre({{QStringLiteral("Bob"), QStringLiteral("echo: again"), 2},
                            {QStringLiteral("carol"), QStringLiteral("see you tomorrow"), 1}});
        },
        kLimit))
        << describe().toStdString();
    EXPECT_TRUE(ptest::waitUntil([&] { return chatScreens->chatList()->badgeValue() == QLatin1String("3"); }))
        << "the list's badge is the unread total";
    Screenshot::save(*window, QStringLiteral("chat-list-echo-peer"));

    // Read, the row keeps only the name; the total follows.
    std::dynamic_pointer_cast<ChatStream>(chatScreens->chatList()->headingAtSection(0))->markRead();
    EXPECT_TRUE(ptest::waitUntil(
        [&] {
            return rowsAre({{QStringLiteral("Bob"), QString(), 0},
                            {QStringLiteral("carol"), QStringLiteral("see you tomorrow"), 1}});
        },
        kLimit))
        << describe().toStdString();
    EXPECT_TRUE(
        ptest::waitUntil([&] { return chatScreens->chatList()->badgeValue() == QLatin1String("1"); }));
}

TEST_F(ChatListSessionTest, InvitationsAreAcceptedAndDeclinedThroughTheSession)
{
    EXPECT_EQ(chatScreens->chatsContainer()->noChatsLabel()->alpha(), 0.5) << "nothing to talk in yet";
    const QString lounge = sim.inviteToRoom(kAlice, QStringLiteral("bob"), QStringLiteral("lounge"),
                                            QStringLiteral("come along"));
    ASSERT_TRUE(ptest::waitUntil(
        [&] {
            return rowsAre({{QStringLiteral("Bob"), QStringLiteral("come along"), 1, true}});
        },
        kLimit))
        << describe().toStdString();
    EXPECT_TRUE(ptest::waitUntil([&] { return chatScreens->chatsContainer()->noChatsLabel()->alpha() == 0; }))
        << "an invitation is something to talk in";
    Screenshot::save(*window, QStringLiteral("chat-list-invitation-from-the-session"));

    // Accepted: the server hears it, the invitation leaves the list and the room comes in.
    clickRow(0);
    AlertView* alert = ptest::showingAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->message(), QStringLiteral("Accept invitation from Bob?"));
    ASSERT_TRUE(ptest::answerAlert(QStringLiteral("Accept")));
    ASSERT_TRUE(waitForCall(QStringLiteral("acceptchat"), lounge));
    ASSERT_TRUE(ptest::waitUntil(
        [&] {
            const std::vector<Row> shown = rows();
            return user().openInvitationCount() == 0 && shown.size() == 1 && !shown[0].invite;
        },
        kLimit))
        << describe().toStdString();

    // Declined: the server hears that instead.
    const QString den = sim.inviteToRoom(kAlice, QStringLiteral("carol"), QStringLiteral("den"));
    ASSERT_TRUE(
        ptest::waitUntil([&] { return user().openInvitationCount() == 1 && rows().front().invite; }, kLimit));
    clickRow(0);
    ASSERT_TRUE(ptest::answerAlert(QStringLiteral("Decline")));
    ASSERT_TRUE(waitForCall(QStringLiteral("denychat"), den));
    EXPECT_TRUE(
        ptest::waitUntil([&] { return user().openInvitationCount() == 0 && !rows().front().invite; }));

    // The joined room ends by the Delete key on its row: the room is left on the server. The
    // first click opens the room, whose input takes the keys; a click on the shown chat's row
    // gives them to the list.
    ASSERT_EQ(rows().size(), 1u);
    clickRow(0);
    ASSERT_TRUE(ptest::waitUntil([&] {
        const auto shown = delegate->visibleChatController();
        return shown != nullptr && shown->chatStream() == chatScreens->chatList()->headingAtSection(0);
    }));
    ptest::runDueCalls();
    clickRow(0);
    ASSERT_TRUE(chatScreens->chatList()->isFirstResponder());
    QTest::keyClick(window->widget(), Qt::Key_Delete);
    EXPECT_TRUE(ptest::waitUntil([&] { return sim.callCount(QStringLiteral("leavechat")) == 1; }, kLimit));
    EXPECT_TRUE(ptest::waitUntil([&] { return rows().empty(); }));

    // Signed off, an accept is refused: the user is told, the invitation stays as it was.
    const QString late = sim.inviteToRoom(kAlice, QStringLiteral("bob"), QStringLiteral("attic"));
    ASSERT_TRUE(ptest::waitUntil([&] { return user().openInvitationCount() == 1; }, kLimit));
    const std::shared_ptr<ChatRoomInvite> open = user().allOpenInvitations()->first();
    delegate->server()->logoutSingleAccount(alice);
    ASSERT_TRUE(ptest::waitUntil([&] { return !alice->online(); }, kLimit));
    clickRow(0);
    ASSERT_TRUE(ptest::answerAlert(QStringLiteral("Accept")));
    ptest::runDueCalls();
    alert = ptest::showingAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), QStringLiteral("Unable to complete request"));
    EXPECT_NE(alert->message(), QStringLiteral("not.logged.in")) << "in words";
    EXPECT_EQ(open->invitationState(), ChatRoomInvite::StateReceived);
    EXPECT_EQ(user().openInvitationCount(), 1);
    EXPECT_FALSE(sim.lastCall(QStringLiteral("acceptchat"))->param(QStringLiteral("chatToken")) == late);
    ASSERT_TRUE(ptest::answerAlert(QStringLiteral("OK")));
    EXPECT_TRUE(rows().front().invite) << "still in the list";
}
