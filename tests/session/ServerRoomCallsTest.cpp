// The calls on chat rooms, invitations and the thread service, against the simulator: what it
// received, and what its answers change in the model.
#include "CallsTestSupport.h"

#include "model/ChatRoomEvent.h"
#include "model/ChatRoomInvite.h"
#include "session/NetworkException.h"
#include "session/ThreadInfo.h"

using namespace stest;

namespace {

// Account keys are written as service, colon, username. The same string serves as the expected
// "account" parameter and as the address the simulator takes when it sends an invitation.
const QString kAlice = QStringLiteral("aim:alice");
const QString kMe = QStringLiteral("hoxa:me@pellune.example");

// Turns plain names into contacts of the owner, keeping their order. The order matters to callers:
// {"bob", "dave"} has to come out in the request as "bob|dave".
Server::Invitees invitees(const std::shared_ptr<UserAccount>& owner, const QStringList& names)
{
    Server::Invitees list;
    for (const QString& name : names)
        list.append(CallsTest::contact(owner, name));
    return list;
}

// Builds an invitation from bob to the lounge on the client side alone, so only the token differs
// between callers. The simulator knows the invitation only if the token came from its
// inviteToRoom; an invented one such as "no-such-invite" is refused.
std::shared_ptr<ChatRoomInvite> invitation(const std::shared_ptr<UserAccount>& account, const QString& token)
{
    return std::make_shared<ChatRoomInvite>(account, QStringLiteral("bob"), QStringLiteral("lounge"),
                                            QStringLiteral("Join us"), token);
}

// Each row holds a test name, the call to make, the command the simulator should see, its expected
// parameters and the callback that follows, or nullopt where none is expected. The table is built
// while tests are being registered, before a fixture exists, so the calls reach the server and
// accounts through the fixture passed to them later. A "*" stands where the value can't be written
// down beforehand, such as a token, device id or request id.
std::vector<CallCase> roomCases()
{
    return {
        {"JoinWithEverything",
         [](CallsTest& t) {
             // The two trailing flags have no counterpart among the expected parameters. Their
             // effect is checked on the resulting event in
             // JoinAnswerBecomesARoomJoinedEventWithItsFlags.
             t.server->joinChatRoom(t.alice, "lounge", "conf.example", "door", false, false);
         },
         QStringLiteral("joinchat"),
         {{"account", kAlice}, {"room", "lounge"}, {"server", "conf.example"}, {"password", "door"}},
         ServerCallback::chatRoomEventReceived},
        {"JoinWithoutRoomServerOrPassword",
         [](CallsTest& t) { t.server->joinChatRoom(t.alice, {}, {}, {}, false, false); },
         QStringLiteral("joinchat"),
         {{"account", kAlice}},
         ServerCallback::chatRoomEventReceived},
        {"StartWithTwoInvitees",
         [](CallsTest& t) {
             // Several invitees travel in one "invite" parameter separated by a bar, while the
             // argument left empty has no entry in the expected list.
             t.server->startChatRoom(t.alice, "party", {}, "Come in", invitees(t.alice, {"bob", "dave"}));
         },
         QStringLiteral("startchat"),
         {{"account", kAlice}, {"room", "party"}, {"msg", "Come in"}, {"invite", "bob|dave"}},
         ServerCallback::chatRoomEventReceived},
        {"StartWithoutInvitees",
         [](CallsTest& t) { t.server->startChatRoom(t.alice, {}, {}, {}, {}); },
         QStringLiteral("startchat"),
         {{"account", kAlice}},
         ServerCallback::chatRoomEventReceived},
        {"Invite",
         [](CallsTest& t) {
             // A single invitee is sent as the bare name, with no separator.
             t.server->inviteToChatRoom(t.alice, "lounge", "Join us", invitees(t.alice, {"bob"}));
         },
         QStringLiteral("invitechat"),
         {{"account", kAlice}, {"room", "lounge"}, {"msg", "Join us"}, {"invite", "bob"}},
         ServerCallback::chatRoomEventReceived},
        {"Leave",
         [](CallsTest& t) { t.server->leaveChatRoom(t.alice, "lounge"); },
         QStringLiteral("leavechat"),
         {{"account", kAlice}, {"room", "lounge"}},
         ServerCallback::chatRoomEventReceived},
        {"Accept",
         [](CallsTest& t) {
             // The simulator has to issue the invitation first, because it refuses to accept a
             // token it does not know. The inner call is evaluated before acceptChatRoomInvite
             // runs, and since the token is made there, the row expects "*" for it.
             t.server->acceptChatRoomInvite(invitation(t.alice, t.sim.inviteToRoom(kAlice, "bob", "lounge")));
         },
         QStringLiteral("acceptchat"),
         {{"account", kAlice}, {"from", "bob"}, {"chatToken", "*"}},
         ServerCallback::chatRoomEventReceived},
        {"Deny",
         [](CallsTest& t) { t.server->denyChatRoomInvite(invitation(t.alice, "invite-9")); },
         QStringLiteral("denychat"),
         {{"account", kAlice}, {"from", "bob"}, {"chatToken", "invite-9"}},
         std::nullopt},
        {"StartThread",
         [](CallsTest& t) {
             // Thread invitees use the same bar-separated form as room invitees, here with full
             // addresses as names.
             t.server->startThread(t.me, "Trip", "Who is in?",
                                   invitees(t.me, {"ann@pellune.example", "ben@x.org"}));
         },
         QStringLiteral("startthread"),
         {{"account", kMe},
          {"subject", "Trip"},
          {"msg", "Who is in?"},
          {"invite", "ann@pellune.example|ben@x.org"}},
         ServerCallback::threadInfoReceived},
        {"StartThreadWithoutSubjectOrInvitees",
         [](CallsTest& t) { t.server->startThread(t.me, {}, {}, {}); },
         QStringLiteral("startthread"),
         {{"account", kMe}},
         ServerCallback::threadInfoReceived},
        {"ThreadMembers",
         [](CallsTest& t) {
             // The member list is a throwaway, as this row looks at the request alone; how the
             // list is filled is covered by ThreadMembersLeaveOutTheUserAndRepeats. The request
             // identifies the account by two ids in addition to its key.
             t.server->loadThreadMembers("t-1", t.me,
                                         std::make_shared<QList<std::shared_ptr<BuddyAccount>>>());
         },
         QStringLiteral("GetThreadUsers"),
         {{"_userId", "1001"}, {"_credId", "2001"}, {"threadId", "t-1"}, {"account", kMe}},
         std::nullopt},
        {"Register",
         [](CallsTest& t) { t.server->registerThreads("new@pellune.example", "New User", "s3cret!"); },
         QStringLiteral("CreateUser"),
         {{"handle", "new@pellune.example"},
          {"realName", "New User"},
          {"deviceId", "*"},
          {"credType", "iPhoneLite"},
          {"password", "s3cret!"},
          {"_reqid", "*"}},
         std::nullopt},
        {"RegisterWithoutDisplayName",
         [](CallsTest& t) { t.server->registerThreads("new@pellune.example", {}, "pw"); },
         QStringLiteral("CreateUser"),
         {{"handle", "new@pellune.example"},
          {"deviceId", "*"},
          {"credType", "iPhoneLite"},
          {"password", "pw"},
          {"_reqid", "*"}},
         std::nullopt},
        {"Verify",
         [](CallsTest& t) { t.server->verifyThreadsAccount(t.me, "4321"); },
         QStringLiteral("VerifyCredentials"),
         {{"emailAddress", "me@pellune.example"},
          {"verificationNum", "4321"},
          {"credType", "Email"},
          {"_reqid", "*"}},
         std::nullopt},
    };
}

} // namespace

