// Starts after a kill (SIGKILL) or a quit of the client program: what the profile held comes
// back, what the user added while it was stopped is taken up, and the saved session goes on.
#include "RoadFixture.h"

#include <QFileInfo>

namespace {

using namespace std::chrono_literals;

class RestartRoadTest : public RoadFixture {
protected:
    static constexpr std::chrono::milliseconds kBack{120000};

    QString documentsFile(const QString& name) const { return profile.documents.filePath(name); }
    bool signedOnAtLaunch()
    {
        return ptest::waitUntil([&] { return sim.listening(kAccount); }, kBack);
    }
};

TEST_F(RestartRoadTest, KilledBeforeItsFirstContactsSaveTheNextStartShowsTheRosterAndKeepsIt)
{
    ASSERT_TRUE(addAccountByProgram(kAccount, QStringLiteral("secret")));
    ASSERT_TRUE(client.start());
    ASSERT_TRUE(signedOnAtLaunch());
    ASSERT_FALSE(client.waitForLabel(QStringLiteral("Ann")).isEmpty());
    ASSERT_TRUE(ptest::waitUntil([&] { return QFileInfo::exists(documentsFile(QStringLiteral("pelluneIMNetwork"))); }));
    // The contacts are saved a few seconds after the roster came: the kill is before.
    const bool contactsSaved = QFileInfo::exists(documentsFile(QStringLiteral("pelluneIMBuddies")));
    client.kill();
    ASSERT_FALSE(contactsSaved) << "the contacts were saved before the kill";

    ASSERT_TRUE(client.start());
    ASSERT_TRUE(signedOnAtLaunch());
    expectRosterInGroups();
    EXPECT_EQ(sim.sessions(), 1) << "re-attached";
    client.screenshot(QStringLiteral("restart-roster-after-early-kill"));

    // Kept: after a quit the next start shows it from the profile and asks for nothing.
    ASSERT_TRUE(ptest::waitUntil([&] { return QFileInfo::exists(documentsFile(QStringLiteral("pelluneIMBuddies"))); }));
    EXPECT_EQ(client.quitByClosingTheWindow(), 0);
    const int signOns = sim.count(QStringLiteral("signon"));
    ASSERT_TRUE(client.start());
    ASSERT_TRUE(signedOnAtLaunch());
    expectRosterInGroups();
    ASSERT_TRUE(ptest::waitUntil([&] { return sim.count(QStringLiteral("listen")) > 0; }));
    ptest::spin(500ms);
    EXPECT_EQ(sim.count(QStringLiteral("signon")), signOns) << "the kept roster is asked for again";
}

// Three accounts at the simulator; the user adds them one by one.
class AddedAccountRoadTest : public RestartRoadTest {
protected:
    static inline const QString kWork = QStringLiteral("jabber:work@jabber.example");
    static inline const QString kHome = QStringLiteral("jabber:home@jabber.example");

    QString scenarioPath() const override
    {
        return qEnvironmentVariable("PELLUNE_SOURCE_DIR") + QStringLiteral("/tests/e2e/three-accounts.scenario");
    }
};

TEST_F(AddedAccountRoadTest, AnAccountAddedFromTheCommandLineSignsOnAtTheNextStartAfterAQuitOrAKill)
{
    ASSERT_TRUE(addAccountByProgram(kAccount, QStringLiteral("secret")));
    ASSERT_TRUE(client.start());
    ASSERT_TRUE(signedOnAtLaunch());
    ASSERT_FALSE(client.waitForLabel(QStringLiteral("Ann")).isEmpty());
    EXPECT_EQ(client.quitByClosingTheWindow(), 0);

    // Added while the client is stopped, to a profile that holds a session.
    ASSERT_TRUE(addAccountByProgram(kWork, QStringLiteral("secret")));
    ASSERT_TRUE(client.start());
    EXPECT_TRUE(ptest::waitUntil([&] { return sim.listening(kWork); }, kBack)) << "added after a quit";
    EXPECT_FALSE(client.waitForLabel(QStringLiteral("Wes")).isEmpty()) << "its roster";

    client.kill();
    ASSERT_TRUE(addAccountByProgram(kHome, QStringLiteral("secret")));
    ASSERT_TRUE(client.start());
    EXPECT_TRUE(ptest::waitUntil([&] { return sim.listening(kHome); }, kBack)) << "added after a kill";
    EXPECT_FALSE(client.waitForLabel(QStringLiteral("Hal")).isEmpty());
    for (const QString& account : {kAccount, kWork})
        EXPECT_TRUE(sim.listening(account)) << account.toStdString();
    EXPECT_FALSE(client.waitForLabel(QStringLiteral("Ann")).isEmpty());
    EXPECT_FALSE(client.waitForLabel(QStringLiteral("Wes")).isEmpty());
    EXPECT_EQ(sim.sessions(), 1) << "every start re-attached the first session";
    client.screenshot(QStringLiteral("restart-three-accounts"));
}

} // namespace
