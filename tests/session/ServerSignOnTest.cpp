// Signing accounts on: over HTTP without a session, over the socket with one; the answer matched
// to the accounts; fail-over and the address kept from a failed session.
#include "ServerTestSupport.h"

#include "platform/net/UrlError.h"
#include "session/NetworkException.h"
#include "session/OutOfCoverageException.h"

#include <QHostAddress>
#include <QHostInfo>

using namespace stest;

namespace {

// Entries that describe the client and its session. They are expected in the sign-on that opens a
// session and must be missing from one sent within it.
const QStringList kSessionEntries = {QStringLiteral("zip"),          QStringLiteral("device"),
                                     QStringLiteral("deviceid"),     QStringLiteral("dontuseprofile"),
                                     QStringLiteral("xf"),           QStringLiteral("timeout"),
                                     QStringLiteral("filetransfer"), QStringLiteral("buddyicon")};

// Wraps ready-made XML, without escaping it, in an answer that succeeds as a whole. Whether a
// single account succeeded is told by its own entry inside, so a successful body can still carry
// rejections.
QByteArray signOnAnswer(const QString& inner)
{
    return (QStringLiteral("<body callResult=\"success\">") + inner + QStringLiteral("</body>")).toUtf8();
}

// One account's result inside the answer. The key may be spelled freely, which lets the tests name
// accounts in another case or ones that were not asked for.
QString entry(const QString& key, bool error = false)
{
    return SimXml::loginAccount(key, error,
                                error ? QStringLiteral("Invalid username or password") : QString());
}

} // namespace

// The first sign-on opens the session over HTTP and the second joins carol to that same session
// over its socket. The steps build on each other: the second half needs the token and socket that
// the first answer brought.
TEST_F(ServerTest, SignsOnSeveralAccountsOverHttpThenMoreOverTheSessionSocket)
{
    ProgressRecorder progress;
    ASSERT_TRUE(server->loginAccounts({alice, heidi}, progress.lifetime, progress.callback()));
    ASSERT_TRUE(delegate.waitFor(ServerCallback::accountConnected, 2));
    ASSERT_TRUE(ptest::waitUntil([&] { return progress.outcomes.size() == 1; }));
    EXPECT_TRUE(progress.outcomes.front());

    const auto connected = delegate.all(ServerCallback::accountConnected);
    EXPECT_EQ(connected[0].as<std::shared_ptr<UserAccount>>(), alice);
    EXPECT_EQ(connected[1].as<std::shared_ptr<UserAccount>>(), heidi);
    EXPECT_EQ(server->loggedInAccounts(), (Server::Accounts{alice, heidi}));

    // The call is copied, so it keeps describing the first sign-on after another has been
    // recorded.
    const SimCall first = *sim.lastCall(QStringLiteral("signon"));
    EXPECT_EQ(first.transport, SimCall::Transport::Http);
    // "accounts" gives the number of accounts, and the parameters of each one carry its index as a
    // suffix, counting from 0.
    EXPECT_EQ(first.param(QStringLiteral("accounts")), QStringLiteral("2"));
    EXPECT_EQ(first.param(QStringLiteral("service0")), QStringLiteral("aim"));
    EXPECT_EQ(first.param(QStringLiteral("user0")), QStringLiteral("alice"));
    EXPECT_EQ(first.param(QStringLiteral("password0")), QStringLiteral("secret"));
    EXPECT_EQ(first.param(QStringLiteral("service1")), QStringLiteral("yahoo"));
    EXPECT_EQ(first.param(QStringLiteral("mode0")), QStringLiteral("available")); // the last online mode
    for (const QString& name : kSessionEntries)
        EXPECT_TRUE(first.has(name)) << name.toStdString();
    EXPECT_EQ(first.param(QStringLiteral("zip")), QStringLiteral("true"));
    // There is no session yet, so there is no token to send.
    EXPECT_FALSE(first.has(QStringLiteral("token")));

    // The answer named the session: its socket opens and its first listen is answered.
    ASSERT_TRUE(delegate.waitFor(ServerCallback::callbackReceived));
    EXPECT_TRUE(server->hasSessionToken());
    // Both addresses are taken from the answer and kept for the session.
    EXPECT_EQ(server->sessionSocketUrl(), sim.socketUrl());
    EXPECT_EQ(server->sessionHttpUrl(), sim.bootstrapUrl());
    ASSERT_NE(server->socketConnection(), nullptr);
    EXPECT_TRUE(server->socketConnection()->isValid());
    EXPECT_EQ(server->socketConnection()->sessionToken(), sim.lastSessionToken());

    // An account already online and signed on is left out; the rest goes over the socket.
    alice->updateStatus(ModeAvailable, QString());
    // False means that nobody was left to sign on and no request went out, which the count of two
    // sign-ons at the end confirms.
    EXPECT_FALSE(server->loginAccounts({alice}));
    ASSERT_TRUE(server->loginAccounts({alice, carol}));
    ASSERT_TRUE(delegate.waitFor(ServerCallback::accountConnected, 3));
    EXPECT_EQ(delegate.all(ServerCallback::accountConnected)[2].as<std::shared_ptr<UserAccount>>(), carol);
    const SimCall second = *sim.lastCall(QStringLiteral("signon"));
    EXPECT_EQ(second.transport, SimCall::Transport::Socket);
    EXPECT_EQ(second.token, sim.lastSessionToken());
    // Numbering follows the accounts actually sent, not the list passed in: alice is skipped, so
    // carol is index 0 and the count is 1.
    EXPECT_EQ(second.param(QStringLiteral("accounts")), QStringLiteral("1"));
    EXPECT_EQ(second.param(QStringLiteral("user0")), QStringLiteral("carol"));
    EXPECT_FALSE(second.has(QStringLiteral("user1")));
    for (const QString& name : kSessionEntries)
        EXPECT_FALSE(second.has(name)) << name.toStdString();
    EXPECT_EQ(sim.callCount(QStringLiteral("signon")), 2);
    // Alice and heidi from the first call and carol from the second all belong to one session
    // token.
    EXPECT_EQ(sim.signedOnAccounts(sim.lastSessionToken()).size(), 3);
}