// The row's name becomes part of the test's name, so names in the table must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(RoomCalls, CallParametersTest, ::testing::ValuesIn(roomCases()),
                         [](const ::testing::TestParamInfo<CallCase>& info) { return info.param.name; });

// The first id may lie anywhere in the signed 32-bit range, so the test fixes just the step from
// one call to the next, including the step across the end of the range.
TEST_F(CallsTest, RequestIdsOfTheThreadServiceCountUp)
{
    signOnAll();
    server->registerThreads("new@pellune.example", {}, "pw");
    server->verifyThreadsAccount(me, "4321");
    const auto first = waitCall("CreateUser");
    const auto second = waitCall("VerifyCredentials");
    // Both calls must have been found before they are dereferenced below.
    ASSERT_TRUE(first && second);
    bool ok1 = false, ok2 = false;
    // toLongLong returns 0 for text that is no number, and 0 would pass the range checks, so the
    // flags are needed to tell the two apart.
    const qint64 a = first->param("_reqid").toLongLong(&ok1);
    const qint64 b = second->param("_reqid").toLongLong(&ok2);
    ASSERT_TRUE(ok1 && ok2);
    EXPECT_GE(a, std::numeric_limits<std::int32_t>::min());
    EXPECT_LE(a, std::numeric_limits<std::int32_t>::max());
    // The subtraction is done in 64 bits and then narrowed, which lets the counter wrap. With a =
    // 2147483647 and b = -2147483648 the difference is -4294967295, which narrows to 1.
    EXPECT_EQ(static_cast<std::int32_t>(b - a), 1);
}

