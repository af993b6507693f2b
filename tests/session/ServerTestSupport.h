/*
 * Test support that runs a Server session against a simulator and records what the session
 * reports. Set-up puts three accounts into both the simulator and the user registry, then builds
 * the server with a recording delegate. A test acts on the server, waits until the number of
 * recorded callbacks reaches a target, and reads the typed arguments back from the same list. A
 * loopback endpoint plays servers that drop, ignore or garble requests. Timeouts and delays are
 * set process-wide, so each set-up needs its tear-down. The send-queue fixture adds numbered
 * messages whose deliveries can be counted at the simulator.
 */
#pragma once

#include "TransportTestSupport.h"

#include "model/BuddyAccount.h"
#include "model/InstantMessage.h"
#include "model/Resource.h"
#include "model/User.h"
#include "model/UserAccount.h"
#include "platform/core/Lifetime.h"
#include "platform/core/NotificationCenter.h"
#include "session/AccountDisconnectedOnErrorEvent.h"
#include "session/AccountStatusChangeEvent.h"
#include "session/BuddyIconEvent.h"
#include "session/ConnectionState.h"
#include "session/Event.h"
#include "session/SendMessageQueue.h"
#include "session/SendMessageStateEvent.h"
#include "session/Server.h"
#include "session/ServerDelegate.h"
#include "store/Persistence.h"
#include "store/SQL.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <functional>
#include <memory>
#include <vector>

namespace stest {

// Keeps order and repeats, so a whole exchange can be compared with one expected list. The entries
// must not be null.
inline QStringList texts(const std::vector<std::shared_ptr<InstantMessage>>& messages)
{
    QStringList out;
    for (const auto& m : messages)
        out << m->text();
    return out;
}

// One delegate callback as it arrived.
struct Received {
    ServerCallback callback;
    EventArgument argument;

    // T must be exactly the type that was recorded, for example std::shared_ptr<InstantMessage>
    // for messageReceived; std::get throws std::bad_variant_access if another alternative is held.
    template <typename T> T as() const { return std::get<T>(argument); }
    const char* name() const { return Event::selectorName(callback); }
};

// Records every callback in order; `onReceived` runs inside each one.
class RecordingServerDelegate : public ServerDelegate {
public:
    // Nothing in this class clears the list, so counts are totals since construction. To detect
    // something new, take the count before the action and compare with that, as signOn does.
    std::vector<Received> received;
    // May be empty. It runs after the entry is stored, so count() called from inside it already
    // includes the callback at hand.
    std::function<void(const Received&)> onReceived;

    int count(ServerCallback callback) const
    {
        int n = 0;
        for (const Received& r : received)
            n += r.callback == callback ? 1 : 0;
        return n;
    }
    // The callbacks in order, without the ones given.
    std::vector<ServerCallback> sequence(std::initializer_list<ServerCallback> without = {}) const
    {
        // Arrival order and repeats are kept: for A, B, A with B left out, the result is A, A.
        std::vector<ServerCallback> out;
        for (const Received& r : received) {
            if (std::find(without.begin(), without.end(), r.callback) == without.end())
                out.push_back(r.callback);
        }
        return out;
    }
    std::vector<Received> all(ServerCallback callback) const
    {
        std::vector<Received> out;
        for (const Received& r : received) {
            if (r.callback == callback)
                out.push_back(r);
        }
        return out;
    }
    std::vector<std::shared_ptr<AccountDisconnectedOnErrorEvent>> disconnects() const
    {
        std::vector<std::shared_ptr<AccountDisconnectedOnErrorEvent>> out;
        // The type asked for must stay the one that accountsDisconnectedOnError records, or as()
        // throws.
        for (const Received& r : all(ServerCallback::accountsDisconnectedOnError))
            out.push_back(r.as<std::shared_ptr<AccountDisconnectedOnErrorEvent>>());
        return out;
    }
    std::vector<std::shared_ptr<InstantMessage>> messages() const
    {
        std::vector<std::shared_ptr<InstantMessage>> out;
        for (const Received& r : all(ServerCallback::messageReceived))
            out.push_back(r.as<std::shared_ptr<InstantMessage>>());
        return out;
    }
    // Here n is a total, not a number of further callbacks: with two already recorded,
    // waitFor(callback, 2) succeeds at once, and waiting for one more takes n = 3.
    bool waitFor(ServerCallback callback, int n = 1,
                 std::chrono::milliseconds timeout = ptest::kPatience) const
    {
        return ptest::waitUntil([&] { return count(callback) >= n; }, timeout);
    }

