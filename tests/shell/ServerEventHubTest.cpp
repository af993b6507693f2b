// The server-event hub on its own: a session that names the hub as its delegate, against the relay
// simulator; the registry, the archives and the life cycle real, no application delegate.
#include "RelaySim.h"
#include "TestSupport.h"

#include "foundation/Log.h"
#include "foundation/Preferences.h"
#include "model/BuddyAccount.h"
#include "model/Chat.h"
#include "model/InstantMessage.h"
#include "model/ModelArchive.h"
#include "model/User.h"
#include "model/UserAccount.h"
#include "platform/core/UserDefaults.h"
#include "session/ContactEvent.h"
#include "session/HttpConnection.h"
#include "session/InvocationBasedPacketHandler.h"
#include "session/Server.h"
#include "session/SessionArchive.h"
#include "session/SocketConnection.h"
#include "shell/AppLifecycle.h"
#include "shell/ProfileArchives.h"
#include "shell/ServerEventHub.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

namespace {

using namespace std::chrono_literals;

// Puts the event hub between a Server session and the model, with RelaySim playing the relay. One
// test signs on over the wire and follows a message out and its echo back. The other two call the
// hub's delegate methods directly, without a session, to look at rosters taken in slices and at
// the sound that comes back late. The counters show which hooks the hub has run. Timeouts, the
// save delay and the user registry are static state, which SetUp sets and TearDown resets around
// each test.
class ServerEventHubTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The sign-on test searches the log for a line about saving, so the level must let it
        // through.
        Log::setLevel(Log::Trace);
        registerModelArchiveClasses();
        registerSessionArchiveClasses();
        User::resetForTesting();
        // A tenth of a second is soon waited out, yet leaves time to see the save still pending
        // right after a change.
        ProfileArchives::setSaveDelay(0.1);
        SocketConnection::setKeepAliveIntervals(1.0, 30.0);
        Server::setSignOnTimeout(5.0);
        HttpConnection::setRequestTimeout(5.0);
        InvocationBasedPacketHandler::setDefaultTimeout(2.0);
    }
    void TearDown() override
    {
        // The session goes first: it holds a pointer to the hub and talks to the simulator, which
        // is stopped next.
        server.reset();
        sim.stop();
        ProfileArchives::setSaveDelay(0);
        SocketConnection::setKeepAliveIntervals(0, 0);
        Server::setSignOnTimeout(0);
        HttpConnection::setRequestTimeout(0);
        InvocationBasedPacketHandler::setDefaultTimeout(0);
        User::resetForTesting();
    }

    static std::shared_ptr<UserAccount> alice()
    {
        const auto account = user().userAccountFromKey(QStringLiteral("aim:alice"));
        account->setPassword(QStringLiteral("secret"));
        return account;
    }
    // The key is the account key, a bar and the name, so bob is looked up as "aim:alice|bob". The
    // result is null while the registry has no such contact, and that is how the tests see one
    // arrive or go.
    static std::shared_ptr<BuddyAccount> contact(const QString& name)
    {
        return user().buddyAccountFromKey(QStringLiteral("aim:alice|") + name);
    }

    int badgeUpdates = 0;
    int activityEnds = 0;
    int batchesHandled = 0;
    RelaySim sim;
    std::unique_ptr<Server> server;
    ProfileArchives archives;
    AppLifecycle lifecycle;
    // Declared last because it is built from the members above it and must be destroyed before
    // them. The server pointer is still empty here; a unique_ptr can't be copied, so the hub takes
    // it by reference and sees the session a test assigns later.
    ServerEventHub hub{server, archives, lifecycle,
                       ServerEventHub::Hooks{.updateAppBadgeCount = [this] { ++badgeUpdates; },
                                             .networkActivityEnded = [this] { ++activityEnds; },
                                             .batchHandled = [this] { ++batchesHandled; }}};
};

} // namespace