// ---- rooms ---------------------------------------------------------------------------------------

TEST_F(CallsTest, JoinAnswerBecomesARoomJoinedEventWithItsFlags)
{
    signOnAll();
    // All four combinations are tried, so flags that were swapped or tied together would show up
    // in the second or third round.
    const struct {
        bool autoJoin, bookmark;
    } cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    int n = 0;
    for (const auto& c : cases) {
        const QString room = QStringLiteral("room%1").arg(++n);
        // Dropping the earlier records makes front() below this round's event, and lets the wait
        // end on a new event instead of an old one.
        delegate.received.clear();
        server->joinChatRoom(alice, room, {}, {}, c.autoJoin, c.bookmark);
        ASSERT_TRUE(delegate.waitFor(ServerCallback::chatRoomEventReceived));
        const auto event =
            delegate.all(ServerCallback::chatRoomEventReceived).front().as<std::shared_ptr<ChatRoomEvent>>();
        // A null pointer here would crash the checks that follow, so the test stops first.
        ASSERT_NE(event, nullptr);
        EXPECT_EQ(event->type(), ChatRoomEvent::TypeJoined);
        EXPECT_EQ(event->roomName(), room);
        EXPECT_EQ(event->userAccount(), alice);
        EXPECT_EQ(event->isAutoJoin(), c.autoJoin) << room.toStdString();
        EXPECT_EQ(event->isSetRoomToAutoJoinOnSuccess(), c.bookmark) << room.toStdString();
    }
}

TEST_F(CallsTest, JoinAnswerWithoutARoomNameChangesNothing)
{
    signOnAll();
    delegate.received.clear();
    // The scripted answer reports success but names no room, which leaves the client nothing to
    // build a joined event from.
    sim.answerWith("joinchat", SimXml::success());
    server->joinChatRoom(alice, "lounge", {}, {}, false, false);
    ASSERT_TRUE(waitCall("joinchat"));
    // waitCall shows merely that the request arrived. The barrier comes before the counts, because
    // a zero taken too early would prove nothing about how the answer was handled.
    ASSERT_TRUE(barrier());
    EXPECT_EQ(delegate.count(ServerCallback::chatRoomEventReceived), 0);
    EXPECT_TRUE(errors().empty());
}

// A bookmarked room that rejoins by itself must not put up alerts; one the user joins does.
TEST_F(CallsTest, AutoJoinFailuresStaySilent)
{
    signOnAll();
    // Two refusals are scripted, for rooms a and b. Room a is an automatic join and stays quiet;
    // room b was asked for by the user and is the first error below.
    sim.answerWith("joinchat", SimXml::failure("not.authorized"), 2);
    server->joinChatRoom(alice, "a", {}, {}, true, false);
    server->joinChatRoom(alice, "b", {}, {}, false, false);
    // The next two joins get no answer and run into the timeout. Both set the bookmark flag, so d
    // being reported while c is not shows that the auto-join flag alone decides on silence.
    sim.dropAnswer("joinchat", 2);
    server->joinChatRoom(alice, "c", {}, {}, true, true);
    server->joinChatRoom(alice, "d", {}, {}, false, true);
    ASSERT_TRUE(delegate.waitFor(ServerCallback::exceptionOccurred, 2));
    // The two expected errors may already be in while a wrong third one is still on its way. The
    // barrier gives it time to appear before the size is checked.
    ASSERT_TRUE(barrier());
    const auto reported = errors();
    ASSERT_EQ(reported.size(), 2u);
    EXPECT_EQ(reported[0]->message(), QStringLiteral("not.authorized"));
    EXPECT_EQ(reported[1]->type(), QStringLiteral("TimeOutException"));
    EXPECT_EQ(delegate.count(ServerCallback::chatRoomEventReceived), 0);
}

