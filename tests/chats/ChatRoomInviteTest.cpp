/*
 * Follows a room invitation from the server's callback to its end, then checks its heading and its
 * archive. Marking it received files it in the user's open list and posts an unread change;
 * accepting, failing or declining takes it out again with another post. Calls that cannot be made
 * are not thrown to the caller but arrive as exceptionOccurred on the session, so the tests
 * compare that count with an earlier reading.
 */
#include "model/ChatRoomInvite.h"
#include "model/RoomCallPort.h"
#include "model/User.h"
#include "platform/core/Exception.h"
#include "platform/core/KeyedArchiver.h"
#include "platform/core/KeyedUnarchiver.h"

#include "ChatsTestSupport.h"

using chatstest::ChatsTest;
using modeltest::NoticeRecorder;

class ChatRoomInviteTest : public ChatsTest {
protected:
    // Builds an invitation that the simulator knows nothing about. Only token and text vary; the
    // sender is bob and the room is the lounge.
    std::shared_ptr<ChatRoomInvite> invite(const QString& token, const QString& text = QString())
    {
        return std::make_shared<ChatRoomInvite>(me, QStringLiteral("bob"), QStringLiteral("lounge"), text,
                                                token);
    }
    // An invitation the server holds, as the session reads it from its callback.
    std::shared_ptr<ChatRoomInvite> invitedBy(const QString& from, const QString& room, const QString& text)
    {
        // Counted before inviting, so the wait ends at the new callback and not at an older one;
        // the last entry is then the one wanted. If none arrives the result is null, which callers
        // assert against.
        const int before = session.count(ServerCallback::chatRoomInviteReceived);
        const QString token = sim.inviteToRoom(me->key(), from, room, text);
        if (!session.waitFor(ServerCallback::chatRoomInviteReceived, before + 1))
            return nullptr;
        auto received =
            session.all(ServerCallback::chatRoomInviteReceived).back().as<std::shared_ptr<ChatRoomInvite>>();
        EXPECT_EQ(received->token(), token);
        return received;
    }
    int exceptions() const { return session.count(ServerCallback::exceptionOccurred); }
};

// New, received, accept requested, then accepted or failed; or declined, also when the call fails.
TEST_F(ChatRoomInviteTest, StatesFileAndDropTheInvitation)
{
    auto open = invitedBy(QStringLiteral("bob"), QStringLiteral("lounge"), QStringLiteral("come along"));
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->invitationMessage(), QStringLiteral("come along"));
    NoticeRecorder notices({ChatUnreadChangeNotification.name()});
    open->setInvitationState(ChatRoomInvite::StateNew); // its state already: nothing
    // No list exists before the first invitation is filed. Later checks read the list after an
    // invitation has left it, so it must stay present even when empty.
    EXPECT_FALSE(user().allOpenInvitations().has_value());
    EXPECT_EQ(notices.count(ChatUnreadChangeNotification.name()), 0);

    open->setInvitationState(ChatRoomInvite::StateReceived);
    ASSERT_EQ(user().openInvitationCount(), 1);
    // The notice comes from the invitation itself, which is why the count asks for it as the
    // sender.
    EXPECT_EQ(notices.count(ChatUnreadChangeNotification.name(), open.get()), 1);
    EXPECT_EQ(delegate->buddyListChanges, 1);
    EXPECT_EQ(open->unreadMessageCount(), 1);
    // An open invitation weighs as one unread message in the user's total.
    EXPECT_EQ(user().totalUnreadChatMessageCount(), 1);

    open->accept();
    // accept() returns before the server has answered, so this state can be seen here; the
    // accepted state needs the wait below.
    EXPECT_EQ(open->invitationState(), ChatRoomInvite::StateAcceptRequested);
    EXPECT_EQ(user().openInvitationCount(), 1) << "still open while the server answers";
    ASSERT_TRUE(ptest::waitUntil([&] { return open->invitationState() == ChatRoomInvite::StateAccepted; }));
    const auto call = sim.lastCall(QStringLiteral("acceptchat"));
    ASSERT_TRUE(call.has_value());
    EXPECT_EQ(call->param(QStringLiteral("chatToken")), open->token());
    EXPECT_EQ(call->param(QStringLiteral("from")), QStringLiteral("bob"));
    EXPECT_EQ(user().openInvitationCount(), 0) << "an accepted invitation leaves the list";

    // The first two cases set the final state directly, the other two call decline(). The refused
    // one must come last: it drops the account, which is not brought back, and the accept after
    // the loop relies on that.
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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.end);
        auto i = invitedBy(QStringLiteral("cy"), QStringLiteral("den"), QString());
        ASSERT_NE(i, nullptr);
        i->setInvitationState(ChatRoomInvite::StateReceived);
        ASSERT_TRUE(user().allOpenInvitations()->contains(i));
        // Forgets the notice from filing, so the single one expected below can only come from
        // leaving the list.
        notices.clear();
        if (c.refuse)
            dropAccount(me);
        // Read after the account is dropped and right before the decline, so the wait counts the
        // decline's own report.
        const int reported = exceptions();
        if (c.decline)
            EXPECT_NO_THROW(i->decline());
        else
            i->setInvitationState(c.end);
        if (c.refuse) { // a refused decline is only reported
            EXPECT_TRUE(ptest::waitUntil([&] { return exceptions() == reported + 1; }));
        }
        EXPECT_EQ(i->invitationState(), c.end);
        EXPECT_TRUE(i->isHandled());
        EXPECT_FALSE(user().allOpenInvitations()->contains(i));
        EXPECT_EQ(notices.count(ChatUnreadChangeNotification.name(), i.get()), 1) << "leaving still posts";
        EXPECT_EQ(i->unreadMessageCount(), 0);
        EXPECT_TRUE(i->unreadMessages().isEmpty());
    }
    // The refused decline is declined all the same, and only the other reached the server.
    EXPECT_TRUE(ptest::waitUntil([&] { return sim.callCount(QStringLiteral("denychat")) == 1; }));

    // An accept of a signed-off account is reported to the session's delegate, not raised to
    // the caller, and leaves the invitation as it was.
    auto late = invite(QStringLiteral("late"));
    const int reported = exceptions();
    EXPECT_NO_THROW(late->accept());
    EXPECT_TRUE(ptest::waitUntil([&] { return exceptions() == reported + 1; }));
    EXPECT_EQ(late->invitationState(), ChatRoomInvite::StateNew);
    // Still the one call of the first invitation: the late accept was refused before it reached
    // the server.
    EXPECT_EQ(sim.callCount(QStringLiteral("acceptchat")), 1);
}

