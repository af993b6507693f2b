/*
 * Follows sessions of the simulator from sign-on to their end, as a client sees them. The tests
 * mostly sign on through the fixture, attach a raw::Client for the roster, and then issue listens
 * that acknowledge the last stanza id they received. A listen is answered at once when stanzas are
 * queued and otherwise waits, so many tests first wait for hasPendingListen before they act. Since
 * the simulator lives in the same process, its state can be changed and inspected directly between
 * the steps. Faults, lost sockets, expiry, thread service registration and plain HTTP use are
 * covered too.
 */
#include "SimFixture.h"

namespace {

using SessionTest = SimFixture;

TEST_F(SessionTest, SignOnOverHttpThenFirstListenDeliversRoster)
{
    QString xml;
    // One good and one bad password in the same call: the call as a whole succeeds, and each
    // account reports its own outcome.
    const QString token = signOn({{"alice", "secret"}, {"dave", "wrong"}}, &xml);
    ASSERT_FALSE(token.isEmpty());
    EXPECT_TRUE(xml.startsWith("<body callResult=\"success\"><sessionToken directUrl=\"" +
                               sim.bootstrapUrl() + "\" socketUrl=\"" + sim.socketUrl() +
                               "\" startingStanzaId=\"0\""));
    EXPECT_TRUE(xml.contains("<account error=\"false\">aim:alice</account>"));
    EXPECT_TRUE(
        xml.contains("<account error=\"true\" msg=\"Invalid username or password\">aim:dave</account>"));
    EXPECT_EQ(sim.signedOnAccounts(token), QStringList{"aim:alice"});
    // Sign-on travels over HTTP; the session's socket is opened only afterwards, by attach.
    EXPECT_EQ(sim.lastCall("signon")->transport, SimCall::Transport::Http);

    raw::Client client;
    const raw::Answer roster = attach(client, token);
    EXPECT_EQ(roster.code, 200);
    EXPECT_TRUE(roster.headers.contains("cl")) << "the session asked for zip";
    EXPECT_TRUE(roster.xml.contains("<s a=\"aim:alice\" m=\"available\"></s>"));
    // Bob's name is escaped in the attribute, and the icon hash is computed here from the same
    // badge picture, so a change to either the drawing or the hashing shows up.
    EXPECT_TRUE(roster.xml.contains(
        "<c a=\"aim:alice\" u=\"bob\" n=\"Bob &amp; Co\" o=\"true\" sp=\"both\" x_buddyIconHash=\"" +
        RelaySim::iconHash(SimPng::badge(0x336699)) +
        "\"><p r=\"mobile\" m=\"away\" s=\"At lunch\" p=\"0\"></p><g>Friends</g></c>"))
        << roster.xml.toStdString();
    EXPECT_TRUE(roster.xml.contains("<c a=\"aim:alice\" u=\"carol\" o=\"false\" sp=\"both\"></c>"));
    // Numbering starts after the startingStanzaId of 0, so a roster of four stanzas ends at 4.
    EXPECT_EQ(lastStanza(roster), 4);
}

TEST_F(SessionTest, ParkedListenGetsInjectedCallbackAndStanzasWaitForAcknowledgement)
{
    const QString token = signOn({{"alice", "secret"}});
    raw::Client client;
    // The id of the last roster stanza. Passing it to the next listen acknowledges the roster,
    // which lets that listen wait instead of getting the roster again.
    const int acked = lastStanza(attach(client, token));
    const int parked = listen(client, token, acked);
    // Without this wait the stanza could be queued before the listen arrives, and the test would
    // no longer cover a listen that is already parked.
    ASSERT_TRUE(ptest::waitUntil([&] { return sim.hasPendingListen(token); }));
    EXPECT_TRUE(client.answers.isEmpty());

    const QString message =
        SimXml::message({.account = "aim:alice", .from = "bob/home", .text = "hi <there>", .ts = 1});
    const int id = sim.injectCallback(token, message);
    // Ids are consecutive within a session: after a roster ending at 4, the injected stanza is 5.
    EXPECT_EQ(id, acked + 1);
    const auto batch = client.wait(parked);
    ASSERT_TRUE(batch.has_value());
    EXPECT_EQ(batch->xml, SimXml::batch({message}));
    EXPECT_EQ(lastStanza(*batch), id);

    // Not acknowledged: the next listen gets it again at once; acknowledged, it is gone.
    const auto again = client.wait(listen(client, token, acked));
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->xml, batch->xml);
    listen(client, token, id);
    // That the listen is parked shows that its acknowledgement has been handled, so the queue can
    // be inspected now.
    ASSERT_TRUE(ptest::waitUntil([&] { return sim.hasPendingListen(token); }));
    EXPECT_EQ(sim.queuedStanzas(token), 0);
}