TEST_F(CallsTest, StartChatTellsItsProgressTargetWhetherTheRoomStarted)
{
    signOnAll();
    server->startChatRoom(alice, "party", {}, {}, invitees(alice, {"bob"}), progress.lifetime,
                          progress.callback());
    // The first outcome must be in before the failure is scripted, or the refusal could be used up
    // by the first request.
    ASSERT_TRUE(ptest::waitUntil([&] { return progress.outcomes.size() == 1; }));
    sim.answerWith("startchat", SimXml::failure("room exists"));
    server->startChatRoom(alice, "party", {}, {}, {}, progress.lifetime, progress.callback());
    ASSERT_TRUE(ptest::waitUntil([&] { return progress.outcomes.size() == 2; }));
    // A refused start is told twice: to the progress target as false, and to the delegate as an
    // error carrying the server's text. Compare StartThreadProgressFollowsTheAnswer, where the
    // delegate hears nothing.
    EXPECT_EQ(progress.outcomes, (std::vector<bool>{true, false}));
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_EQ(errors().front()->message(), QStringLiteral("room exists"));
}

// Calls on rooms and threads throw straight to the caller when the account has no session, before
// anything is sent. Carol is the account that signOnAll leaves signed off.
TEST_F(CallsTest, RoomCallsRaiseForAnAccountNotSignedOn)
{
    signOnAll();
    // The string in each pair is also the command name the simulator counts under, so it has to
    // match what the call would have sent.
    const std::vector<std::pair<const char*, std::function<void()>>> calls = {
        {"joinchat", [&] { server->joinChatRoom(carol, "lounge", {}, {}, false, false); }},
        {"startchat", [&] { server->startChatRoom(carol, "lounge", {}, {}, {}); }},
        {"invitechat", [&] { server->inviteToChatRoom(carol, "lounge", {}, invitees(carol, {"bob"})); }},
        {"leavechat", [&] { server->leaveChatRoom(carol, "lounge"); }},
        {"startthread", [&] { server->startThread(carol, {}, {}, {}); }},
        {"GetThreadUsers", [&] {
             // Members are loaded for a HoxaAccount, so this entry makes one that no sign-on has
             // covered instead of using carol.
             auto other = std::dynamic_pointer_cast<HoxaAccount>(
                 own(user().hoxaAccountFromUsername("other@pellune.example", 7, 8)));
             server->loadThreadMembers("t-1", other,
                                       std::make_shared<QList<std::shared_ptr<BuddyAccount>>>());
         }}};
    for (const auto& [name, call] : calls) {
        // EXPECT_THROW would check the type alone. The explicit try block also reads the reason,
        // and ADD_FAILURE marks a call that returned normally without ending the loop.
        try {
            call();
            ADD_FAILURE() << name << " did not raise";
        } catch (const NetworkException& e) {
            EXPECT_EQ(e.reason(), QStringLiteral("not.logged.in")) << name;
        }
        EXPECT_EQ(sim.callCount(name), 0) << name;
    }
    // Without invitees there is nothing to do, and nothing to complain about.
    EXPECT_NO_THROW(server->inviteToChatRoom(carol, "lounge", {}, {}));
    // The exceptions above went to the caller, so after the barrier the delegate must not have
    // been given the same failures again.
    ASSERT_TRUE(barrier());
    EXPECT_TRUE(errors().empty());
}

// ---- invitations ------------------------------------------------------------------------------------

