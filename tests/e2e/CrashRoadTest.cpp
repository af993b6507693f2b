// A busy chat with the client program killed (SIGKILL) at random moments: each start after a kill
// re-attaches to the session the server held, and every incoming message is stored exactly once.
#include "RoadFixture.h"

#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>

#include <sqlite3.h>

namespace {

using namespace std::chrono_literals;

// The incoming messages' texts in the client's store, each with how often it is there.
QHash<QString, int> storedIncoming(const QString& database)
{
    QHash<QString, int> counts;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(database.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 2000);
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT Message FROM Message WHERE Outgoing=0", -1, &statement, nullptr) ==
            SQLITE_OK) {
            while (sqlite3_step(statement) == SQLITE_ROW)
                ++counts[QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)))];
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return counts;
}

class CrashRoadTest : public RoadFixture {
protected:
    static constexpr int kKills = 8;
    static constexpr std::chrono::milliseconds kBack{120000};

    bool sendFromAnn(const QString& text)
    {
        return sim.ask(QStringLiteral("message %1 ann@jabber.example %2").arg(kAccount, text)) ==
               QLatin1String("ok");
    }
};

TEST_F(CrashRoadTest, KilledAtRandomMomentsItReattachesAndStoresEveryIncomingMessageOnce)
{
    ASSERT_TRUE(addAccountByProgram(kAccount, QStringLiteral("secret")));
    ASSERT_TRUE(client.start());
    ASSERT_TRUE(ptest::waitUntil([&] { return sim.listening(kAccount); })) << "not signed on at launch";
    ASSERT_TRUE(ptest::waitUntil(
        [&] { return QFileInfo::exists(profile.documents.filePath(QStringLiteral("pelluneIMNetwork"))); }))
        << "the new session is not written";

    QRandomGenerator random(36);
    QStringList sent;
    for (int kill = 0; kill < kKills; ++kill) {
        const int burst = 8 + int(random.bounded(8));
        const int killAt = int(random.bounded(burst));
        for (int i = 0; i < burst; ++i) {
            const QString text = QStringLiteral("crash-%1-%2").arg(kill).arg(i);
            ASSERT_TRUE(sendFromAnn(text));
            sent << text;
            if (i == killAt)
                client.kill();
            ptest::spin(std::chrono::milliseconds(random.bounded(60)));
        }
        ASSERT_TRUE(client.start());
        ASSERT_TRUE(ptest::waitUntil([&] { return sim.listening(kAccount); }, kBack))
            << "not back after kill " << kill;
    }

    const QString database = profile.documents.filePath(QStringLiteral("PelluneIM.sql"));
    ptest::waitUntil([&] { return storedIncoming(database).size() >= sent.size(); }, kBack);
    EXPECT_EQ(client.quitByClosingTheWindow(), 0);
    const QHash<QString, int> stored = storedIncoming(database);
    int missing = 0;
    int twice = 0;
    for (const QString& text : std::as_const(sent)) {
        missing += stored.value(text) == 0 ? 1 : 0;
        twice += stored.value(text) > 1 ? 1 : 0;
    }
    EXPECT_EQ(missing, 0) << "of " << sent.size() << " messages";
    EXPECT_EQ(twice, 0);
    EXPECT_EQ(stored.size(), sent.size());
    // A start before the contacts were saved signs on again inside the session, for the roster.
    EXPECT_EQ(sim.sessions(), 1) << "every start after a kill re-attached";
}

// At debug level a user's log holds what a crash report needs: killed outright, the client has
// in its file what it wrote before its last turns, not only what filled a buffer.
TEST_F(CrashRoadTest, KilledAtDebugLevelItsLogHoldsWhatCameBeforeItsLastTurn)
{
    ASSERT_TRUE(addAccountByProgram(kAccount, QStringLiteral("secret")));
    ASSERT_TRUE(client.start());
    ASSERT_TRUE(ptest::waitUntil([&] { return sim.listening(kAccount); })) << "not signed on at launch";
    const auto acked = [&] {
        return sim.ask(QStringLiteral("acked ") + kAccount).section(QLatin1Char(' '), 0, 0).toInt();
    };
    const int before = acked();
    ASSERT_TRUE(sendFromAnn(QStringLiteral("logged-before-the-kill")));
    // Stored and acknowledged, then two questions answered: turns after the one that logged it.
    ASSERT_TRUE(ptest::waitUntil([&] { return acked() > before; }));
    ASSERT_FALSE(client.labels().isEmpty());
    ASSERT_FALSE(client.labels().isEmpty());
    // The log's own thread writes what the turns gave it within moments.
    ptest::spin(std::chrono::milliseconds(200));
    client.kill();
    const QString log = profile.log();
    EXPECT_TRUE(log.contains(QLatin1String("logged-before-the-kill"))) << log.right(2000).toStdString();
    EXPECT_TRUE(log.endsWith(QLatin1Char('\n')));
}

} // namespace