TEST_F(SessionTest, ABacklogOfManyStanzasIsOneAnswerHoldingEachInOrder)
{
    const QString token = signOn({{"alice", "secret"}});
    raw::Client client;
    const int acked = lastStanza(attach(client, token));
    const int parked = listen(client, token, acked);
    ASSERT_TRUE(ptest::waitUntil([&] { return sim.hasPendingListen(token); }));

    QStringList messages;
    int last = 0;
    // The loop does not return to the event loop, yet the parked listen is expected to bring all
    // 20000 stanzas. Injecting must therefore not answer the listen on the spot with the first
    // one.
    for (int n = 0; n < 20000; ++n) {
        // The letter and the number make each text different, so a lost or swapped stanza is
        // noticed. For n = 27 the text is 200 times "b" followed by "27".
        messages << SimXml::message({.account = "aim:alice",
                                     .from = "bob",
                                     .text = QString(200, QChar(u'a' + n % 26)) + QString::number(n),
                                     .ts = n});
        last = sim.injectCallback(token, messages.back());
    }
    // The texts alone come to more than 4 million characters, which have to be enciphered, sent
    // and inflated, hence the longer limit.
    const auto batch = client.wait(parked, 30000);
    ASSERT_TRUE(batch.has_value());
    EXPECT_TRUE(batch->headers.contains("cl"));
    // "cl" gives the size before compression, counted in UTF-8 bytes, not the size of the body on
    // the wire.
    EXPECT_EQ(batch->headers.value("cl").toLongLong(), SimXml::batch(messages).toUtf8().size());
    EXPECT_EQ(batch->xml, SimXml::batch(messages));
    EXPECT_EQ(lastStanza(*batch), last);
    // Sending does not empty the queue; the stanzas leave it when a later listen acknowledges
    // them.
    EXPECT_EQ(sim.queuedStanzas(token), 20000);
}