TEST_F(CallsTest, AcceptedInvitationJoinsItsRoom)
{
    signOnAll();
    // Events left from signing on are dropped so that front() below is the invitation sent next.
    delegate.received.clear();
    const QString token = sim.inviteToRoom(kAlice, "bob", "lounge", "Join us");
    ASSERT_TRUE(delegate.waitFor(ServerCallback::chatRoomInviteReceived));
    const auto invite =
        delegate.all(ServerCallback::chatRoomInviteReceived).front().as<std::shared_ptr<ChatRoomInvite>>();
    EXPECT_EQ(invite->token(), token);
    // Accepted the way the invitation screen does it.
    invite->accept();
    // This must be read before the event loop runs again: accept() leaves the state at requested,
    // and the answer processed in the wait below moves it to accepted.
    EXPECT_EQ(invite->invitationState(), ChatRoomInvite::StateAcceptRequested);
    ASSERT_TRUE(ptest::waitUntil([&] { return invite->invitationState() == ChatRoomInvite::StateAccepted; }));
    // The room event may arrive after the state has changed, so the events are not searched until
    // the barrier has passed.
    ASSERT_TRUE(barrier());
    bool joined = false;
    // Other events about rooms may have been recorded as well, so the joined one is searched for
    // instead of being assumed to come first.
    for (const Received& r : delegate.all(ServerCallback::chatRoomEventReceived)) {
        const auto event = r.as<std::shared_ptr<ChatRoomEvent>>();
        if (event && event->type() == ChatRoomEvent::TypeJoined) {
            joined = true;
            EXPECT_EQ(event->roomName(), QStringLiteral("lounge"));
            EXPECT_EQ(event->userAccount(), alice);
        }
    }
    EXPECT_TRUE(joined);
    EXPECT_TRUE(errors().empty());
}

TEST_F(CallsTest, FailedAcceptanceMarksTheInvitationFailed)
{
    signOnAll();
    // Refused by the server, and never answered.
    auto refused = invitation(alice, "no-such-invite");
    server->acceptChatRoomInvite(refused);
    // Waiting for the refusal before starting the second acceptance fixes the order of the errors,
    // which the indexes 0 and 1 below depend on.
    ASSERT_TRUE(delegate.waitFor(ServerCallback::exceptionOccurred));
    sim.dropAnswer("acceptchat");
    // This token is genuine, so the dropped answer is what makes the acceptance fail.
    auto unanswered = invitation(alice, sim.inviteToRoom(kAlice, "bob", "lounge"));
    server->acceptChatRoomInvite(unanswered);
    // The count covers everything recorded so far: the refusal is the first error and the timeout
    // the second.
    ASSERT_TRUE(delegate.waitFor(ServerCallback::exceptionOccurred, 2));
    EXPECT_EQ(refused->invitationState(), ChatRoomInvite::StateAcceptFailed);
    EXPECT_EQ(unanswered->invitationState(), ChatRoomInvite::StateAcceptFailed);
    EXPECT_EQ(errors()[0]->message(), QStringLiteral("invitation not found"));
    EXPECT_EQ(errors()[1]->type(), QStringLiteral("TimeOutException"));
}

// Unlike the room calls, accepting and denying do not throw for a signed-off account; the failure
// goes to the delegate instead.
TEST_F(CallsTest, InvitationOfASignedOffAccountIsReportedNotRaised)
{
    signOnAll();
    auto accept = invitation(carol, "invite-1");
    auto deny = invitation(carol, "invite-2");
    EXPECT_NO_THROW(server->acceptChatRoomInvite(accept));
    EXPECT_NO_THROW(server->denyChatRoomInvite(deny));
    ASSERT_TRUE(delegate.waitFor(ServerCallback::exceptionOccurred, 2));
    // Nothing was sent, so the invitation stays new. It is not marked failed, as it would be after
    // a refusal or a timeout.
    EXPECT_EQ(accept->invitationState(), ChatRoomInvite::StateNew);
    for (const auto& error : errors())
        EXPECT_EQ(error->message(), QStringLiteral("not.logged.in"));
    EXPECT_EQ(sim.callCount("acceptchat") + sim.callCount("denychat"), 0);
}

// ---- threads --------------------------------------------------------------------------------------