    void contactChangesReceived(const QList<std::shared_ptr<BuddyAccount>>& contacts) override
    {
        record(ServerCallback::contactChangesReceived, contacts);
    }
    void contactEventReceived(const std::shared_ptr<ContactEvent>& event) override
    {
        record(ServerCallback::contactEventReceived, event);
    }
    void messageReceived(const std::shared_ptr<InstantMessage>& message) override
    {
        record(ServerCallback::messageReceived, message);
    }
    void sendMessageStateUpdate(const std::shared_ptr<SendMessageStateEvent>& event) override
    {
        record(ServerCallback::sendMessageStateUpdate, event);
    }
    void buddyIconEventReceived(const std::shared_ptr<BuddyIconEvent>& event) override
    {
        record(ServerCallback::buddyIconEventReceived, event);
    }
    void fileTransferRequestReceived(const std::shared_ptr<FileTransferRequest>& request) override
    {
        record(ServerCallback::fileTransferRequestReceived, request);
    }
    void
    accountStatusChangesReceived(const QList<std::shared_ptr<AccountStatusChangeEvent>>& changes) override
    {
        record(ServerCallback::accountStatusChangesReceived, changes);
    }
    void accountPropertyChanged(const std::shared_ptr<AccountPropertyChangeEvent>& event) override
    {
        record(ServerCallback::accountPropertyChanged, event);
    }
    void infoUpdated(const std::shared_ptr<InfoUpdatedEvent>& event) override
    {
        record(ServerCallback::infoUpdated, event);
    }
    void accountConnected(const std::shared_ptr<UserAccount>& account) override
    {
        record(ServerCallback::accountConnected, account);
    }
    void accountDisconnected(const std::shared_ptr<UserAccount>& account) override
    {
        record(ServerCallback::accountDisconnected, account);
    }
    void accountsDisconnectedOnError(const std::shared_ptr<AccountDisconnectedOnErrorEvent>& event) override
    {
        record(ServerCallback::accountsDisconnectedOnError, event);
    }
    void exceptionOccurred(const std::shared_ptr<ZWError>& error) override
    {
        record(ServerCallback::exceptionOccurred, error);
    }
    // There is no argument to keep, so std::monostate fills the slot. signOn counts these to learn
    // that a batch has been handled.
    void callbackReceived() override { record(ServerCallback::callbackReceived, std::monostate()); }
    void chatRoomInviteReceived(const std::shared_ptr<ChatRoomInvite>& invite) override
    {
        record(ServerCallback::chatRoomInviteReceived, invite);
    }
    void chatRoomEventReceived(const std::shared_ptr<ChatRoomEvent>& event) override
    {
        record(ServerCallback::chatRoomEventReceived, event);
    }
    void threadInfoReceived(const std::shared_ptr<ThreadInfo>& info) override
    {
        record(ServerCallback::threadInfoReceived, info);
    }
    // Shares its argument type with chatRoomEventReceived, so only the callback value tells the
    // two apart in the record.
    void threadEventReceived(const std::shared_ptr<ChatRoomEvent>& event) override
    {
        record(ServerCallback::threadEventReceived, event);
    }

private:
    void record(ServerCallback callback, EventArgument argument)
    {
        received.push_back({callback, std::move(argument)});
        // The hook gets a reference into the vector. If the hook makes the session call back
        // again, the nested push_back may move the entries, so it should copy what it needs before
        // doing that.
        if (onReceived)
            onReceived(received.back());
    }
};

// The connection states the session announced, in order.
struct ConnectionStateRecorder {
    ConnectionStateRecorder()
    {
        // The observer captures this, so the recorder must stay at one address while it observes;
        // a copy would not receive the states.
        ServerConnectionStateNotification.observe(lifetime, {},
                                                  [this](std::int32_t state) { states.push_back(state); });
    }
    Lifetime lifetime;
    std::vector<std::int32_t> states;
};

// Outcomes of one sign-on's progress callback.
struct ProgressRecorder {
    Lifetime lifetime;
    std::vector<bool> outcomes;
    Server::ProgressCallback callback()
    {
        // The returned function points back to this recorder, which therefore has to outlive every
        // call of it.
        return [this](bool ok) { outcomes.push_back(ok); };
    }
};

// A loopback HTTP endpoint that misbehaves on purpose, or answers every request with one plain
// body (no cipher: the answer is marked "pl: t"). Counts the connections it took.
class FaultyHttpServer {
public:
    enum class Mode {
        CloseAtOnce, // accepts and closes: the connection is lost before any answer
        Silent,      // reads and never answers
        Garbage,     // answers bytes that are no HTTP
        Answer,      // answers `status` with `body`
    };