TEST_F(SessionTest, BodyFaultsSpoilTheBodyOfAWholeAnswerWithItsHeaders)
{
    const QString token = signOn({{"alice", "secret"}});
    raw::Client client;
    int acked = lastStanza(attach(client, token));
    QStringList messages;
    // Repeated text makes the answer compress well and long enough that half of its stream still
    // inflates to something.
    for (int n = 0; n < 500; ++n)
        messages << SimXml::message(
            {.account = "aim:alice", .from = "bob", .text = QStringLiteral("m%1 ").arg(n).repeated(20)});
    const QString whole = SimXml::batch(messages);
    // No listen is waiting here, so the stanzas pile up. As acked is never advanced, each listen
    // below asks for the same 500 again.
    int last = 0;
    for (const QString& m : std::as_const(messages))
        last = sim.injectCallback(token, m);

    for (const SimFault::Action action :
         {SimFault::Action::GarbageBody, SimFault::Action::WrongKey, SimFault::Action::CutBody}) {
        SCOPED_TRACE(int(action));
        // The fault is armed before the listen it applies to, and one listen uses it up; otherwise
        // the plain listen at the end would be spoiled as well.
        sim.fault({.call = QStringLiteral("listen"), .action = action});
        const auto spoiled = client.wait(listen(client, token, acked));
        ASSERT_TRUE(spoiled.has_value());
        EXPECT_EQ(spoiled->code, 200);
        // The headers still name the last stanza, so a client must not acknowledge from them
        // before it has read the body.
        EXPECT_EQ(lastStanza(*spoiled), last);
        // The length alone does not give the damage away; it shows only after deciphering.
        EXPECT_EQ(spoiled->body.size() % 16, 0) << "whole cipher blocks";
        // For the cut body the helper gives its inflate marker, because uncompress() accepts
        // nothing but a complete stream.
        EXPECT_NE(spoiled->xml, whole);
        if (action == SimFault::Action::WrongKey) {
            // Deciphered with the other key, the body yields the whole answer, which proves that
            // the key is the only thing that differs.
            const QByteArray packed = raw::twofishCbc(spoiled->body, false, "wrong-key-16byte");
            // The character count can serve as the byte count because the whole text is ASCII.
            uLongf size = static_cast<uLongf>(whole.size());
            QByteArray out(whole.size(), '\0');
            ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &size,
                                 reinterpret_cast<const Bytef*>(packed.constData()),
                                 static_cast<uLong>(packed.size())),
                      Z_OK);
            EXPECT_EQ(QString::fromUtf8(out.left(static_cast<qsizetype>(size))), whole);
        }
        if (action == SimFault::Action::CutBody) {
            // The first half of the compressed stream: it inflates to the start of the answer.
            const QByteArray packed = raw::decipher(spoiled->body);
            z_stream zs{};
            ASSERT_EQ(inflateInit(&zs), Z_OK);
            QByteArray out(whole.size(), '\0');
            zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.constData()));
            zs.avail_in = static_cast<uInt>(packed.size());
            zs.next_out = reinterpret_cast<Bytef*>(out.data());
            zs.avail_out = static_cast<uInt>(out.size());
            // uncompress() would reject a partial stream, so inflate is called directly.
            // Z_SYNC_FLUSH asks for as much output as the input allows, and any result but
            // Z_STREAM_END means that the end of the stream was not reached.
            EXPECT_NE(inflate(&zs, Z_SYNC_FLUSH), Z_STREAM_END);
            // total_out is the number of bytes really produced; what follows them in the buffer is
            // only the initial zeros.
            out.truncate(static_cast<qsizetype>(zs.total_out));
            inflateEnd(&zs);
            EXPECT_GT(out.size(), 0);
            EXPECT_LT(out.size(), whole.toUtf8().size());
            EXPECT_TRUE(whole.toUtf8().startsWith(out));
        }
    }
    // Faults taken, the answer is whole again; the stanzas were kept.
    const auto fine = client.wait(listen(client, token, acked));
    ASSERT_TRUE(fine.has_value());
    EXPECT_EQ(fine->xml, whole);
}

TEST_F(SessionTest, NewerListenSupersedesTheOlder)
{
    const QString token = signOn({{"alice", "secret"}});
    raw::Client client;
    const int acked = lastStanza(attach(client, token));
    const int older = listen(client, token, acked);
    // The older listen must be parked before the newer one is sent, or there would be nothing to
    // supersede.
    ASSERT_TRUE(ptest::waitUntil([&] { return sim.hasPendingListen(token); }));
    const int newer = listen(client, token, acked);
    const auto superseded = client.wait(older);
    ASSERT_TRUE(superseded.has_value());
    EXPECT_EQ(superseded->xml, "<body callResult=\"success\"></body>");
    // The empty answer names no stanza id, so it gives the client nothing to acknowledge.
    EXPECT_FALSE(superseded->headers.contains("Murrovan-Last-StanzaId"));
    // The stanza has to reach the newer listen; the older one was already answered.
    sim.injectCallback(token, SimXml::info("timeout", "3600"));
    const auto answered = client.wait(newer);
    ASSERT_TRUE(answered.has_value());
    EXPECT_TRUE(answered->xml.contains("<i n=\"timeout\">3600</i>"));
}

