#pragma once

#include "ServerTestSupport.h"

#include "foundation/Log.h"
#include "model/BuddyAccount.h"
#include "model/HoxaAccount.h"
#include "session/InvocationBasedPacketHandler.h"

#include <QMap>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace stest {

// The parameters a call should arrive with; "*" stands for any value that is there.
using Expected = QMap<QString, QString>;

// What the simulator received, without the session token the socket adds.
inline QMap<QString, QString> withoutToken(const SimCall& call)
{
    QMap<QString, QString> params = call.params;
    params.remove(QStringLiteral("token"));
    return params;
}

inline ::testing::AssertionResult paramsMatch(const SimCall& call, const Expected& expected)
{
    const QMap<QString, QString> got = withoutToken(call);
    QStringList problems;
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        if (!got.contains(it.key()))
            problems << QStringLiteral("missing %1").arg(it.key());
        else if (it.value() != QLatin1String("*") && got.value(it.key()) != it.value())
            problems << QStringLiteral("%1=\"%2\", expected \"%3\"")
                            .arg(it.key(), got.value(it.key()), it.value());
    }
    for (auto it = got.cbegin(); it != got.cend(); ++it) {
        if (!expected.contains(it.key()))
            problems << QStringLiteral("unexpected %1=\"%2\"").arg(it.key(), it.value());
    }
    if (problems.isEmpty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << call.name.toStdString() << ": " << problems.join(u"; ").toStdString();
}

class CallsTest;

// One call as a table row: how to make it, what the simulator should receive, and the callback
// its reaction brings (none for calls it only records).
struct CallCase {
    const char* name;
    std::function<void(CallsTest&)> act;
    QString call;
    Expected params;
    std::optional<ServerCallback> then;
    SimCall::Transport transport = SimCall::Transport::Socket;
};

inline void PrintTo(const CallCase& c, std::ostream* os)
{
    *os << c.name;
}

// Two signed-on accounts with a roster (alice on AIM, heidi on Yahoo), one account that stays
// signed off (carol), and a thread-service account (me@pellune.example). Calls wait three seconds.
class CallsTest : public ServerTest {
public:
    using ServerTest::alice;
    using ServerTest::carol;
    using ServerTest::delegate;
    using ServerTest::heidi;
    using ServerTest::server;
    using ServerTest::token;
    using TransportTest::sim;
    static constexpr double kTimeout = 3.0;

    void SetUp() override
    {
        ServerTest::SetUp();
        if (HasFatalFailure())
            return;
        InvocationBasedPacketHandler::setDefaultTimeout(kTimeout);
        me = std::dynamic_pointer_cast<HoxaAccount>(
            own(user().hoxaAccountFromUsername(QStringLiteral("me@pellune.example"), 1001, 2001)));
    }

    SimScenario makeScenario() const override
    {
        SimScenario scenario = ServerTest::makeScenario();
        SimContact bob;
        bob.user = QStringLiteral("bob");
        bob.nickname = QStringLiteral("Bob");
        bob.groups = {QStringLiteral("Friends")};
        scenario.accounts[0].contacts = {bob};
        SimAccount hoxa = simAccount(QStringLiteral("hoxa"), QStringLiteral("me@pellune.example"));
        hoxa.userId = 1001;
        hoxa.credId = 2001;
        hoxa.verified = true;
        scenario.accounts.append(hoxa);
        scenario.verificationCode = QStringLiteral("4321");
        SimThread thread;
        thread.account = QStringLiteral("hoxa:me@pellune.example");
        thread.id = QStringLiteral("t-1");
        thread.subject = QStringLiteral("Plans");
        thread.members = {QStringLiteral("ann@pellune.example"), QStringLiteral("me@pellune.example"),
                          QStringLiteral("ben@pellune.example")};
        scenario.threads = {thread};
        return scenario;
    }

    static std::shared_ptr<UserAccount> own(std::shared_ptr<UserAccount> account)
    {
        account->setPassword(QStringLiteral("secret"));
        user().addUserAccount(account);
        return account;
    }

    void signOnAll() { signOn({alice, heidi, me}); }

    // A contact of an own account as the model files it.
    static std::shared_ptr<BuddyAccount> contact(const std::shared_ptr<UserAccount>& owner,
                                                 const QString& name,
                                                 const std::optional<QString>& nickname = std::nullopt)
    {
        auto c = user().buddyAccountByHandle(name, owner, true);
        if (nickname)
            c->setNickname(*nickname);
        return c;
    }

    // Waits for the next call of that name to arrive; answers it.
    std::optional<SimCall> waitCall(const QString& name, int count = 1)
    {
        if (!ptest::waitUntil([&] { return sim.callCount(name) >= count; }))
            return std::nullopt;
        return sim.calls(name).at(count - 1);
    }

    // Every answer written before it has been handled once the ping's own answer is back.
    bool barrier()
    {
        bool done = false;
        server->pingServerAsyncForTarget(lifetime, [&done](const std::shared_ptr<ZWError>&) { done = true; });
        return ptest::waitUntil([&] { return done; });
    }

    // Makes the call with every account signed on; checks what arrived, that the reaction came
    // and that nothing was reported.
    void checkCall(const CallCase& c)
    {
        signOnAll();
        const int before = c.then ? delegate.count(*c.then) : 0;
        c.act(*this);
        const auto call = waitCall(c.call);
        ASSERT_TRUE(call);
        EXPECT_TRUE(paramsMatch(*call, c.params));
        EXPECT_EQ(call->transport, c.transport);
        if (c.then) {
            EXPECT_TRUE(delegate.waitFor(*c.then, before + 1)) << Event::selectorName(*c.then);
        }
        ASSERT_TRUE(barrier());
        EXPECT_TRUE(errors().empty()) << errors().front()->message().toStdString();
    }

    std::vector<std::shared_ptr<ZWError>> errors() const
    {
        std::vector<std::shared_ptr<ZWError>> out;
        for (const Received& r : delegate.all(ServerCallback::exceptionOccurred))
            out.push_back(r.as<std::shared_ptr<ZWError>>());
        return out;
    }

    std::shared_ptr<HoxaAccount> me;
    Lifetime lifetime;
    ProgressRecorder progress;
};

// The call tables of each group of calls are instantiated against this one test.
class CallParametersTest : public CallsTest, public ::testing::WithParamInterface<CallCase> {};

} // namespace stest