    explicit FaultyHttpServer(Mode mode, QByteArray body = {}, int status = 200)
        : mode_(mode), body_(std::move(body)), status_(status)
    {
        QObject::connect(&server_, &QTcpServer::newConnection, [this] { accept(); });
        // Port 0 lets the system choose a free port, so several endpoints can run side by side
        // without a fixed number.
        listening_ = server_.listen(QHostAddress::LocalHost, 0);
    }

    bool isListening() const { return listening_; }
    // Meaningful only while listening, since serverPort() is 0 otherwise; check isListening()
    // first.
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }
    // Includes connections closed at once, so in CloseAtOnce mode this rises while requests()
    // stays 0.
    int connections() const { return connections_; }
    // Counts requests that arrived completely, headers and body; one that was cut short is not
    // included.
    int requests() const { return requests_; }

    // An address where nothing listens.
    static QString refusedUrl()
    {
        QTcpServer probe;
        // Listening briefly makes the system name an unused port. Once the probe is closed,
        // connecting there is normally refused straight away instead of running into a time-out.
        probe.listen(QHostAddress::LocalHost, 0);
        const quint16 port = probe.serverPort();
        probe.close();
        return QStringLiteral("http://127.0.0.1:%1").arg(port);
    }

private:
    void accept()
    {
        // One signal may stand for several waiting connections, so the queue is drained until it
        // returns null.
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            ++connections_;
            // The server owns the socket, which stays allocated after a disconnect and is freed
            // together with the server.
            socket->setParent(&server_);
            if (mode_ == Mode::CloseAtOnce) {
                socket->abort();
                continue;
            }
            // Each connection collects its own bytes. The buffer is freed when its socket is
            // destroyed, so it lives as long as the readyRead handler that uses it.
            auto* buffer = new QByteArray;
            QObject::connect(socket, &QObject::destroyed, [buffer] { delete buffer; });
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                // TCP may deliver a request in pieces, so each signal appends and the handler
                // returns until the blank line ending the headers has come.
                buffer->append(socket->readAll());
                const qsizetype headerEnd = buffer->indexOf("\r\n\r\n");
                if (headerEnd < 0)
                    return;
                // Header names are case-insensitive, so the search runs on a lower-case copy.
                const QByteArray head = buffer->left(headerEnd).toLower();
                const qsizetype at = head.indexOf("content-length:");
                // The 15 is the length of "content-length:". Without that header the body counts
                // as empty. With headerEnd at 80 and a length of 12, the request is complete at 80
                // + 4 + 12 = 96 bytes, the 4 being the blank line's characters.
                const qsizetype length =
                    at < 0 ? 0 : head.mid(at + 15, head.indexOf("\r\n", at) - at - 15).trimmed().toLongLong();
                if (buffer->size() < headerEnd + 4 + length)
                    return;
                // Emptied before answering, so a later request on the same connection is measured
                // from its own first byte.
                buffer->clear();
                ++requests_;
                respond(socket);
            });
        }
    }

    void respond(QTcpSocket* socket)
    {
        // CloseAtOnce doesn't get this far, because accept() drops the socket before connecting a
        // reader; it is listed to keep the switch complete.
        switch (mode_) {
        case Mode::Silent:
        case Mode::CloseAtOnce:
            return;
        case Mode::Garbage:
            socket->write("\x01\x02 this is no answer \xff\r\n\r\n");
            // Closes only after the pending bytes are written, whereas abort() would discard them.
            socket->disconnectFromHost();
            return;
        case Mode::Answer:
            // The length is taken from body_ itself, so any body, even an empty one, is framed
            // correctly.
            socket->write("HTTP/1.1 " + QByteArray::number(status_) + " Answer\r\nPl: t\r\nContent-Length: " +
                          QByteArray::number(body_.size()) + "\r\nConnection: close\r\n\r\n" + body_);
            socket->disconnectFromHost();
            return;
        }
    }

    QTcpServer server_;
    Mode mode_;
    QByteArray body_;
    int status_;
    bool listening_ = false;
    int connections_ = 0;
    int requests_ = 0;
};