TEST_F(SessionTest, IdleListenIsAnsweredEmptyAtHeartbeat)
{
    // Set before the listen is issued, and short enough that the empty answer comes well within
    // the 5 seconds that wait() allows.
    sim.setHeartbeatInterval(50);
    const QString token = signOn({{"alice", "secret"}});
    raw::Client client;
    const int acked = lastStanza(attach(client, token));
    const auto beat = client.wait(listen(client, token, acked));
    ASSERT_TRUE(beat.has_value());
    EXPECT_EQ(beat->xml, "<body callResult=\"success\"></body>");
}

TEST_F(SessionTest, ResentMessageIsConfirmedButDeliveredOnce)
{
    const QString token = signOn({{"alice", "secret"}});
    raw::Client client;
    const int acked = lastStanza(attach(client, token));
    // The first sendmessage is carried out but its answer is withheld, which to the client looks
    // like an answer lost on the way.
    sim.dropAnswer(QStringLiteral("sendmessage"));
    const QList<QPair<QString, QString>> message = {{"token", token},
                                                    {"account", "aim:alice"},
                                                    {"to", "bob/mobile"},
                                                    {"body", "a+b&=c"},
                                                    {"msgid", "42"}};
    const int lost = client.call(QStringLiteral("sendmessage"), message);
    // The same msgid marks this as a repeat of the first message; the request id is a new one.
    const int resent = client.call(QStringLiteral("sendmessage"), message);
    const auto confirmed = client.wait(resent);
    ASSERT_TRUE(confirmed.has_value());
    EXPECT_EQ(confirmed->xml, "<body callResult=\"success\"></body>");
    // The answer to the later call is already here, so no further waiting is needed to see that
    // the earlier one is missing.
    EXPECT_FALSE(client.wait(lost, 0).has_value());
    ASSERT_EQ(sim.deliveredMessages().size(), 1);
    // The part after the slash in "bob/mobile" is taken off before delivery.
    EXPECT_EQ(sim.deliveredMessages().first().to, "bob");
    // '+', '&' and '=' come through unchanged, which shows that the body is percent-decoded and
    // not split at those characters.
    EXPECT_EQ(sim.deliveredMessages().first().body, "a+b&=c");

    // The echoing peer answers once.
    const auto echo = client.wait(listen(client, token, acked));
    ASSERT_TRUE(echo.has_value());
    EXPECT_EQ(echo->xml.count("<m a=\"aim:alice\" f=\"bob\""), 1);
    EXPECT_TRUE(echo->xml.contains(">a+b&amp;=c</m>"));
}

TEST_F(SessionTest, UnknownOrExpiredTokenGets401)
{
    const QString token = signOn({{"alice", "secret"}});
    {
        // The inner block ends this client's life and with it the socket. With the client still
        // connected the session is there despite the short expiry; once the socket is gone it runs
        // out.
        raw::Client client;
        attach(client, token);
        sim.setSessionExpiry(30);
        EXPECT_TRUE(sim.hasSession(token));
    }
    ASSERT_TRUE(ptest::waitUntil([&] { return !sim.hasSession(token); }));
    // The account is released together with the session, so no token is found for it any more.
    EXPECT_EQ(sim.sessionOfAccount("aim:alice"), QString());
    raw::Client late;
    ASSERT_TRUE(late.open(sim.port()));
    const auto rejected = late.wait(listen(late, token, 0, true));
    ASSERT_TRUE(rejected.has_value());
    EXPECT_EQ(rejected->code, 401);
}