TEST_F(ServerTest, NothingToSignOnSendsNothingAndTellsNoOne)
{
    signOn({alice});
    // Being signed on is not enough to be left out; the account must also have an online status,
    // which is set here.
    alice->updateStatus(ModeAvailable, QString());
    ProgressRecorder progress;
    // Naming the same account twice makes no difference: both are dropped and nothing remains to
    // send.
    EXPECT_FALSE(server->loginAccounts({alice, alice}, progress.lifetime, progress.callback()));
    EXPECT_FALSE(server->loginAccounts({}, progress.lifetime, progress.callback()));
    // There is no event to wait for when nothing should happen, so the loop simply runs for a
    // while to let an unwanted one appear.
    ptest::spin(100ms);
    // The progress target is not called when loginAccounts returns false. A caller waiting for it
    // has to look at the return value.
    EXPECT_TRUE(progress.outcomes.empty());
    EXPECT_EQ(sim.callCount(QStringLiteral("signon")), 1);
}

TEST_F(ServerTest, RejectedAccountIsReportedAloneWithTheServersMessage)
{
    // One bad password must not take the other account down: heidi is connected by the same answer
    // that rejects alice.
    alice->setPassword(QStringLiteral("wrong"));
    ASSERT_TRUE(server->loginAccounts({alice, heidi}));
    ASSERT_TRUE(delegate.waitFor(ServerCallback::accountsDisconnectedOnError));
    ASSERT_TRUE(delegate.waitFor(ServerCallback::accountConnected));
    const auto failure = delegate.disconnects().front();
    EXPECT_EQ(failure->accounts(), (Server::Accounts{alice}));
    // A rejection by the server has its own error type, different from the one used when an answer
    // leaves an account out.
    EXPECT_EQ(failure->error()->type(), QStringLiteral("login.error"));
    EXPECT_EQ(failure->error()->message(), QStringLiteral("Invalid username or password"));
    EXPECT_EQ(delegate.all(ServerCallback::accountConnected)[0].as<std::shared_ptr<UserAccount>>(), heidi);
    EXPECT_EQ(server->loggedInAccounts(), (Server::Accounts{heidi}));
}