// The simulator with three own accounts that sign on with their passwords, the registry holding
// them, and a session whose delegate records everything. Timings are shorter than the client's,
// yet long enough that a loaded machine answers within them; tests that need a time-out to
// fire shorten the one they wait for.
class ServerTest : public TransportTest {
protected:
    void SetUp() override
    {
        freshLog();
        // An empty store: what a case before left there (the server to try first after an error,
        // the last batch taken) belongs to a simulator that is gone.
        SQL::setPersistence(nullptr);
        // The suffixes name the SQLite database and its side files. They go together, as a journal
        // left behind could be applied to the next database of that name.
        for (const char* suffix : {"", "-wal", "-shm", "-journal"})
            QFile::remove(Persistence::databasePath() + QLatin1String(suffix));
        User::resetForTesting();
        // The virtual call is made here and not in a constructor, so a derived fixture's override
        // takes effect.
        sim.loadScenario(makeScenario());
        // On failure SetUp returns with server still null; TearDown still runs and can reset the
        // empty pointer.
        ASSERT_TRUE(sim.start());
        port = std::make_shared<TestApplicationPort>();
        SessionApplicationPort::install(port);
        setPreference(QStringLiteral("bootstrapUrl"), sim.bootstrapUrl());
        SocketConnection::setKeepAliveIntervals(10.0, 30.0);
        Server::setSignOnTimeout(10.0);
        HttpConnection::setRequestTimeout(10.0);
        InvocationBasedPacketHandler::setDefaultTimeout(5.0);
        // Designated initialisers must follow the order in which the struct declares its fields.
        Server::setUpkeepTimings({.reconnectDelay = 0.05,
                                  .failedOpeningDelay = 0.05,
                                  .heartbeatAge = 120,
                                  .reloginDelay = 0.2,
                                  .reloginSpread = 0.1,
                                  .unreadableRetryDelay = 0.05,
                                  .unreadableRetryMax = 0.2});

        // Service and name must agree with an entry in makeScenario(), or the simulator has no
        // such account.
        alice = ownAccount(ServiceAIM, QStringLiteral("alice"));
        heidi = ownAccount(ServiceYahoo, QStringLiteral("heidi"));
        carol = ownAccount(ServiceAIM, QStringLiteral("carol"));
        server = std::make_unique<Server>(&delegate);
        // A failover attempt meets a refused connection unless the test sets another address.
        server->setFailoverUrl(FaultyHttpServer::refusedUrl());
    }

    void TearDown() override
    {
        // The session goes first, while its accounts and settings are still in place.
        server.reset();
        // These settings outlive the fixture object, so they are overwritten here to keep this
        // case's values from reaching the next one.
        SocketConnection::setKeepAliveIntervals(0, 0);
        Server::setSignOnTimeout(0);
        HttpConnection::setRequestTimeout(0);
        InvocationBasedPacketHandler::setDefaultTimeout(0);
        Server::setUpkeepTimings({});
        User::resetForTesting();
        TransportTest::TearDown();
    }

    // What the simulator knows; fixtures that need more start from this one.
    virtual SimScenario makeScenario() const
    {
        SimScenario scenario;
        scenario.accounts = {simAccount(QStringLiteral("aim"), QStringLiteral("alice")),
                             simAccount(QStringLiteral("yahoo"), QStringLiteral("heidi")),
                             simAccount(QStringLiteral("aim"), QStringLiteral("carol"))};
        return scenario;
    }

    static SimAccount simAccount(const QString& service, const QString& user)
    {
        SimAccount account;
        account.service = service;
        account.user = user;
        // Must equal the password that ownAccount() sets, or the sign-on is made with a different
        // one.
        account.password = QStringLiteral("secret");
        return account;
    }

    static std::shared_ptr<UserAccount> ownAccount(std::int32_t service, const QString& name)
    {
        auto account = std::make_shared<UserAccount>(service, name);
        account->setPassword(QStringLiteral("secret"));
        user().addUserAccount(account);
        return account;
    }