TEST_F(SessionTest, SessionSurvivesSocketLossWithinItsTimeout)
{
    const QString token = signOn({{"alice", "secret"}});
    raw::Client first;
    const int acked = lastStanza(attach(first, token));
    sim.closeSocket(token);
    ASSERT_TRUE(first.waitClosed());
    // Injected while the session has no socket, so it has to be queued and kept for the reconnect.
    const int pending = sim.injectCallback(token, SimXml::info("n", "v"));
    raw::Client second;
    ASSERT_TRUE(second.open(sim.port()));
    // The last argument is true in these tests wherever a listen is the first one on a new
    // connection. Listening from acked brings just what was missed.
    const auto resumed = second.wait(listen(second, token, acked, true));
    ASSERT_TRUE(resumed.has_value());
    EXPECT_EQ(lastStanza(*resumed), pending);
}

TEST_F(SessionTest, ForgottenSessionAnswersItsWaitingListen401)
{
    const QString token = signOn({{"alice", "secret"}});
    raw::Client client;
    const int acked = lastStanza(attach(client, token));
    const int parked = listen(client, token, acked);
    ASSERT_TRUE(ptest::waitUntil([&] { return sim.hasPendingListen(token); }));
    sim.expireSession(token);
    // The waiting listen must be answered rather than left hanging, and the answer still arrives
    // over the open socket.
    const auto rejected = client.wait(parked);
    ASSERT_TRUE(rejected.has_value());
    EXPECT_EQ(rejected->code, 401);
    EXPECT_FALSE(sim.hasSession(token));
    EXPECT_EQ(sim.sessionOfAccount("aim:alice"), QString());
}

TEST_F(SessionTest, RestartBreaksEveryConnectionAndForgetsEverySession)
{
    const QString first = signOn({{"alice", "secret"}});
    const QString second = signOn({{"dave", "pw"}});
    raw::Client a;
    raw::Client b;
    attach(a, first);
    attach(b, second);
    QStringList ended;
    // Connected before the restart, since the signals come while it runs.
    QObject::connect(&sim, &RelaySim::sessionEnded, &sim, [&](const QString& token) { ended << token; });

    sim.restart();
    EXPECT_TRUE(a.waitClosed());
    EXPECT_TRUE(b.waitClosed());
    EXPECT_TRUE(sim.sessionTokens().isEmpty());
    // The order in which sessions end is not part of the check, so both lists are sorted before
    // they are compared.
    ended.sort();
    QStringList both{first, second};
    both.sort();
    EXPECT_EQ(ended, both);
    EXPECT_TRUE(sim.account("aim:alice")->session.isEmpty());

    // The port takes new connections at once; the old tokens are unknown there.
    raw::Client late;
    ASSERT_TRUE(late.open(sim.port()));
    const auto rejected = late.wait(listen(late, first, 0, true));
    ASSERT_TRUE(rejected.has_value());
    EXPECT_EQ(rejected->code, 401);
    // The account was freed by the restart, so the same user can sign on again and gets a new
    // session.
    EXPECT_FALSE(signOn({{"alice", "secret"}}).isEmpty());
}

TEST_F(SessionTest, DetachIsKeptUntilTheNextListen)
{
    const QString token = signOn({{"alice", "secret"}});
    raw::Client client;
    const int acked = lastStanza(attach(client, token));
    const auto detached =
        client.wait(client.call(QStringLiteral("deattach"), {{"token", token}, {"pushtoken", ""}}));
    ASSERT_TRUE(detached.has_value());
    EXPECT_TRUE(detached->xml.contains("callResult=\"success\""));
    EXPECT_TRUE(sim.isDetached(token));
    EXPECT_EQ(sim.lastCall("deattach")->param("pushtoken"), QString(""));
    listen(client, token, acked);
    // Once the listen is parked the simulator has handled it, so the detached mark can be checked
    // without a race.
    ASSERT_TRUE(ptest::waitUntil([&] { return sim.hasPendingListen(token); }));
    EXPECT_FALSE(sim.isDetached(token));
}

// A call name and the code its answer should carry in place of the regular one.
struct CodeCase {
    const char* call;
    int code;
};

