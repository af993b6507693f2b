/*
 * Gives transport tests a simulated relay to talk to and recorders for what comes back.
 * TransportTest starts the simulator and installs a test application port; a test then signs on
 * over HTTP for a token and opens a session socket with it. Answers and errors of single calls
 * collect in a RecordingHandler, while a RecordingDelegate collects what the socket reports. Tests
 * wait on these recorders, or on the simulator's pending listens, before they check anything.
 * Application port, reachability provider and user defaults are shared by the whole process, so
 * TearDown puts them back.
 */
#pragma once

#include "SessionTestSupport.h"
#include "TestSupport.h"

#include "RelaySim.h"

#include "foundation/Preferences.h"
#include "platform/core/UserDefaults.h"
#include "platform/net/Reachability.h"
#include "platform/net/ReachabilityProvider.h"
#include "session/HttpConnection.h"
#include "session/InvocationBasedPacketHandler.h"
#include "session/Packet.h"
#include "session/PacketResponseHandler.h"
#include "session/SessionApplicationPort.h"
#include "session/SocketConnection.h"
#include "session/SocketConnectionDelegate.h"
#include "session/ZWError.h"

#include <QRegularExpression>
#include <QSet>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace stest {

using namespace std::chrono_literals;

// Every ending of one call, in the order they came.
struct RecordingHandler : PacketResponseHandler {
    // Handlers given the same order vector with different tags show in which order their answers
    // came. The vector is not owned and must outlive the handler.
    explicit RecordingHandler(double timeout = 20, std::vector<int>* order = nullptr, int tag = 0)
        : timeout(timeout), order(order), tag(tag)
    {
    }
    double timeout;
    std::vector<int>* order;
    int tag;
    std::vector<std::shared_ptr<Packet>> answers;
    std::vector<std::shared_ptr<ZWError>> errors;

    double timeoutSecs() const override { return timeout; }
    // Only answers leave a tag in the order vector; a call that ends in an error is missing from
    // it.
    void packetResponseReceived(const std::shared_ptr<Packet>& packet) override
    {
        answers.push_back(packet);
        if (order)
            order->push_back(tag);
    }
    void errorOccurred(const std::shared_ptr<ZWError>& error) override { errors.push_back(error); }
    // Answers and errors count together, so a call that ended twice, say with an answer and then
    // an error, gives 2.
    int endings() const { return static_cast<int>(answers.size() + errors.size()); }
    // The parameter hides the field of the same name: this wait is bounded by ptest::kPatience
    // unless told otherwise, not by the call's own timeout in seconds.
    bool waitEnded(std::chrono::milliseconds timeout = ptest::kPatience) const
    {
        return ptest::waitUntil([this] { return endings() > 0; }, timeout);
    }
};

// What a connection told its owner.
struct RecordingDelegate : SocketConnectionDelegate {
    int opened = 0;
    int failedOpening = 0;
    int closed = 0;
    std::vector<std::shared_ptr<Packet>> callbacks;
    // Runs after a failed opening as well as after a close. The matching count has already been
    // raised, so the hook can read it.
    std::function<void(SocketConnection&)> onClose;
    std::function<void(SocketConnection&, const std::shared_ptr<Packet>&)> onCallback;

    void connectionDidFailOpening(SocketConnection& connection) override
    {
        ++failedOpening;
        if (onClose)
            onClose(connection);
    }
    void connectionDidOpen(SocketConnection&) override { ++opened; }
    void connectionDidClose(SocketConnection& connection) override
    {
        ++closed;
        if (onClose)
            onClose(connection);
    }
    void connectionDidReceiveCallbackPacket(SocketConnection& connection,
                                            const std::shared_ptr<Packet>& packet) override
    {
        // Stored before the hook runs, so that the hook finds this packet as the last of the
        // callbacks.
        callbacks.push_back(packet);
        if (onCallback)
            onCallback(connection, packet);
    }
    // Either way for a connection to end counts here; a value above 1 for one connection means it
    // was told of its end twice.
    int ends() const { return failedOpening + closed; }
};

// The application as the session sees it.
struct TestApplicationPort : SessionApplicationPort {
    bool terminating = false;
    bool background = false;
    QByteArray token;
    bool isTerminating() const override { return terminating; }
    QByteArray deviceToken() const override { return token; }
    bool isInBackgroundState() const override { return background; }
};

// Answers the same flags for every host.
class FixedReachability : public ReachabilityProvider {
public:
    explicit FixedReachability(quint32 flags) : flags_(flags) {}
    std::optional<quint32> flagsForHost(const QString&) override { return flags_; }

private:
    quint32 flags_;
};

// A plain answer frame, put together by hand.
inline QByteArray plainAnswerFrame(int requestId, const QString& xml = successXml(),
                                   const QByteArray& extra = {})
{
    // Request id 7 with extra "a=b" gives the header "reqid=7&code=200&pl=t&a=b"; with no extra
    // the header stops at "pl=t", without a trailing separator.
    QByteArray header = "reqid=" + QByteArray::number(requestId) + "&code=200&pl=t";
    if (!extra.isEmpty())
        header += "&" + extra;
    return frame(header, xml.toUtf8());
}