TEST_F(ChatRoomInviteTest, HeadingAccountAndArchive)
{
    auto quiet = invite(QStringLiteral("tok1"));
    auto other = invite(QStringLiteral("tok2"), QStringLiteral("join us"));
    EXPECT_NE(quiet->chatKey(), other->chatKey());
    // The key is made of the account key, "i" and the token. The token alone keeps apart two
    // invitations by the same sender to the same room.
    EXPECT_EQ(quiet->chatKey(), QStringLiteral("jabber:me@example.org|i|tok1"));
    EXPECT_EQ(quiet->key(), quiet->chatKey());
    EXPECT_TRUE(quiet->isInvite());
    EXPECT_TRUE(quiet->isGroupChat());
    // The invitation is its own peer account. The cast brings both pointers to the same base type,
    // so that addresses are compared.
    EXPECT_EQ(quiet->peerAccount().get(), static_cast<Account*>(quiet.get()));
    EXPECT_EQ(quiet->buddyAccountForChat()->username(), QLatin1String("bob"));
    EXPECT_EQ(quiet->title(), quiet->buddyAccountForChat()->display());
    EXPECT_EQ(quiet->roomDisplay(), QLatin1String("lounge"));
    EXPECT_TRUE(invite(QStringLiteral("x"))->unreadMessages().size() == 1);

    const auto shown = quiet->allMessages();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.first()->text(), QLatin1String("...")) << "an invitation without text";
    EXPECT_EQ(quiet->allMessages().first(), shown.first()) << "made once";
    EXPECT_EQ(other->allMessages().first()->text(), QLatin1String("join us"));
    // Nothing can be sent into an invitation: a text gives false and a file gives null.
    EXPECT_FALSE(quiet->generateMessage(QStringLiteral("hi")));
    EXPECT_EQ(quiet->sendFile(QStringLiteral("a.txt"), QByteArray("x")), nullptr);

    // The 250 milliseconds are there to show that the archive keeps more than whole seconds.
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
    // Compares the account itself, so the restored invitation must refer to the user's existing
    // account and not to a copy.
    EXPECT_EQ(b.userAccount(), me);
    EXPECT_EQ(b.chatKey(), other->chatKey());
}