TEST_F(SessionTest, FaultCodesReplaceTheAnswer)
{
    const QString token = signOn({{"alice", "secret"}});
    raw::Client client;
    const int acked = lastStanza(attach(client, token));
    // Code 0 is included because a client may meet a value that is no HTTP status. The listens all
    // reuse the same acked id, as a faulted one delivers nothing to acknowledge.
    for (const CodeCase c : {CodeCase{"listen", 0}, {"listen", 401}, {"listen", 500}, {"setstatus", 500}}) {
        SCOPED_TRACE(c.call);
        sim.answerCode(QString::fromLatin1(c.call), c.code);
        const int reqid = QByteArray(c.call) == "listen" ? listen(client, token, acked)
                                                         : client.call(QString::fromLatin1(c.call),
                                                                       {{"token", token}, {"mode", "away"}});
        const auto answer = client.wait(reqid);
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(answer->code, c.code);
    }
    EXPECT_EQ(sim.account("aim:alice")->mode, "available") << "a faulted call is not carried out";
}

TEST_F(SessionTest, GivenAnswersReplaceTheCallAndInvitationsCanBeAccepted)
{
    const QString token = signOn({{"alice", "secret"}});
    raw::Client client;
    const int acked = lastStanza(attach(client, token));
    // The prepared body goes out under the usual code 200, unlike a fault code, so the client sees
    // a failure only in the XML.
    sim.answerWith(QStringLiteral("setstatus"),
                   SimXml::body(SimXml::setIcon(QStringLiteral("failure"), "h")));
    const auto given = client.wait(client.call("setstatus", {{"token", token}, {"mode", "away"}}));
    ASSERT_TRUE(given.has_value());
    EXPECT_EQ(given->code, 200);
    EXPECT_TRUE(given->xml.contains("<setIcon response=\"failure\""));
    EXPECT_EQ(sim.account("aim:alice")->mode, "available") << "the call is not carried out";

    // The returned token is what the invitation stanza carries and what acceptchat must send back
    // as chatToken.
    const QString invite = sim.inviteToRoom("aim:alice", "bob", "lounge", "come");
    const auto invited = client.wait(listen(client, token, acked));
    ASSERT_TRUE(invited.has_value());
    EXPECT_TRUE(invited->xml.contains(invite));
    const auto accepted = client.wait(client.call(
        "acceptchat", {{"token", token}, {"account", "aim:alice"}, {"from", "bob"}, {"chatToken", invite}}));
    ASSERT_TRUE(accepted.has_value());
    EXPECT_TRUE(accepted->xml.contains("callResult=\"success\""));
    // Exactly the same call again: the first acceptance used the invitation up, so its token is
    // now unknown.
    const auto again = client.wait(client.call(
        "acceptchat", {{"token", token}, {"account", "aim:alice"}, {"from", "bob"}, {"chatToken", invite}}));
    ASSERT_TRUE(again.has_value());
    EXPECT_TRUE(again->xml.contains("invitation not found")) << "an invitation is accepted once";
}

TEST_F(SessionTest, EndOfSessionSignsAccountsOff)
{
    const QString token = signOn({{"alice", "secret"}});
    raw::Client client;
    const int acked = lastStanza(attach(client, token));
    sim.endSession(token, QStringLiteral("maintenance"));
    const auto ended = client.wait(listen(client, token, acked));
    ASSERT_TRUE(ended.has_value());
    // The end marker is the last element of the batch, so stanzas placed before it can still be
    // read.
    EXPECT_TRUE(ended->xml.endsWith("<e>maintenance</e></body>"));
    EXPECT_TRUE(sim.signedOnAccounts(token).isEmpty());
}