// Checks which parameters each service contributes, as well as those that must stay out. Only the
// request is examined, not the result of the sign-on.
TEST_F(ServerTest, EachServiceSendsItsOwnEntries)
{
    auto jabber = ownAccount(ServiceJabber, QStringLiteral("dora@jabber.example"));
    jabber->setResourceName(QStringLiteral("desk"));
    jabber->setPriority(5);
    jabber->setHost(QStringLiteral("xmpp.example"));
    jabber->setPort(5223);
    jabber->setLegacySSL(true);
    // The value comes first and the property's name second, so this sets "privacy" to "contacts"
    // and is expected as privacy0.
    jabber->setExtendedProperty(QStringLiteral("contacts"), QStringLiteral("privacy"));
    // This stored mode should lose to the one passed to loginAccounts, so mode0 is expected to be
    // "dnd" and not away.
    jabber->setLastOnlineMode(ModeAway, QStringLiteral("at lunch"));
    auto facebook = ownAccount(ServiceFacebook, QStringLiteral("fred"));
    facebook->setExtendedProperty(QStringLiteral("token-1"), QStringLiteral("fbAccessToken"));
    facebook->setExtendedProperty(QStringLiteral("key-1"), QStringLiteral("fbSessionKey"));
    facebook->setExtendedProperty(QStringLiteral("form-1"), QStringLiteral("formID"));
    facebook->setExtendedProperty(QStringLiteral("Fred F"), QStringLiteral("fbUsername"));
    facebook->setLastOnlineMode(0, QString());

    sim.loadScenario([] {
        SimScenario open;
        open.openSignOn = true;
        return open;
    }());
    // The mode and message apply to both accounts, but the message is expected for the first
    // alone: msg0 is "busy", while msg1 must be absent.
    ASSERT_TRUE(server->loginAccounts({jabber, facebook}, ModeDND, QStringLiteral("busy")));
    ASSERT_TRUE(ptest::waitUntil([&] { return sim.callCount(QStringLiteral("signon")) == 1; }));
    const SimCall call = *sim.lastCall(QStringLiteral("signon"));
    const std::map<QString, QString> expected = {
        {QStringLiteral("service0"), QStringLiteral("jabber")},
        {QStringLiteral("user0"), QStringLiteral("dora@jabber.example")},
        {QStringLiteral("resource0"), QStringLiteral("desk")},
        {QStringLiteral("priority0"), QStringLiteral("5")},
        {QStringLiteral("host0"), QStringLiteral("xmpp.example")},
        {QStringLiteral("port0"), QStringLiteral("5223")},
        {QStringLiteral("legacyssl0"), QStringLiteral("true")},
        {QStringLiteral("privacy0"), QStringLiteral("contacts")},
        {QStringLiteral("mode0"), QStringLiteral("dnd")},
        {QStringLiteral("msg0"), QStringLiteral("busy")},
        {QStringLiteral("service1"), QStringLiteral("fbim")},
        {QStringLiteral("alternatename1"), QStringLiteral("Fred F")},
        {QStringLiteral("fbaccessToken1"), QStringLiteral("token-1")},
        {QStringLiteral("formID1"), QStringLiteral("form-1")},
        {QStringLiteral("mode1"), QStringLiteral("dnd")},
    };
    for (const auto& [name, value] : expected)
        EXPECT_EQ(call.param(name), value) << name.toStdString();
    // The session key was set on the second account above and still must not be sent. The other
    // names belong to the other service or to properties that were not set.
    for (const char* absent : {"fbsessionkey1", "msg1", "resource1", "host1", "channelID1", "alternatename0"})
        EXPECT_FALSE(call.has(QLatin1String(absent))) << absent;
}

// ---- the answer, matched to the accounts ---------------------------------------------------------

struct AnswerCase {
    // Used as the suffix of the test's name, so it must be unique within the list and free of
    // spaces and punctuation.
    const char* name;
    QString inner;         // the children of the answer's "body"
    QStringList connected; // keys, in the order they are announced
    QStringList failed;    // keys reported disconnected on error, in order
    // GoogleTest finds this by argument lookup and prints the short name; without it a failure
    // would show the raw bytes of the struct.
    friend void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }
};

class SignOnAnswerTest : public ServerTest, public ::testing::WithParamInterface<AnswerCase> {};

