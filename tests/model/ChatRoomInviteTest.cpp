/*
 * Follows a chat room invitation from new to answered, and checks how it presents itself as a chat
 * and survives archiving. accept() and decline() reach the session through RoomCallPort, where the
 * fixture installs a fake that records calls or throws on demand. A received invitation is filed
 * among the user's open ones and counts as unread; reaching a final state takes it out again. The
 * server's later answer is played by the tests, which set the state themselves.
 */
#include "model/ChatRoomInvite.h"
#include "model/RoomCallPort.h"
#include "model/User.h"
#include "platform/core/Exception.h"
#include "platform/core/KeyedArchiver.h"
#include "platform/core/KeyedUnarchiver.h"

#include "ChatTestSupport.h"

using modeltest::ChatModelTest;
using modeltest::NoticeRecorder;

namespace {

// The session's answers to accepting and declining, or a refusal like a signed-off account's.
class InviteCalls : public RoomCallPort {
public:
    void joinChatRoom(const std::shared_ptr<UserAccount>&, const QString&, const QString&, const QString&,
                      bool, bool) override
    {
    }
    void acceptChatRoomInvite(const std::shared_ptr<ChatRoomInvite>& invite) override
    {
        // Checked first, so a refused accept leaves both the list and the invitation's state
        // untouched.
        check();
        accepted.append(invite);
        invite->setInvitationState(ChatRoomInvite::StateAcceptRequested);
    }
    // Sets no state, unlike accepting: when an invitation ends up declined, decline() itself has
    // done it.
    void denyChatRoomInvite(const std::shared_ptr<ChatRoomInvite>& invite) override
    {
        check();
        denied.append(invite);
    }
    void check() const
    {
        if (refuse)
            throw PelluneException(QStringLiteral("NetworkException"), QStringLiteral("not.logged.in"));
    }
    QList<std::shared_ptr<ChatRoomInvite>> accepted, denied;
    // While set, accepting and declining throw before anything is recorded.
    bool refuse = false;
};

} // namespace

class ChatRoomInviteTest : public ChatModelTest {
protected:
    void SetUp() override
    {
        // The base goes first, as it creates the account and the stores that the invitations use.
        // TearDown undoes the steps in reverse.
        ChatModelTest::SetUp();
        calls = std::make_shared<InviteCalls>();
        RoomCallPort::install(calls);
    }
    void TearDown() override
    {
        RoomCallPort::install(nullptr);
        ChatModelTest::TearDown();
    }
    // Inviter and room are fixed, so the token alone tells two invitations apart.
    std::shared_ptr<ChatRoomInvite> invite(const QString& token, const QString& text = QString())
    {
        return std::make_shared<ChatRoomInvite>(me, QStringLiteral("bob"), QStringLiteral("lounge"), text,
                                                token);
    }
    std::shared_ptr<InviteCalls> calls;
};

// New, received, accept requested, then accepted or failed; or declined, also when the call fails.
TEST_F(ChatRoomInviteTest, StatesFileAndDropTheInvitation)
{
    auto open = invite(QStringLiteral("tok1"), QStringLiteral("come along"));
    NoticeRecorder notices({ChatUnreadChangeNotification});
    open->setInvitationState(ChatRoomInvite::StateNew); // its state already: nothing
    // Before the first invitation is filed there is no list at all, rather than an empty one.
    EXPECT_FALSE(user().allOpenInvitations().has_value());
    EXPECT_EQ(notices.count(ChatUnreadChangeNotification), 0);

    open->setInvitationState(ChatRoomInvite::StateReceived);
    ASSERT_EQ(user().openInvitationCount(), 1);
    EXPECT_EQ(notices.count(ChatUnreadChangeNotification, open.get()), 1);
    EXPECT_EQ(delegate->buddyListChanges, 1);
    EXPECT_EQ(open->unreadMessageCount(), 1);
    EXPECT_EQ(user().totalUnreadChatMessageCount(), 1);

    open->accept();
    // Compares pointers, so it proves one call, made with this very object.
    EXPECT_EQ(calls->accepted, QList{open});
    EXPECT_EQ(open->invitationState(), ChatRoomInvite::StateAcceptRequested);
    EXPECT_EQ(user().openInvitationCount(), 1) << "still open while the server answers";

    // The first two rows set the end state as the server's answer would. The other two go through
    // decline(), the last with a session that throws.
    struct Case {
        std::int32_t end;
        bool decline;
        bool refuse;
    } cases[] = {
        {ChatRoomInvite::StateAccepted, false, false},
        {ChatRoomInvite::StateAcceptFailed, false, false},
        {ChatRoomInvite::StateDeclined, true, false},
        {ChatRoomInvite::StateDeclined, true, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.end);
        // Tokens run from t1 to t4, so each round files an invitation with a key of its own.
        auto i = invite(QStringLiteral("t%1").arg(++n));
        i->setInvitationState(ChatRoomInvite::StateReceived);
        ASSERT_TRUE(user().allOpenInvitations()->contains(i));
        // Drops the notice from being received, so the count of 1 below is the one for leaving.
        notices.clear();
        calls->refuse = c.refuse;
        if (c.decline)
            EXPECT_NO_THROW(i->decline());
        else
            i->setInvitationState(c.end);
        calls->refuse = false;
        EXPECT_EQ(i->invitationState(), c.end);
        EXPECT_TRUE(i->isHandled());
        // The invitation from the first part is still waiting for its answer and stays filed, so
        // the list exists to be looked into even after this one has left.
        EXPECT_FALSE(user().allOpenInvitations()->contains(i));
        EXPECT_EQ(notices.count(ChatUnreadChangeNotification, i.get()), 1) << "leaving still posts";
        EXPECT_EQ(i->unreadMessageCount(), 0);
        EXPECT_TRUE(i->unreadMessages().isEmpty());
    }
    // Two rows decline, but the fake throws before recording the refused one, so only one call is
    // in its list.
    EXPECT_EQ(calls->denied.size(), 1) << "the refused decline is declined all the same";

    calls->refuse = true;
    auto late = invite(QStringLiteral("late"));
    EXPECT_THROW(late->accept(), PelluneException) << "a failing accept reaches the caller";
    // The exception comes before any change of state, so the invitation can be accepted again
    // later.
    EXPECT_EQ(late->invitationState(), ChatRoomInvite::StateNew);
}