TEST_F(SessionTest, AccountsInTwoSessionsSeeEachOtherAndTalk)
{
    const QString aliceToken = signOn({{"alice", "secret"}});
    raw::Client alice;
    const int aliceAcked = lastStanza(attach(alice, aliceToken));
    const QString daveToken = signOn({{"dave", "pw"}});
    raw::Client dave;
    const raw::Answer daveRoster = attach(dave, daveToken);
    // Alice was signed on first, so Dave's very first roster already lists her as online.
    EXPECT_TRUE(daveRoster.xml.contains(
        "<c a=\"aim:dave\" u=\"alice\" o=\"true\" sp=\"both\" bu=\"true\"><p r=\"pellune\" m=\"available\""));

    // Alice's roster was collected before Dave signed on; she learns of him through a new stanza,
    // which this listen from her old position brings.
    const auto presence = alice.wait(listen(alice, aliceToken, aliceAcked));
    ASSERT_TRUE(presence.has_value());
    EXPECT_TRUE(presence->xml.contains("<c a=\"aim:alice\" u=\"dave\" o=\"true\""));

    alice.call(QStringLiteral("sendmessage"), {{"token", aliceToken},
                                               {"account", "aim:alice"},
                                               {"to", "dave"},
                                               {"body", "hello dave"},
                                               {"msgid", "1"}});
    // It does not matter whether the message or this listen reaches the simulator first: the
    // stanza is either queued already or answers the parked listen.
    const auto received = dave.wait(listen(dave, daveToken, lastStanza(daveRoster)));
    ASSERT_TRUE(received.has_value());
    // In Dave's stanza "a" is his own account and "f" is the sender, so the two names swap places
    // compared with the call.
    EXPECT_TRUE(received->xml.contains("<m a=\"aim:dave\" f=\"alice\""));
    EXPECT_TRUE(received->xml.contains(">hello dave</m>"));
}

TEST_F(SessionTest, ThreadServiceRegistrationOverHttp)
{
    const auto created = raw::post(sim.port(), {{"call", "CreateUser"},
                                                {"handle", "Me@Example.com"},
                                                {"password", "pw"},
                                                {"credType", "iPhoneLite"},
                                                {"_reqid", "77"}});
    ASSERT_TRUE(created.has_value());
    EXPECT_FALSE(created->headers.contains("cl")) << "no session asked for zip";
    const QString userId = raw::capture(created->xml, QStringLiteral("<userCreation userId=\"(\\d+)\""));
    // The pattern takes digits only and an absent id converts to 0, so this catches a missing id
    // as well as a zero one.
    EXPECT_NE(userId.toLongLong(), 0);
    EXPECT_TRUE(created->xml.contains("verified=\"false\"></userCreation></body>"));
    // The handle was registered with capitals and is looked up here in lower case. This wrong
    // number must not spoil the registration, because the right one is tried next.
    const auto wrong = raw::post(sim.port(), {{"call", "VerifyCredentials"},
                                              {"emailAddress", "me@example.com"},
                                              {"verificationNum", "0000"},
                                              {"credType", "Email"}});
    const auto right = raw::post(sim.port(), {{"call", "VerifyCredentials"},
                                              {"emailAddress", "me@example.com"},
                                              {"verificationNum", "1234"},
                                              {"credType", "Email"}});
    ASSERT_TRUE(wrong && right);
    EXPECT_TRUE(wrong->xml.startsWith("<body callResult=\"error\""));
    EXPECT_EQ(right->xml, "<body callResult=\"success\"></body>");
    // Created as unverified, the account becomes verified through the second attempt alone.
    EXPECT_TRUE(sim.account("hoxa:me@example.com")->def.verified);
}

} // namespace