// A fixed answer takes the simulator's place, so entries can be reordered, left out or repeated at
// will. The accounts asked for are the same in all cases, and the lists in the parameter say what
// should become of them.
TEST_P(SignOnAnswerTest, EveryResultReachesTheAccountItNames)
{
    FaultyHttpServer answers(FaultyHttpServer::Mode::Answer, signOnAnswer(GetParam().inner));
    ASSERT_TRUE(answers.isListening());
    // The address has to be in place before loginAccounts is called, as the sign-on goes to it.
    setPreference(QStringLiteral("bootstrapUrl"), answers.url());
    ASSERT_TRUE(server->loginAccounts({alice, heidi}));
    // Waits for at least the expected number of results. Asking for the exact number could miss it
    // if several arrive between two looks; a surplus is caught by the list comparisons below.
    ASSERT_TRUE(ptest::waitUntil([&] {
        return delegate.count(ServerCallback::accountConnected) +
                   static_cast<int>(delegate.disconnects().size()) >=
               static_cast<int>(GetParam().connected.size() + GetParam().failed.size());
    }));
    // Gives a result too many the chance to arrive before the lists are compared.
    ptest::spin(50ms);

    QStringList connected;
    for (const Received& r : delegate.all(ServerCallback::accountConnected))
        connected << r.as<std::shared_ptr<UserAccount>>()->key();
    EXPECT_EQ(connected, GetParam().connected);
    QStringList failed;
    for (const auto& event : delegate.disconnects()) {
        ASSERT_EQ(event->accounts().size(), 1) << "one account's result is never told for another";
        failed << event->accounts().front()->key();
    }
    EXPECT_EQ(failed, GetParam().failed);
    QStringList signedOn;
    for (const auto& account : server->loggedInAccounts())
        signedOn << account->key();
    // Signed-on accounts are listed in the order their results came, not the order they were
    // requested: "Reversed" expects heidi before alice.
    EXPECT_EQ(signedOn, GetParam().connected);
}