TEST_F(ChatRoomInviteTest, HeadingAccountAndArchive)
{
    auto quiet = invite(QStringLiteral("tok1"));
    auto other = invite(QStringLiteral("tok2"), QStringLiteral("join us"));
    EXPECT_NE(quiet->chatKey(), other->chatKey());
    // The key is made of the account key, the marker i and the token.
    EXPECT_EQ(quiet->chatKey(), QStringLiteral("jabber:me@example.org|i|tok1"));
    EXPECT_EQ(quiet->key(), quiet->chatKey());
    EXPECT_TRUE(quiet->isInvite());
    EXPECT_TRUE(quiet->isGroupChat());
    // The invitation is its own peer. The cast makes both sides pointers to the Account base
    // before they are compared.
    EXPECT_EQ(quiet->peerAccount().get(), static_cast<Account*>(quiet.get()));
    EXPECT_EQ(quiet->buddyAccountForChat()->username(), QLatin1String("bob"));
    EXPECT_EQ(quiet->title(), quiet->buddyAccountForChat()->display());
    EXPECT_EQ(quiet->roomDisplay(), QLatin1String("lounge"));
    // A new invitation already has its one unread message; it need not have been received first.
    EXPECT_TRUE(invite(QStringLiteral("x"))->unreadMessages().size() == 1);

    const auto shown = quiet->allMessages();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.first()->text(), QLatin1String("...")) << "an invitation without text";
    // Compares pointers: a second call must return the same message object, not build an equal
    // one.
    EXPECT_EQ(quiet->allMessages().first(), shown.first()) << "made once";
    EXPECT_EQ(other->allMessages().first()->text(), QLatin1String("join us"));
    // Nothing can be written or sent into an invitation: the calls return false and null.
    EXPECT_FALSE(quiet->generateMessage(QStringLiteral("hi")));
    EXPECT_EQ(quiet->sendFile(QStringLiteral("a.txt"), QByteArray("x")), nullptr);

    // The 250 milliseconds are there to show that the archive does not round the time to whole
    // seconds.
    other->setLocalTime(QDateTime::fromMSecsSinceEpoch(1700000000250, Qt::UTC));
    other->setInvitationState(ChatRoomInvite::StateReceived);
    const QByteArray bytes =
        KeyedArchiver::archivedDataWithRootObject(ArchiveValue::fromObjects(QList{other}));
    registerModelArchiveClasses();
    const auto back = KeyedUnarchiver::fromData(bytes).decodeRoot()->toObjectList<ChatRoomInvite>();
    ASSERT_EQ(back.size(), 1);
    const ChatRoomInvite& b = *back.first();
    EXPECT_EQ(b.invitationState(), ChatRoomInvite::StateReceived);
    EXPECT_EQ(b.localTime(), other->localTime());
    EXPECT_EQ(b.token(), QLatin1String("tok2"));
    EXPECT_EQ(b.roomName(), QLatin1String("lounge"));
    EXPECT_EQ(b.invitationMessage(), QLatin1String("join us"));
    EXPECT_EQ(b.from(), QLatin1String("bob"));
    // The same pointer as the fixture's account, so decoding finds the registered account instead
    // of making another.
    EXPECT_EQ(b.userAccount(), me);
    EXPECT_EQ(b.chatKey(), other->chatKey());
}