namespace {

TEST_F(SessionTest, SocketFaultsReachTheClient)
{
    const QString token = signOn({{"alice", "secret"}});
    raw::Client client;
    const int acked = lastStanza(attach(client, token));

    // A delayed answer comes after the answer of a later call.
    sim.delayAnswer(QStringLiteral("ping"), 100);
    const int slow = client.call(QStringLiteral("ping"), {{"token", token}});
    const int fast = client.call(QStringLiteral("ping"), {{"token", token}});
    // Counting the stored answers keeps them in order of arrival; wait() picks by id and would
    // hide which came first.
    ASSERT_TRUE(ptest::waitUntil([&] { return client.answers.size() == 2; }));
    EXPECT_EQ(client.answers.at(0).reqid, fast);
    EXPECT_EQ(client.answers.at(1).reqid, slow);
    // Cleared so that the check after the truncated frame sees only answers that came later.
    client.answers.clear();

    listen(client, token, acked);
    ASSERT_TRUE(ptest::waitUntil([&] { return sim.hasPendingListen(token); }));
    sim.sendTruncatedFrame(token);
    // More than 8 bytes have arrived, yet readFrames finds the frame incomplete and leaves it in
    // the buffer, where the test can look at it.
    ASSERT_TRUE(ptest::waitUntil([&] { return client.buffer.size() > 8; }));
    EXPECT_TRUE(client.buffer.startsWith("ZW"));
    EXPECT_TRUE(client.answers.isEmpty());
    sim.sendGarbage(token, 16);
    // The unfinished frame still blocks parsing, so the garbage collects behind it in the same
    // buffer and can be found there.
    ASSERT_TRUE(ptest::waitUntil([&] { return client.buffer.contains('!'); }));

    sim.refuseConnections(true);
    QTcpSocket refused;
    refused.connectToHost(QStringLiteral("127.0.0.1"), sim.port());
    // connectToHost leaves the unconnected state at once, so being back in it means that the
    // attempt failed or the connection was closed.
    EXPECT_TRUE(ptest::waitUntil([&] { return refused.state() == QAbstractSocket::UnconnectedState; }));
    sim.refuseConnections(false);
    raw::Client again;
    ASSERT_TRUE(again.open(sim.port()));
    EXPECT_TRUE(again.wait(again.call(QStringLiteral("ping"), {})).has_value());
}

} // namespace

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {

// The client's HTTP stack, with keep-alive between two calls.
TEST_F(SessionTest, HttpCallsThroughQtNetwork)
{
    // One manager for both calls: it keeps the idle connection open, while a new manager would
    // open its own.
    QNetworkAccessManager manager;
    for (const char* call : {"ping", "signon"}) {
        SCOPED_TRACE(call);
        QNetworkRequest request(QUrl(sim.bootstrapUrl() + "/c2"));
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          "application/x-www-form-urlencoded; charset=UTF-8");
        QNetworkReply* reply = manager.post(request, raw::encipher(raw::query({{"call", call},
                                                                               {"accounts", "1"},
                                                                               {"service0", "aim"},
                                                                               {"user0", "alice"},
                                                                               {"password0", "secret"},
                                                                               {"zip", "true"}})));
        // The first reply must finish before the second post, or the manager would open a parallel
        // connection and the count at the end would be 2.
        ASSERT_TRUE(ptest::waitUntil([&] { return reply->isFinished(); }));
        EXPECT_EQ(reply->error(), QNetworkReply::NoError);
        EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        QMap<QByteArray, QByteArray> headers;
        // Names are lowered because decode() looks for "pl" and "cl" exactly, while HTTP header
        // names may come in any case.
        for (const auto& [name, value] : reply->rawHeaderPairs())
            headers.insert(name.toLower(), value);
        const QString xml = raw::decode(headers, reply->readAll());
        EXPECT_TRUE(xml.startsWith("<body callResult=\"success\">")) << xml.toStdString();
        // The reply is the caller's to delete, and deleteLater() leaves that to the event loop,
        // after pending signals of the reply are through.
        reply->deleteLater();
    }
    EXPECT_EQ(sim.signedOnAccounts(sim.lastSessionToken()), QStringList{"aim:alice"});
    EXPECT_EQ(sim.connectionsAccepted(), 1) << "the second call reused the connection";
}

} // namespace
