// The client program stopped (SIGSTOP, as a laptop suspended) while the server queues far more
// for it than one body may inflate to in one go: on waking it stores the whole backlog once, and
// the server drops it only then. An answer that cannot be read is said on screen and kept.
#include "RoadFixture.h"

#include <QHash>

#include <signal.h>
#include <sqlite3.h>

namespace {

using namespace std::chrono_literals;

// How often each incoming text is in the store.
QHash<QString, int> incomingCounts(const QString& database)
{
    QHash<QString, int> counts;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(database.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return counts;
    }
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT Message, COUNT(*) FROM Message WHERE Outgoing=0 GROUP BY Message", -1,
                           &statement, nullptr) == SQLITE_OK) {
        while (sqlite3_step(statement) == SQLITE_ROW)
            counts.insert(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))),
                          sqlite3_column_int(statement, 1));
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return counts;
}

class BacklogRoadTest : public RoadFixture {
protected:
    static constexpr std::chrono::milliseconds kStored{180000};
    static inline const QString kAnn = QStringLiteral("ann@jabber.example");

    void signOnAtLaunch()
    {
        ASSERT_TRUE(addAccountByProgram(kAccount, QStringLiteral("secret")));
        ASSERT_TRUE(client.start());
        ASSERT_TRUE(ptest::waitUntil([&] { return sim.listening(kAccount); })) << "not signed on at launch";
    }

    QString database() const { return profile.documents.filePath(QStringLiteral("PelluneIM.sql")); }

    int storedBacklog(const QHash<QString, int>& counts, int* twice = nullptr) const
    {
        int n = 0;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
            if (!it.key().startsWith(QStringLiteral("backlog ")))
                continue;
            ++n;
            if (twice != nullptr && it.value() > 1)
                ++*twice;
        }
        return n;
    }
};

TEST_F(BacklogRoadTest, ABacklogQueuedWhileTheClientWasStoppedIsStoredWholeOnceAndThenDropped)
{
    signOnAtLaunch();
    constexpr int kMessages = 700;
    constexpr int kLength = 50000;
    ASSERT_EQ(::kill(pid_t(client.processId()), SIGSTOP), 0);
    // 35 MB inflated in one answer, and one more message after it.
    const QString queued =
        sim.ask(QStringLiteral("backlog %1 %2 %3 %4").arg(kAccount, kAnn).arg(kMessages).arg(kLength));
    const QString behind = sim.ask(QStringLiteral("message %1 %2 behind the backlog").arg(kAccount, kAnn));
    ptest::spin(500ms);
    ASSERT_EQ(::kill(pid_t(client.processId()), SIGCONT), 0);
    ASSERT_EQ(queued, QStringLiteral("ok"));
    ASSERT_EQ(behind, QStringLiteral("ok"));

    QHash<QString, int> counts;
    ptest::waitUntil(
        [&] {
            counts = incomingCounts(database());
            return (storedBacklog(counts) == kMessages &&
                    counts.contains(QStringLiteral("behind the backlog"))) ||
                   !client.running();
        },
        kStored);
    ASSERT_TRUE(client.running());
    int twice = 0;
    EXPECT_EQ(storedBacklog(counts, &twice), kMessages);
    EXPECT_EQ(twice, 0);
    EXPECT_EQ(counts.value(QStringLiteral("behind the backlog")), 1);
    for (int n : {0, 1, 349, kMessages - 1}) {
        const QString start = QStringLiteral("backlog %1:").arg(n);
        bool found = false;
        for (auto it = counts.cbegin(); it != counts.cend() && !found; ++it)
            found = it.key().startsWith(start + QLatin1Char(' ')) && it.key().size() == kLength;
        EXPECT_TRUE(found) << "no whole message " << n;
    }
    // Stored, then acknowledged: the server holds nothing for the session any more.
    EXPECT_TRUE(ptest::waitUntil(
        [&] { return sim.ask(QStringLiteral("queued ") + kAccount) == QLatin1String("0"); }));
    EXPECT_TRUE(client.labels().filter(QStringLiteral("could not be read")).isEmpty());
    EXPECT_EQ(client.quitByClosingTheWindow(), 0);
}

TEST_F(BacklogRoadTest, AnAnswerThatCannotBeReadIsSaidOnScreenAndItsMessagesComeWithTheNext)
{
    signOnAtLaunch();
    ASSERT_FALSE(client.waitForLabel(QStringLiteral("Ann")).isEmpty());
    // The listen waiting now gets its answer whole; the answer to the one after it cannot be
    // deciphered.
    ASSERT_EQ(sim.ask(QStringLiteral("fault listen wrongkey")), QStringLiteral("ok"));
    ASSERT_EQ(sim.ask(QStringLiteral("message %1 %2 first").arg(kAccount, kAnn)), QStringLiteral("ok"));
    ASSERT_TRUE(
        ptest::waitUntil([&] { return incomingCounts(database()).contains(QStringLiteral("first")); }));
    ASSERT_TRUE(ptest::waitUntil([&] { return sim.listening(kAccount); }));
    ASSERT_EQ(sim.ask(QStringLiteral("backlog %1 %2 20 200").arg(kAccount, kAnn)), QStringLiteral("ok"));

    EXPECT_FALSE(
        client
            .waitForLabel(QStringLiteral("Messages from the server could not be read. The server keeps "
                                         "them, and they are asked for again."))
            .isEmpty());
    QHash<QString, int> counts;
    ptest::waitUntil([&] {
        counts = incomingCounts(database());
        return storedBacklog(counts) == 20;
    });
    int twice = 0;
    EXPECT_EQ(storedBacklog(counts, &twice), 20);
    EXPECT_EQ(twice, 0);
    EXPECT_EQ(counts.value(QStringLiteral("first")), 1);
    client.screenshot(QStringLiteral("unreadable-answer-told"));
    EXPECT_TRUE(ptest::waitUntil(
        [&] { return sim.ask(QStringLiteral("queued ") + kAccount) == QLatin1String("0"); }));
}

} // namespace