TEST_F(CallsTest, ThreadMembersLeaveOutTheUserAndRepeats)
{
    signOnAll();
    // One list is used for all three loads, because loadThreadMembers adds to the caller's list
    // and does not replace it.
    auto members = std::make_shared<QList<std::shared_ptr<BuddyAccount>>>();
    server->loadThreadMembers("t-1", me, members, progress.lifetime, progress.callback());
    ASSERT_TRUE(ptest::waitUntil([&] { return progress.outcomes.size() == 1; }));
    QStringList names;
    for (const auto& m : *members)
        names << m->username();
    EXPECT_EQ(names, (QStringList{"ann@pellune.example", "ben@pellune.example"}));

    sim.answerWith("GetThreadUsers",
                   SimXml::body(SimXml::threadMembers({"Me@Pellune.example", "cy@pellune.example",
                                                       "ann@pellune.example", "cy@pellune.example"})));
    server->loadThreadMembers("t-1", me, members, progress.lifetime, progress.callback());
    ASSERT_TRUE(ptest::waitUntil([&] { return progress.outcomes.size() == 2; }));
    names.clear();
    for (const auto& m : *members)
        names << m->username();
    EXPECT_EQ(names, (QStringList{"ann@pellune.example", "ben@pellune.example", "cy@pellune.example"}));
    // The added contact belongs to the account the members were loaded for.
    EXPECT_EQ(members->at(2)->userAccount(), me);

    // A refused load reports false and an error, and leaves the three members already in the list
    // untouched.
    sim.answerWith("GetThreadUsers", SimXml::failure("no such thread"));
    server->loadThreadMembers("t-2", me, members, progress.lifetime, progress.callback());
    ASSERT_TRUE(ptest::waitUntil([&] { return progress.outcomes.size() == 3; }));
    EXPECT_EQ(progress.outcomes, (std::vector<bool>{true, true, false}));
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_EQ(errors().front()->message(), QStringLiteral("no such thread"));
    EXPECT_EQ(members->size(), 3);
}

TEST_F(CallsTest, StartThreadProgressFollowsTheAnswer)
{
    signOnAll();
    server->startThread(me, "Trip", {}, {}, progress.lifetime, progress.callback());
    ASSERT_TRUE(ptest::waitUntil([&] { return progress.outcomes.size() == 1; }));
    // Scripted after the first outcome is in, so that the refusal meets the second request.
    sim.answerWith("startthread", SimXml::failure("busy"));
    server->startThread(me, "Trip", {}, {}, progress.lifetime, progress.callback());
    ASSERT_TRUE(ptest::waitUntil([&] { return progress.outcomes.size() == 2; }));
    EXPECT_EQ(progress.outcomes, (std::vector<bool>{true, false}));
    // An error reaching the delegate late would be missed without the barrier. Here false is the
    // one sign the caller gets of the refusal.
    ASSERT_TRUE(barrier());
    EXPECT_TRUE(errors().empty()) << "an error answer is only logged";
}

// ---- the thread service's accounts -------------------------------------------------------------------

TEST_F(CallsTest, RegisteredAccountIsFiledAndSignsOn)
{
    // No session yet: the registration goes over HTTP.
    server->registerThreads("New@Pellune.example", "New", "pw", progress.lifetime, progress.callback());
    ASSERT_TRUE(ptest::waitUntil([&] { return progress.outcomes.size() == 1; }));
    EXPECT_EQ(progress.outcomes.front(), true);
    EXPECT_EQ(sim.lastCall("CreateUser")->transport, SimCall::Transport::Http);
    auto account = std::dynamic_pointer_cast<HoxaAccount>(
        user().existingUserAccountFromKey(QStringLiteral("hoxa:new@pellune.example")));
    ASSERT_NE(account, nullptr);
    // Both ids come from the simulator's answer to the registration.
    EXPECT_EQ(account->hoxaUserId(), 5000);
    EXPECT_EQ(account->credentialId(), 5001);
    // A fresh account is still unverified, and yet it is signed on below without waiting for
    // verification.
    EXPECT_FALSE(account->isVerified());
    ASSERT_TRUE(delegate.waitFor(ServerCallback::accountConnected));
    // The account announced as connected is the very object filed under the key, not a second one
    // with the same name.
    EXPECT_EQ(delegate.all(ServerCallback::accountConnected).front().as<std::shared_ptr<UserAccount>>(),
              account);
    EXPECT_TRUE(server->isLoggedInForAccount(account));
}

// An answer without ids registered no one: it is a failure, and nothing is filed or signed on.
TEST_F(CallsTest, RegistrationAnsweredWithoutIdsFails)
{
    signOn({alice});
    // One missing id is enough to fail: the pairs (0, 7) and (7, 0) each leave one of the two at
    // zero.
    for (const auto& [userId, credId] : {std::pair{0, 7}, std::pair{7, 0}}) {
        sim.answerWith("CreateUser", SimXml::body(SimXml::userCreation(userId, credId, true)));
        server->registerThreads("zero@pellune.example", {}, "pw", progress.lifetime, progress.callback());
    }
    ASSERT_TRUE(ptest::waitUntil([&] { return progress.outcomes.size() == 2; }));
    EXPECT_EQ(progress.outcomes, (std::vector<bool>{false, false}));
    // A sign-on started by mistake would need time to arrive, so the barrier precedes the checks
    // for its absence. The one sign-on counted below is alice's.
    ASSERT_TRUE(barrier());
    EXPECT_EQ(errors().size(), 2u);
    EXPECT_EQ(user().existingUserAccountFromKey(QStringLiteral("hoxa:zero@pellune.example")), nullptr);
    EXPECT_EQ(sim.callCount("signon"), 1);
}

