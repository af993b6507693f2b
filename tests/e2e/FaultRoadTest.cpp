// The same road through the faults a user's machine meets: the server gone and back, a session
// that expired while the client was closed, garbage on the socket, a database file broken on disk.
#include "RoadFixture.h"

#include <QDir>
#include <QFile>

#include <algorithm>

namespace {

using namespace std::chrono_literals;

// Puts one fault at a time in the client's way and checks that it ends up listening again with its
// roster shown. Three tests start from signOnAtLaunch() and then disturb the server, the session
// or the socket; the last breaks the database before the first launch. The simulator's sign-on
// count tells a fresh sign-on from a session taken up again.
class FaultRoadTest : public RoadFixture {
protected:
    // Reconnecting waits out the client's back-off, which grows on a loaded machine.
    static constexpr std::chrono::milliseconds kReconnect{120000};

    // Its ASSERTs leave only this method, though the failure is still recorded against the test.
    void signOnAtLaunch()
    {
        ASSERT_TRUE(addAccountByProgram(kAccount, QStringLiteral("secret")));
        ASSERT_TRUE(client.start());
        ASSERT_TRUE(ptest::waitUntil([&] { return sim.listening(kAccount); })) << "not signed on at launch";
        ASSERT_FALSE(client.waitForLabel(QStringLiteral("Ann")).isEmpty());
    }
};

TEST_F(FaultRoadTest, TheSimulatorKilledAndStartedAgainIsSignedOnAgain)
{
    signOnAtLaunch();
    const quint16 port = sim.port();
    sim.kill();
    ASSERT_TRUE(sim.start(scenarioPath(), port)) << "the port could not be taken again";
    ASSERT_TRUE(ptest::waitUntil([&] { return sim.listening(kAccount); }, kReconnect))
        << "the client did not come back to the new server";
    // The count belongs to the new simulator process, so the sign-on at launch is not in it.
    EXPECT_EQ(sim.count(QStringLiteral("signon")), 1) << "the new server knew no session: one fresh sign-on";
    EXPECT_TRUE(client.running());
    expectRosterInGroups();
    client.screenshot(QStringLiteral("fault-server-restarted"));
}

TEST_F(FaultRoadTest, ASessionThatExpiredWhileTheClientWasClosedSignsOnAfresh)
{
    signOnAtLaunch();
    EXPECT_EQ(client.quitByClosingTheWindow(), 0);
    // Expired only after the client has quit, so it cannot notice before its next start.
    ASSERT_EQ(sim.ask(QStringLiteral("expire ") + kAccount), QStringLiteral("ok"));

    ASSERT_TRUE(client.start());
    // Two sign-ons, the launch's and the fresh one. Listening is asked for too, since the count
    // alone does not show that the sign-on was completed.
    ASSERT_TRUE(ptest::waitUntil(
        [&] { return sim.count(QStringLiteral("signon")) == 2 && sim.listening(kAccount); }, kReconnect))
        << "no fresh sign-on after the expired session";
    expectRosterInGroups();
    EXPECT_TRUE(client.running());
}

TEST_F(FaultRoadTest, GarbageOnTheSocketLeavesTheClientRunningAndListening)
{
    signOnAtLaunch();
    // Taken before the garbage is sent: listening alone could still be the old state, while a
    // higher count proves a new listen.
    const int listensBefore = sim.count(QStringLiteral("listen"));
    ASSERT_EQ(sim.ask(QStringLiteral("garbage ") + kAccount), QStringLiteral("ok"));
    ASSERT_TRUE(ptest::waitUntil(
        [&] { return sim.count(QStringLiteral("listen")) > listensBefore && sim.listening(kAccount); },
        kReconnect))
        << "the client stopped listening";
    EXPECT_TRUE(client.running());
    expectRosterInGroups();
    // One sign-on at launch and at most one more: both re-attaching and signing on afresh are
    // accepted.
    EXPECT_LE(sim.count(QStringLiteral("signon")), 2);
}

TEST_F(FaultRoadTest, ACorruptDatabaseAtStartIsSetAsideAndTheClientRunsWithAFreshOne)
{
    ASSERT_TRUE(addAccountByProgram(kAccount, QStringLiteral("secret")));
    const QString database = profile.documents.filePath(QStringLiteral("PelluneIM.sql"));
    // A fixed pattern, so the set-aside copy can be compared byte for byte. It begins 7, 138, 13,
    // which is not how an SQLite file begins.
    QByteArray garbage(8192, '\0');
    for (int i = 0; i < garbage.size(); ++i)
        garbage[i] = char((i * 131 + 7) & 0xff);
    ptest::writeFile(database, garbage);

    ASSERT_TRUE(client.start());
    ASSERT_TRUE(ptest::waitUntil([&] { return sim.listening(kAccount); })) << "not signed on at launch";
    expectRosterInGroups();
    const QStringList aside =
        QDir(profile.documentsPath()).entryList({QStringLiteral("PelluneIM.sql.corrupt-*")}, QDir::Files);
    // Fatal, because front() below needs an entry.
    ASSERT_EQ(aside.size(), 1) << "the broken file is not set aside";
    EXPECT_EQ(ptest::readFile(profile.documents.filePath(aside.front())), garbage) << "set aside intact";
    EXPECT_TRUE(ptest::readFile(database).startsWith("SQLite format 3")) << "a fresh store in its place";
    EXPECT_TRUE(profile.log().contains(QLatin1String("PelluneIM.sql")));
    // The user hears of it, with where the file was kept.
    EXPECT_FALSE(client.waitForLabel(QStringLiteral("File Set Aside")).isEmpty());
    const QStringList said = client.labels();
    // One label must name both the original path and the new file name.
    EXPECT_TRUE(std::any_of(said.cbegin(), said.cend(), [&](const QString& text) {
        return text.contains(database) && text.contains(aside.front());
    })) << said.join(QStringLiteral(" | ")).toStdString();
    client.screenshot(QStringLiteral("fault-database-set-aside"));
    ASSERT_TRUE(client.clickLabel(QStringLiteral("OK")));
    EXPECT_TRUE(client.waitForLabelGone(QStringLiteral("File Set Aside")));
    EXPECT_EQ(client.quitByClosingTheWindow(), 0);
}

} // namespace
