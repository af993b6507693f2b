/*
 * Checks how Reachability turns a host's network flags into a yes or no and how it reports their
 * changes. Most tests install a scripted provider in place of the system's; they set flags on it,
 * and observers obtained with forHost() read them back. A change passes from the provider's signal
 * to the observer, which calls back on a later turn of the event loop and only if its own host's
 * flags differ. The last test runs against the system provider instead.
 */
#include "platform/net/Reachability.h"
#include "platform/net/ReachabilityProvider.h"

#include <gtest/gtest.h>

#include <QHash>

#include <vector>

#include "TestSupport.h"

using namespace std::chrono_literals;

namespace {

// The network state a test decides: flags per host, none meaning they cannot be read.
class ScriptedProvider : public ReachabilityProvider {
public:
    // No entry means the flags cannot be read, which differs from an entry of 0, where they were
    // read and the host is not reachable.
    std::optional<quint32> flagsForHost(const QString& host) override
    {
        if (!flags.contains(host))
            return std::nullopt;
        return flags.value(host);
    }
    // The value is stored before the signal because changed() names no host: each observer has to
    // read its own flags again to find out whether it is concerned.
    void set(const QString& host, quint32 value)
    {
        flags.insert(host, value);
        Q_EMIT changed();
    }
    QHash<QString, quint32> flags;
};

class ReachabilityTest : public ::testing::Test {
protected:
    // The provider is shared by the whole process, so TearDown puts the default back for the tests
    // that follow.
    void SetUp() override { Reachability::setProvider(provider); }
    void TearDown() override { Reachability::setProvider(nullptr); }
    std::shared_ptr<ScriptedProvider> provider = std::make_shared<ScriptedProvider>();
};

TEST_F(ReachabilityTest, ReachableMeansNoConnectionToMakeFirstUnlessCellular)
{
    // Reachable with ConnectionRequired fails, and adding IsWWAN makes it pass. IsWWAN without
    // Reachable does not help.
    const struct {
        quint32 flags;
        bool reachable;
    } table[] = {
        {0, false},
        {Reachability::FlagReachable, true},
        {Reachability::FlagReachable | Reachability::FlagConnectionRequired, false},
        {Reachability::FlagReachable | Reachability::FlagConnectionRequired | Reachability::FlagIsWWAN, true},
        {Reachability::FlagConnectionRequired | Reachability::FlagIsWWAN, false},
    };
    const auto reachability = Reachability::forHost(QStringLiteral("relay.example"));
    ASSERT_NE(reachability, nullptr);
    for (const auto& row : table) {
        // Written straight into the map, with no signal. The observer created earlier has to ask
        // the provider at each call and not rely on a remembered value.
        provider->flags.insert(QStringLiteral("relay.example"), row.flags);
        EXPECT_EQ(reachability->flags(), std::optional<quint32>(row.flags));
        EXPECT_EQ(reachability->isReachable(), row.reachable) << row.flags;
    }
    provider->flags.clear();
    EXPECT_FALSE(reachability->flags().has_value());
    EXPECT_FALSE(reachability->isReachable());
    // An empty host gives no observer at all, so callers have to check the pointer.
    EXPECT_EQ(Reachability::forHost(QString()), nullptr);
}

TEST_F(ReachabilityTest, TellsEachChangeOnceOnALaterTurn)
{
    provider->flags.insert(QStringLiteral("relay.example"), Reachability::FlagReachable);
    const auto reachability = Reachability::forHost(QStringLiteral("relay.example"));
    std::vector<quint32> told;
    reachability->setChangeCallback([&](quint32 flags) { told.push_back(flags); });

    provider->set(QStringLiteral("relay.example"), 0);
    // The callback does not run inside set(); the caller's code finishes first.
    EXPECT_TRUE(told.empty());
    ASSERT_TRUE(ptest::waitUntil([&] { return !told.empty(); }));
    // Another host's change, and a change back and forth within one turn, tell nothing new.
    provider->set(QStringLiteral("other.example"), Reachability::FlagReachable);
    // Both changes fall in one turn and end at 0, the value last told, so the observer stays
    // silent.
    provider->set(QStringLiteral("relay.example"), Reachability::FlagReachable);
    provider->set(QStringLiteral("relay.example"), 0);
    ptest::spin(50ms);
    provider->set(QStringLiteral("relay.example"), Reachability::FlagReachable | Reachability::FlagIsWWAN);
    ASSERT_TRUE(ptest::waitUntil([&] { return told.size() == 2; }));
    ptest::spin(50ms);
    EXPECT_EQ(told, std::vector<quint32>({0u, Reachability::FlagReachable | Reachability::FlagIsWWAN}));
}

TEST_F(ReachabilityTest, AnObserverMayBeDestroyedInsideItsCallback)
{
    provider->flags.insert(QStringLiteral("relay.example"), Reachability::FlagReachable);
    auto reachability = Reachability::forHost(QStringLiteral("relay.example"));
    // The callback destroys the observer that is running it, and the change below must then reach
    // nobody.
    reachability->setChangeCallback([&](quint32) { reachability.reset(); });
    provider->set(QStringLiteral("relay.example"), 0);
    ASSERT_TRUE(ptest::waitUntil([&] { return reachability == nullptr; }));
    provider->set(QStringLiteral("relay.example"), Reachability::FlagReachable);
    ptest::spin(20ms);
}

TEST(SystemReachability, LoopbackHostsAreReachableAndOthersGetAnAnswer)
{
    // No provider set means the system's own is used.
    Reachability::setProvider(nullptr);
    // Covers names, both address families, the bracketed IPv6 form used in URLs, and a loopback
    // address other than 127.0.0.1.
    for (const char* host : {"127.0.0.1", "localhost", "::1", "[::1]", "127.3.4.5"}) {
        const auto reachability = Reachability::forHost(QString::fromLatin1(host));
        const std::optional<quint32> flags = reachability->flags();
        ASSERT_TRUE(flags.has_value()) << host;
        EXPECT_TRUE(reachability->isReachable()) << host;
        EXPECT_NE(*flags & Reachability::FlagIsLocalAddress, 0u) << host;
    }
    // Asks just for an answer, not for its value, since the machine running the test may have no
    // network.
    EXPECT_TRUE(Reachability::forHost(QStringLiteral("relay.example.com"))->flags().has_value());
}

} // namespace