// The entries are matched by key, ignoring case, and their position does not count. In
// "ExtraEntries" mallory was not asked for and is passed over, and alice's later rejection does
// not undo her first result. In the last case the key sits inside an unknown element, so it does
// not count and alice is reported as missing.
INSTANTIATE_TEST_SUITE_P(
    Answers, SignOnAnswerTest,
    ::testing::Values(
        AnswerCase{"InOrder", entry("aim:alice") + entry("yahoo:heidi"), {"aim:alice", "yahoo:heidi"}, {}},
        AnswerCase{"Reversed", entry("yahoo:heidi") + entry("aim:alice"), {"yahoo:heidi", "aim:alice"}, {}},
        AnswerCase{
            "OtherSpelling", entry("aim:Alice") + entry("yahoo:HEIDI"), {"aim:alice", "yahoo:heidi"}, {}},
        AnswerCase{"ExtraEntries",
                   entry("aim:mallory") + entry("aim:alice") + entry("yahoo:heidi") +
                       entry("aim:alice", true),
                   {"aim:alice", "yahoo:heidi"},
                   {}},
        AnswerCase{"MissingEntry", entry("aim:alice"), {"aim:alice"}, {"yahoo:heidi"}},
        AnswerCase{"NoEntries", QString(), {}, {"aim:alice", "yahoo:heidi"}},
        AnswerCase{
            "RejectedOne", entry("aim:alice", true) + entry("yahoo:heidi"), {"yahoo:heidi"}, {"aim:alice"}},
        AnswerCase{"UnknownChildIsSteppedOver",
                   QStringLiteral("<motd><account>aim:alice</account></motd>") + entry("yahoo:heidi"),
                   {"yahoo:heidi"},
                   {"aim:alice"}}),
    [](const ::testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

// The account left out of the answer gets a general network error with a fixed message, which sets
// it apart from an account the server rejected.
TEST_F(ServerTest, MissingAccountIsReportedAsAnAnswerThatDoesNotFit)
{
    FaultyHttpServer answers(FaultyHttpServer::Mode::Answer, signOnAnswer(entry("aim:alice")));
    setPreference(QStringLiteral("bootstrapUrl"), answers.url());
    ASSERT_TRUE(server->loginAccounts({alice, heidi}));
    ASSERT_TRUE(delegate.waitFor(ServerCallback::accountsDisconnectedOnError));
    const auto error = delegate.disconnects().front()->error();
    EXPECT_EQ(error->type(), QStringLiteral("NetworkException"));
    EXPECT_EQ(error->message(), QStringLiteral("unexpected account key"));
}

// ---- the session socket's address ----------------------------------------------------------------

class SocketUrlAnswerTest : public ServerTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(SocketUrlAnswerTest, MalformedAddressFailsTheSignOnForEveryAccount)
{
    // Everything except the socket address is in order, and both accounts are reported as
    // accepted. The failure can therefore come from that address alone.
    const QString inner = SimXml::sessionToken(QStringLiteral("tok"), QStringLiteral("http://127.0.0.1:1"),
                                               QString::fromUtf8(GetParam()), 1, 0) +
                          entry("aim:alice") + entry("yahoo:heidi");
    FaultyHttpServer answers(FaultyHttpServer::Mode::Answer, signOnAnswer(inner));
    setPreference(QStringLiteral("bootstrapUrl"), answers.url());
    ProgressRecorder progress;
    ASSERT_TRUE(server->loginAccounts({alice, heidi}, progress.lifetime, progress.callback()));
    ASSERT_TRUE(delegate.waitFor(ServerCallback::accountsDisconnectedOnError));
    ptest::spin(50ms);

    const auto disconnects = delegate.disconnects();
    // The whole sign-on failed, so one event names both accounts, whereas accounts missing from an
    // answer are reported one event apiece.
    ASSERT_EQ(disconnects.size(), 1u);
    EXPECT_EQ(disconnects[0]->accounts(), (Server::Accounts{alice, heidi}));
    EXPECT_EQ(disconnects[0]->error()->type(), QStringLiteral("NetworkException"));
    EXPECT_EQ(disconnects[0]->error()->message(),
              QStringLiteral("The server named an invalid session address."));
    EXPECT_EQ(delegate.count(ServerCallback::accountConnected), 0);
    EXPECT_FALSE(server->isLoggedIn());
    // A failed sign-on must leave no half-opened session behind, neither a socket nor a token that
    // a later call might take up.
    EXPECT_EQ(server->socketConnection(), nullptr);
    EXPECT_FALSE(server->hasSessionToken());
    // The progress target has to be told as well; the check covers that it was called and not
    // which value it got.
    ASSERT_TRUE(ptest::waitUntil([&] { return !progress.outcomes.empty(); }));
}

// Among the values are a missing scheme, host or port, the port numbers 0 and 65536 just outside
// the range 1 to 65535, text after the port, an IPv6 address without brackets and a bracket left
// open. No name function is given, so the tests are numbered from 0 to 13.
INSTANTIATE_TEST_SUITE_P(Malformed, SocketUrlAnswerTest,
                         ::testing::Values("127.0.0.1:8780", "socket://", "socket://:8780",
                                           "socket://host:", "socket://host:port", "socket://host:0",
                                           "socket://host:65536", "socket://host:80/path",
                                           "socket://host:80:81", "socket://::1:8780", "socket://[::1",
                                           "socket://[not-v6]:80", "socket://a b:80", "://host:80"));

TEST_F(ServerTest, BracketedIpv6AddressOpensTheSessionSocket)
{
    QTcpServer relay;
    // Port 0 lets the system choose a free port, which is why the address below is built after
    // listening has begun. A machine without IPv6 skips the test instead of failing it.
    if (!relay.listen(QHostAddress::LocalHostIPv6, 0))
        GTEST_SKIP() << "no IPv6 loopback here";
    QByteArray received;
    QObject::connect(&relay, &QTcpServer::newConnection, [&] {
        // The socket belongs to the relay and is deleted along with it, so it needs no cleanup
        // here.
        QTcpSocket* socket = relay.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead,
                         [&received, socket] { received += socket->readAll(); });
    });
    const QString socketUrl = QStringLiteral("socket://[::1]:%1").arg(relay.serverPort());
    const QString inner =
        SimXml::sessionToken(QStringLiteral("tok"), QStringLiteral("http://[::1]:1"), socketUrl, 1, 0) +
        entry("aim:alice");
    FaultyHttpServer answers(FaultyHttpServer::Mode::Answer, signOnAnswer(inner));
    setPreference(QStringLiteral("bootstrapUrl"), answers.url());
    ASSERT_TRUE(server->loginAccounts({alice}));
    ASSERT_TRUE(delegate.waitFor(ServerCallback::accountConnected));
    // Its first listen arrives as a frame.
    ASSERT_TRUE(ptest::waitUntil([&] { return received.size() >= 8; }));
    // The relay only collects bytes and does not reply, so the start of the frame is as far as the
    // exchange is followed.
    EXPECT_TRUE(received.startsWith("ZW"));
    ASSERT_NE(server->socketConnection(), nullptr);
    // The brackets are part of the address's notation, not of the host: the connection holds
    // "::1", while the session keeps the address exactly as the server wrote it.
    EXPECT_EQ(server->socketConnection()->host(), QStringLiteral("::1"));
    EXPECT_EQ(server->sessionSocketUrl(), socketUrl);
    EXPECT_NO_THROW(server->validateCoverageIsAvailable());
}

// ---- fail-over -----------------------------------------------------------------------------------

struct TransportFault {
    // Faulty sends the sign-on to the misbehaving server itself. With the other two the request
    // does not get that far, and the mode has no effect.
    enum class Address { Faulty, Refused, Unresolvable };
    const char* name;
    FaultyHttpServer::Mode mode; // what the faulty server does, when it is the one asked
    Address address;
    // The transport error expected for the first attempt, looked for by number in the log line
    // about failing over.
    int code;
    friend void PrintTo(const TransportFault& f, std::ostream* os) { *os << f.name; }
};

// A name that no resolver knows.
const QString kUnresolvableHost = QStringLiteral("pellune-relay.invalid");

// Runs the same sign-on against different transport failures. The parameter decides both where the
// request goes and what the server there does with it.
class FailoverTest : public ServerTest, public ::testing::WithParamInterface<TransportFault> {
protected:
    void SetUp() override
    {
        ServerTest::SetUp();
        // Some networks answer unknown names with an address of their own. The lookup would then
        // succeed and the case would test a different fault, so the name is tried here first.
        if (GetParam().address == TransportFault::Address::Unresolvable &&
            QHostInfo::fromName(kUnresolvableHost).error() != QHostInfo::HostNotFound)
            GTEST_SKIP() << "the resolver here does not refuse unknown names";
    }

    // The server is passed in for all cases, but its address is used for Faulty alone; the other
    // two return an address where it isn't listening.
    QString faultyUrl(FaultyHttpServer& faulty) const
    {
        switch (GetParam().address) {
        case TransportFault::Address::Refused:
            return FaultyHttpServer::refusedUrl();
        case TransportFault::Address::Unresolvable:
            return QStringLiteral("http://%1:8780").arg(kUnresolvableHost);
        case TransportFault::Address::Faulty:
            break;
        }
        return faulty.url();
    }
};

TEST_P(FailoverTest, TransportFailureGoesOnceToTheFailoverAddress)
{
    // Only the silent server's request is to time out; the fail-over request waits as usual.
    const bool silent = GetParam().mode == FaultyHttpServer::Mode::Silent;
    // The short limit has to be set before the request starts, since it is meant for this first
    // attempt.
    if (silent)
        HttpConnection::setRequestTimeout(0.5);
    FaultyHttpServer faulty(GetParam().mode);
    setPreference(QStringLiteral("bootstrapUrl"), faultyUrl(faulty));
    server->setFailoverUrl(sim.bootstrapUrl());
    ProgressRecorder progress;
    ASSERT_TRUE(server->loginAccounts({alice}, progress.lifetime, progress.callback()));
    // Once the silent server holds the request, its short limit is already running, and the longer
    // one then applies to the fail-over request. Raising it sooner would leave the first attempt
    // waiting for 10 seconds.
    if (silent) {
        ASSERT_TRUE(ptest::waitUntil([&] { return faulty.requests() == 1; }));
        HttpConnection::setRequestTimeout(10.0);
    }
    ASSERT_TRUE(delegate.waitFor(ServerCallback::accountConnected));
    // The simulator is the fail-over address, so a single sign-on there shows that the request was
    // repeated once and not more.
    EXPECT_EQ(sim.callCount(QStringLiteral("signon")), 1);
    EXPECT_EQ(delegate.count(ServerCallback::accountsDisconnectedOnError), 0);
    EXPECT_TRUE(server->isLoggedInForAccount(alice));
    // The caller heard of the first attempt's failure; the fail-over tells nobody.
    ASSERT_TRUE(ptest::waitUntil([&] { return !progress.outcomes.empty(); }));
    ptest::spin(50ms);
    // The recorded outcome stays false although alice is signed on in the end. Callers must not
    // take it as the final result; the delegate's callbacks give that.
    EXPECT_EQ(progress.outcomes, std::vector<bool>{false});
    EXPECT_TRUE(
        logText().contains(QStringLiteral("got error but can failover, ERROR CODE=%1").arg(GetParam().code)));
}

TEST_P(FailoverTest, SecondFailureIsNotFailedOverAgain)
{
    // The half second covers both attempts here, because the fail-over server is silent too.
    HttpConnection::setRequestTimeout(0.5);
    FaultyHttpServer faulty(GetParam().mode);
    FaultyHttpServer failover(FaultyHttpServer::Mode::Silent);
    setPreference(QStringLiteral("bootstrapUrl"), faultyUrl(faulty));
    server->setFailoverUrl(failover.url());
    ASSERT_TRUE(server->loginAccounts({alice, heidi}));
    ASSERT_TRUE(delegate.waitFor(ServerCallback::accountsDisconnectedOnError));
    // A third attempt would start after the second had failed and run out after 500 ms. Waiting
    // 700 ms leaves room for its error to show up as a second event.
    ptest::spin(700ms); // longer than a request may stay silent
    ASSERT_EQ(delegate.disconnects().size(), 1u);
    const auto event = delegate.disconnects().front();
    EXPECT_EQ(event->accounts(), (Server::Accounts{alice, heidi}));
    EXPECT_EQ(event->error()->type(), QStringLiteral("NSError"));
    ASSERT_TRUE(event->error()->nsError().has_value());
    EXPECT_EQ(event->error()->nsError()->domain, UrlError::domainName());
    // The error is that of the second attempt. The fail-over server is silent, so it is a timeout
    // whichever fault the first attempt met.
    EXPECT_EQ(event->error()->nsError()->code, UrlError::TimedOut);
    EXPECT_EQ(failover.requests(), 1);
    EXPECT_FALSE(server->isLoggedIn());
}

// In the first two rows the mode is a mere filler, as the faulty server is not the one asked. The
// codes differ by how far a request gets: no host found, no connection, a connection lost, or no
// answer in time.
INSTANTIATE_TEST_SUITE_P(
    Faults, FailoverTest,
    ::testing::Values(TransportFault{"Refused", FaultyHttpServer::Mode::CloseAtOnce,
                                     TransportFault::Address::Refused, UrlError::CannotConnectToHost},
                      TransportFault{"UnknownHost", FaultyHttpServer::Mode::CloseAtOnce,
                                     TransportFault::Address::Unresolvable, UrlError::CannotFindHost},
                      TransportFault{"ClosedBeforeAnswer", FaultyHttpServer::Mode::CloseAtOnce,
                                     TransportFault::Address::Faulty, UrlError::NetworkConnectionLost},
                      TransportFault{"Silent", FaultyHttpServer::Mode::Silent,
                                     TransportFault::Address::Faulty, UrlError::TimedOut},
                      // Qt reports an answer that is no HTTP as a connection closed.
                      TransportFault{"Garbage", FaultyHttpServer::Mode::Garbage,
                                     TransportFault::Address::Faulty, UrlError::NetworkConnectionLost}),
    [](const ::testing::TestParamInfo<TransportFault>& info) { return std::string(info.param.name); });

// A server that answers with an error code has been reached, so the fail-over address is left
// alone even though one is set.
TEST_F(ServerTest, AnErrorAnswerIsNoTransportFailureAndIsNotFailedOver)
{
    FaultyHttpServer failing(FaultyHttpServer::Mode::Answer,
                             SimXml::failure(QStringLiteral("maintenance")).toUtf8(), 503);
    setPreference(QStringLiteral("bootstrapUrl"), failing.url());
    server->setFailoverUrl(sim.bootstrapUrl());
    ASSERT_TRUE(server->loginAccounts({alice}));
    ASSERT_TRUE(delegate.waitFor(ServerCallback::accountsDisconnectedOnError));
    // A wrongly repeated request would need a moment to reach the simulator, so the count is taken
    // after a pause.
    ptest::spin(100ms);
    EXPECT_EQ(sim.callCount(QStringLiteral("signon")), 0);
    const auto error = delegate.disconnects().front()->error();
    EXPECT_EQ(error->type(), QStringLiteral("UnexpectedResponseCodeException"));
    // The HTTP code decides before the body does: the text "maintenance" in the answer does not
    // appear in the error.
    EXPECT_EQ(error->message(), QStringLiteral("Invalid Response Code: 503"));
}

// With no network the call throws at once, and the exception is all the caller gets: neither the
// progress target nor the delegate is told.
TEST_F(ServerTest, UnreachableServerRaisesToTheCallerAndSendsNothing)
{
    // Replaces the source of network state with one that reports a fixed value of 0, under which
    // the sign-on is expected to see no coverage.
    Reachability::setProvider(std::make_shared<FixedReachability>(0));
    ProgressRecorder progress;
    EXPECT_THROW(server->loginAccounts({alice}, progress.lifetime, progress.callback()),
                 OutOfCoverageException);
    ptest::spin(100ms);
    EXPECT_EQ(sim.callCount(QStringLiteral("signon")), 0);
    EXPECT_TRUE(progress.outcomes.empty());
    EXPECT_TRUE(delegate.received.empty());
}

// ---- the address of a failed session -------------------------------------------------------------

TEST_F(ServerTest, FailedSessionsAddressIsUsedForExactlyOneSignOn)
{
    signOn({alice});
    // The server fails the session: its address is kept for the next sign-on.
    sim.answerCode(QStringLiteral("listen"), 500);
    // Gives the simulator something to answer the pending listen with, and that answer now carries
    // code 500, which ends the session.
    sim.injectCallback(token, SimXml::info(QStringLiteral("n"), QStringLiteral("v")));
    ASSERT_TRUE(delegate.waitFor(ServerCallback::accountsDisconnectedOnError));
    // The address is in the database by the time the failure is reported, so it is there before
    // stopServer runs.
    EXPECT_EQ(SQL::retrieve(QStringLiteral("lastSvrUrlOnErr")), sim.bootstrapUrl());
    server->stopServer();

    // The configured address now leads to a server that stays silent. If the kept address were
    // ignored, the sign-on would hang there and not succeed.
    FaultyHttpServer elsewhere(FaultyHttpServer::Mode::Silent);
    setPreference(QStringLiteral("bootstrapUrl"), elsewhere.url());
    ASSERT_TRUE(server->loginAccounts({alice}));
    ASSERT_TRUE(delegate.waitFor(ServerCallback::accountConnected, 2));
    EXPECT_EQ(sim.callCount(QStringLiteral("signon")), 2);
    // Counting connections and not just requests shows that the configured address was not even
    // contacted.
    EXPECT_EQ(elsewhere.connections(), 0);
    // Using the address also removes it, which limits it to one sign-on.
    EXPECT_TRUE(SQL::retrieve(QStringLiteral("lastSvrUrlOnErr")).isNull());
    EXPECT_TRUE(logText().contains(
        QStringLiteral("reconnecting on last known http url: %1").arg(sim.bootstrapUrl())));

    // Stopped without a failure, nothing is kept: the next sign-on goes to the bootstrap address.
    server->stopServer();
    EXPECT_TRUE(SQL::retrieve(QStringLiteral("lastSvrUrlOnErr")).isNull());
    // The failed session has already left a disconnect behind, so the number is noted and the wait
    // below looks for one more.
    const size_t failures = delegate.disconnects().size();
    HttpConnection::setRequestTimeout(0.5); // that silent address is to run out of time
    ASSERT_TRUE(server->loginAccounts({alice}));
    ASSERT_TRUE(ptest::waitUntil([&] { return delegate.disconnects().size() > failures; }));
    // This time the configured address is asked, and the simulator's count stays at 2.
    EXPECT_EQ(elsewhere.requests(), 1);
    EXPECT_EQ(sim.callCount(QStringLiteral("signon")), 2);
}