TEST_F(CallsTest, VerificationMarksTheAccountAndSignsItOn)
{
    // Only alice is signed on here, so a session for the other account at the end can come from
    // the verification alone.
    signOn({alice});
    // Cleared first, since otherwise a successful verification would change nothing that the test
    // could see.
    me->setVerified(false);
    server->verifyThreadsAccount(me, "0000", progress.lifetime, progress.callback());
    ASSERT_TRUE(ptest::waitUntil([&] { return progress.outcomes.size() == 1; }));
    EXPECT_FALSE(me->isVerified());
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_EQ(errors().front()->message(), QStringLiteral("invalid verification code"));

    server->verifyThreadsAccount(me, "4321", progress.lifetime, progress.callback());
    ASSERT_TRUE(ptest::waitUntil([&] { return progress.outcomes.size() == 2; }));
    EXPECT_EQ(progress.outcomes, (std::vector<bool>{false, true}));
    EXPECT_TRUE(me->isVerified());
    ASSERT_TRUE(ptest::waitUntil([&] { return server->isLoggedInForAccount(me); }));
}

// Verification waits half as long as the other calls: an answer that comes after three quarters
// of the usual wait still registers, but is too late for a verification.
TEST_F(CallsTest, VerificationGivesUpBeforeRegistration)
{
    // With a usual wait of 8 seconds a verification gives up after 4. The answers below come after
    // 6, which is past the one limit and inside the other.
    InvocationBasedPacketHandler::setDefaultTimeout(8.0);
    signOn({alice});
    sim.delayAnswer("CreateUser", 6000);
    sim.delayAnswer("VerifyCredentials", 6000);
    // Outcomes are kept by command because the calls finish in the opposite order to the one they
    // are sent in. The callbacks hold this map by reference, so the test waits for both of them.
    QMap<QString, bool> outcomes;
    server->registerThreads("slow@pellune.example", {}, "pw", lifetime,
                            [&](bool ok) { outcomes.insert("CreateUser", ok); });
    server->verifyThreadsAccount(me, "4321", lifetime,
                                 [&](bool ok) { outcomes.insert("VerifyCredentials", ok); });
    ASSERT_TRUE(ptest::waitUntil([&] { return outcomes.size() == 2; }));
    EXPECT_EQ(outcomes, (QMap<QString, bool>{{"VerifyCredentials", false}, {"CreateUser", true}}));
    // The late verification accounts for the single error; the slow registration raises none.
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_EQ(errors().front()->type(), QStringLiteral("TimeOutException"));
}

// ---- secrets --------------------------------------------------------------------------------------

TEST_F(CallsTest, PasswordsInCallsNeverReachTheLog)
{
    // The most detailed level is used so that whatever the calls write at any level is in the text
    // searched below.
    Log::setLevel(Log::Trace);
    signOn({alice});
    // The first join is refused and the second gets the ordinary answer, so what is logged on
    // failure and on success are both covered.
    sim.answerWith("joinchat", SimXml::failure("bad"));
    server->joinChatRoom(alice, "vault", {}, "room-door-pw", false, false);
    server->registerThreads("pw@pellune.example", {}, "account-pw-77");
    server->joinChatRoom(alice, "vault", {}, "room-door-pw", false, false);
    ASSERT_TRUE(waitCall("joinchat", 2));
    ASSERT_TRUE(waitCall("CreateUser"));
    ASSERT_TRUE(barrier());
    // Shows that the password really was sent; without this, its absence from the log could simply
    // mean that it was never used.
    EXPECT_EQ(sim.lastCall("CreateUser")->param("password"), QStringLiteral("account-pw-77"));
    const QString log = Log::logContent();
    EXPECT_TRUE(log.contains(QStringLiteral("joinchat"))) << "the calls were logged";
    EXPECT_FALSE(log.contains(QStringLiteral("room-door-pw")));
    EXPECT_FALSE(log.contains(QStringLiteral("account-pw-77")));
}