    // Signs the accounts on and waits until each is connected and the first batch is handled.
    void signOn(const Server::Accounts& accounts)
    {
        // Both counts are taken before the login, so callbacks from an earlier sign-on don't
        // satisfy the waits. With one account connected before and two signing on, the target is
        // 3.
        const int connected = delegate.count(ServerCallback::accountConnected);
        const int batches = delegate.count(ServerCallback::callbackReceived);
        // A failed assertion leaves only this helper, not the test that called it, and token keeps
        // its former value.
        ASSERT_TRUE(server->loginAccounts(accounts));
        ASSERT_TRUE(delegate.waitFor(ServerCallback::accountConnected, connected + int(accounts.size())));
        ASSERT_TRUE(delegate.waitFor(ServerCallback::callbackReceived, batches + 1));
        token = sim.lastSessionToken();
    }

    // Waits until the session's next listen is outstanding at the simulator.
    bool waitListening() { return TransportTest::waitListening(token); }

    // Declared before server, so it is destroyed after it; the server holds a plain pointer to it.
    RecordingServerDelegate delegate;
    std::unique_ptr<Server> server;
    std::shared_ptr<UserAccount> alice;
    std::shared_ptr<UserAccount> heidi;
    std::shared_ptr<UserAccount> carol;
    // Set at the end of signOn, so waitListening() is useful only after a successful sign-on.
    QString token;
};

// The session with alice; the delegate only records what it is told, as the session sets each
// sent message's state itself and its queue follows.
class SendQueueTest : public ServerTest {
protected:
    void SetUp() override
    {
        ServerTest::SetUp();
        SendMessageQueue::setRetryInterval(0.1);
    }

    void TearDown() override
    {
        SendMessageQueue::setRetryInterval(0);
        ServerTest::TearDown();
    }

    std::shared_ptr<InstantMessage> typed(const QString& text,
                                          const std::shared_ptr<UserAccount>& from = nullptr,
                                          const QString& to = QStringLiteral("bob"))
    {
        // Builds the message without sending it; a null sender means alice.
        auto message = InstantMessage::initWithUserAccount(from ? from : alice, to, QString(), true,
                                                           QDateTime::currentDateTimeUtc(), text);
        // Each message gets its own number, 41 for the first, by which deliveriesOf() finds it at
        // the simulator.
        message->setMessageID(++lastId_);
        return message;
    }

    bool waitState(const std::shared_ptr<InstantMessage>& message, std::int32_t state,
                   std::chrono::milliseconds timeout = ptest::kPatience) const
    {
        // Compares with the current state, so a state the message has already left doesn't count.
        return ptest::waitUntil([&] { return message->outgoingMessageState() == state; }, timeout);
    }

    // Calls time out after half a second until the first one is out; later calls, its resend
    // among them, wait as long as usual, so only the call whose answer is lost runs out of time.
    void shortTimeOutForTheFirstCall()
    {
        InvocationBasedPacketHandler::setDefaultTimeout(0.5);
        // Keeps a hook the test installed earlier and runs it after the timeout is restored. A
        // hook assigned later replaces this one and leaves the short timeout in force, so install
        // it beforehand.
        const auto apply = delegate.onReceived;
        delegate.onReceived = [apply](const Received& r) {
            // The first state update marks the call as out. The value repeats the default from
            // ServerTest::SetUp, and setting it again on later updates changes nothing.
            if (r.callback == ServerCallback::sendMessageStateUpdate)
                InvocationBasedPacketHandler::setDefaultTimeout(5.0);
            if (apply)
                apply(r);
        };
    }

    bool waitQueueEmpty() const
    {
        return ptest::waitUntil([&] { return server->sendMessageQueue().pendingMessagesCount() == 0; });
    }

    int deliveriesOf(const std::shared_ptr<InstantMessage>& message) const
    {
        // Counts repeats too: a message the simulator lists twice gives 2, which exposes a
        // duplicate after a resend.
        int n = 0;
        for (const SimDelivery& d : sim.deliveredMessages())
            n += d.msgId == QString::number(message->messageID()) ? 1 : 0;
        return n;
    }

private:
    std::int32_t lastId_ = 40;
};

} // namespace stest