TEST_F(ServerEventHubTest, ASessionSignedOnThroughTheHubFillsTheRegistryAndItsChats)
{
    SimScenario scenario;
    SimAccount simAlice{.service = QStringLiteral("aim"),
                        .user = QStringLiteral("alice"),
                        .password = QStringLiteral("secret")};
    SimContact bob;
    bob.user = QStringLiteral("bob");
    bob.groups = {QStringLiteral("Friends")};
    bob.mode = QStringLiteral("available");
    bob.echo = true;
    bob.echoPrefix = QStringLiteral("echo: ");
    simAlice.contacts = {bob};
    scenario.accounts = {simAlice};
    sim.loadScenario(scenario);
    ASSERT_TRUE(sim.start());
    UserDefaults::standardUserDefaults().setObject(sim.bootstrapUrl(), QStringLiteral("bootstrapUrl"));
    Preferences::invalidate();

    archives.loadUserAccounts();
    archives.loadBuddyAccounts();
    const auto account = alice();
    // With the hub as delegate, events now reach it from the connection and not from calls made by
    // the test.
    server = std::make_unique<Server>(&hub);
    ASSERT_TRUE(server->loginAccounts({account}));
    // Both are awaited, as the account may be online before the roster has brought bob into the
    // registry.
    ASSERT_TRUE(ptest::waitUntil([&] { return account->online() && contact(QStringLiteral("bob")); }, 20s));
    EXPECT_TRUE(contact(QStringLiteral("bob"))->groups().contains(QStringLiteral("Friends")));
    ASSERT_TRUE(ptest::waitUntil([&] { return activityEnds > 0 && badgeUpdates > 0; }))
        << "each handled batch ends the activity mark and updates the badge";

    auto message = InstantMessage::initWithUserAccount(account, QStringLiteral("bob"), QString(), true,
                                                       QDateTime::currentDateTimeUtc(), QStringLiteral("hi"));
    message->setMessageID(1);
    server->sendMessage(message);
    ASSERT_TRUE(ptest::waitUntil(
        [&] { return message->outgoingMessageState() == InstantMessage::OutgoingConfirmed; }, 20s));
    const auto chat = user().chatFromBuddyAccountAndCreateIfNotExists(contact(QStringLiteral("bob")));
    ASSERT_TRUE(ptest::waitUntil(
        [&] {
            const auto messages = chat->loadedMessages();
            return std::any_of(messages.cbegin(), messages.cend(),
                               [](const auto& m) { return m->text() == QStringLiteral("echo: hi"); });
        },
        20s));
    // What changed is saved a moment later.
    ASSERT_TRUE(ptest::waitUntil([&] { return !archives.isSavePending(); }));
    EXPECT_TRUE(Log::logContent().contains(QLatin1String("SAVE BUDDIES,")));
}

TEST_F(ServerEventHubTest, ALargeRosterGoesInBySlicesAndAContactEventWaitsForIt)
{
    const auto account = alice();
    QList<std::shared_ptr<BuddyAccount>> roster;
    // These contacts are constructed directly and not through the registry, so contact() finds one
    // only after the hub has put it in.
    for (int i = 0; i < 4500; ++i)
        roster.append(std::make_shared<BuddyAccount>(account, QStringLiteral("buddy%1").arg(i)));
    hub.contactChangesReceived(roster);
    EXPECT_GT(hub.pendingContactCount(), 0) << "not all in one turn";
    EXPECT_TRUE(contact(QStringLiteral("buddy0")));
    EXPECT_TRUE(archives.isSavePending());

    // The removal of a contact still to come finds the roster in first.
    hub.contactEventReceived(std::make_shared<ContactEvent>(ContactEvent::kRemoved, account,
                                                            QStringLiteral("buddy4400"), QString()));
    // The event loop hasn't turned since the roster arrived, so the event itself put in the
    // remainder. Had the removal run against the first slice alone, buddy4400 would not have been
    // there to remove, and a later slice would have added it.
    EXPECT_EQ(hub.pendingContactCount(), 0);
    EXPECT_FALSE(contact(QStringLiteral("buddy4400")));
    // The last of the 4500, which shows that the whole remainder went in and not just the part up
    // to buddy4400.
    EXPECT_TRUE(contact(QStringLiteral("buddy4499")));
}

TEST_F(ServerEventHubTest, ASoundHeldBackForAPushComesBackAfterTheNextBatch)
{
    hub.setDisableReceiveMessageSound(true);
    // The end of a batch, called by hand. The three hooks run once each inside this call, while
    // the sound stays off until a later turn of the event loop.
    hub.callbackReceived();
    EXPECT_TRUE(hub.isReceiveMessageSoundDisabled()) << "not in the same turn";
    EXPECT_EQ(activityEnds, 1);
    EXPECT_EQ(badgeUpdates, 1);
    EXPECT_EQ(batchesHandled, 1) << "the owner's step after the batch";
    ASSERT_TRUE(ptest::waitUntil([&] { return !hub.isReceiveMessageSoundDisabled(); }));
}