// Signs aim:alice (password "secret") on over HTTP; answers the session token from the answer.
inline QString signOnOverHttp(const RelaySim& sim)
{
    auto handler = std::make_shared<RecordingHandler>();
    HttpConnection::callHttpUrl(sim.bootstrapUrl(), QStringLiteral("signon"),
                                {{QStringLiteral("accounts"), QStringLiteral("1")},
                                 {QStringLiteral("service0"), QStringLiteral("aim")},
                                 {QStringLiteral("user0"), QStringLiteral("alice")},
                                 {QStringLiteral("password0"), QStringLiteral("secret")},
                                 {QStringLiteral("timeout"), QStringLiteral("1200")}},
                                handler);
    EXPECT_TRUE(handler->waitEnded());
    // The expectation above does not stop the function, so this keeps front() off an empty list
    // when the call failed or timed out. The caller then gets an empty token.
    if (handler->answers.size() != 1)
        return {};
    // Attributes on the tag are allowed and an empty element does not match, so <sessionToken
    // a="b">xyz</sessionToken> gives "xyz".
    const auto match = QRegularExpression(QStringLiteral("<sessionToken[^>]*>([^<]+)</sessionToken>"))
                           .match(handler->answers.front()->rawXml());
    return match.hasMatch() ? match.captured(1) : QString();
}

// A simulator with one open account, the client signing on over HTTP and opening session sockets.
class TransportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        freshLog();
        SimScenario scenario;
        scenario.openSignOn = true;
        sim.loadScenario(scenario);
        // If the simulator does not start, the test body is skipped, but TearDown still runs and
        // must cope with a port that was never installed.
        ASSERT_TRUE(sim.start());
        port = std::make_shared<TestApplicationPort>();
        // The fixture keeps its own reference, so a test can change the port's fields after the
        // install.
        SessionApplicationPort::install(port);
    }

    void TearDown() override
    {
        SessionApplicationPort::install(nullptr);
        Reachability::setProvider(nullptr);
        // A setting one case made must not reach the next, whatever order they run in.
        for (const QString& key : std::as_const(settingsSet()))
            UserDefaults::standardUserDefaults().removeObjectForKey(key);
        settingsSet().clear();
        // Comes after the keys are removed, so that the next read of a preference finds them gone.
        Preferences::invalidate();
        Log::shutdown();
    }

    static void setPreference(const QString& key, const QVariant& value)
    {
        UserDefaults::standardUserDefaults().setObject(value, key);
        // Remembered so that TearDown can remove it. A key written straight to the user defaults
        // would stay behind for later tests.
        settingsSet().insert(key);
        Preferences::invalidate();
    }

    static QSet<QString>& settingsSet()
    {
        // Shared by all fixtures, as gtest makes a new one for each test, and reachable from the
        // static setPreference.
        static QSet<QString> keys;
        return keys;
    }

    // Signs one account on over HTTP; answers the session token from the answer.
    QString signOn() { return signOnOverHttp(sim); }

    // A session socket with the token; waits for its first listen to be answered.
    std::shared_ptr<SocketConnection> openSocket(const QString& token, RecordingDelegate& delegate,
                                                 std::int32_t startStanza = 0)
    {
        auto connection =
            SocketConnection::create(QStringLiteral("127.0.0.1"), sim.port(), token, startStanza);
        EXPECT_NE(connection, nullptr);
        if (!connection)
            return nullptr;
        // The delegate is passed as a plain pointer, so the caller must keep it alive for as long
        // as the connection may report to it.
        connection->setDelegate(&delegate);
        // With a token the first callback packet shows that the listen was answered. Without one
        // no such answer is awaited, and the socket only has to become valid. If a wait fails the
        // test is marked failed, but the connection is still returned.
        if (!token.isEmpty())
            EXPECT_TRUE(waitForCallbacks(delegate, 1)) << "first listen not answered";
        else
            EXPECT_TRUE(ptest::waitUntil([&] { return connection->isValid(); }));
        return connection;
    }

    // Waits until the connection has its next listen outstanding at the simulator.
    bool waitListening(const QString& token)
    {
        return ptest::waitUntil([&] { return sim.hasPendingListen(token); });
    }

    static bool waitForCallbacks(const RecordingDelegate& delegate, size_t n)
    {
        // Counts from the delegate's creation, not from this call: with 1 packet already recorded,
        // waiting for the next one means passing 2.
        return ptest::waitUntil([&] { return delegate.callbacks.size() >= n; });
    }

    // Filters the simulator's listens by connection number, which keeps those of one socket apart
    // from those of another using the same token.
    QList<SimCall> listensOn(quint64 connection) const
    {
        QList<SimCall> found;
        for (const SimCall& c : sim.calls(QStringLiteral("listen")))
            if (c.connection == connection)
                found.append(c);
        return found;
    }

    RelaySim sim;
    std::shared_ptr<TestApplicationPort> port;
};

} // namespace stest
