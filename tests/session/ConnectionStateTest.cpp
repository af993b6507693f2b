// The saved session state: what it keeps in its archive and when the server has forgotten it.
#include "session/ConnectionState.h"
#include "platform/core/KeyedArchiver.h"
#include "platform/core/KeyedUnarchiver.h"
#include "session/SessionArchive.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Archives a copy of the state and decodes the bytes again, so the tests compare what survived the
// archive and not the object they filled in. A null result means that no ConnectionState came out,
// so callers assert on the pointer before they read a field.
std::shared_ptr<ConnectionState> roundTrip(const ConnectionState& state, QStringList* problems = nullptr)
{
    // Done on each round trip, so no test depends on another one having run first.
    registerSessionArchiveClasses();
    const QByteArray bytes =
        KeyedArchiver::archivedDataWithRootObject(ArchiveValue(std::make_shared<ConnectionState>(state)));
    KeyedUnarchiver coder = KeyedUnarchiver::fromData(bytes);
    const std::optional<ArchiveValue> root = coder.decodeRoot();
    // Copied only after decodeRoot, since decoding is what finds the problems, and before the
    // return, since the coder dies with this function.
    if (problems)
        *problems = coder.problems();
    return root ? root->toObject<ConnectionState>() : nullptr;
}

// The odd 123 milliseconds matter: a time cut to whole seconds on its way through the archive
// would no longer compare equal. Being fixed and in UTC, it gives the same results in any time
// zone.
const QDateTime kHeartbeat = QDateTime::fromMSecsSinceEpoch(1700000000123LL, Qt::UTC);

} // namespace

TEST(ConnectionState, ArchiveKeepsEveryField)
{
    ConnectionState state;
    state.setLastHeartBeatTime(kHeartbeat);
    state.setSessionToken(QStringLiteral("c0ffee"));
    state.setHost(QStringLiteral("relay.example"));
    state.setPort(4433);
    // The largest signed 32-bit value, so storage in a narrower type would show.
    state.setLastStanzaId(2147483647);
    // This value and the -3.25 below have exact binary forms, so plain equality is a fair check
    // that fraction and sign survive.
    state.setSessionTimeout(7200.5);
    state.setServerTimeDiff(-3.25);
    state.setSavedRosters({QStringLiteral("aim:alice"), QStringLiteral("jabber:me@jabber.example")});

    QStringList problems;
    const auto back = roundTrip(state, &problems);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(problems.isEmpty()) << problems.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(back->lastHeartBeatTime(), kHeartbeat);
    EXPECT_EQ(back->sessionToken(), QStringLiteral("c0ffee"));
    EXPECT_EQ(back->host(), QStringLiteral("relay.example"));
    EXPECT_EQ(back->port(), 4433);
    EXPECT_EQ(back->lastStanzaId(), 2147483647);
    EXPECT_EQ(back->sessionTimeout(), 7200.5);
    EXPECT_EQ(back->serverTimeDiff(), -3.25);
    EXPECT_EQ(back->savedRosters(),
              (QStringList{QStringLiteral("aim:alice"), QStringLiteral("jabber:me@jabber.example")}));
    EXPECT_EQ(back->archiveClassName(), QStringLiteral("ConnectionState"));
}

TEST(ConnectionState, MissingAndBrokenValuesComeBackEmpty)
{
    // A state made before the first batch: every key missing or empty.
    const auto empty = roundTrip(ConnectionState());
    ASSERT_NE(empty, nullptr);
    EXPECT_FALSE(empty->lastHeartBeatTime().isValid());
    // Stricter than isEmpty: an empty but non-null string would fail here.
    EXPECT_TRUE(empty->sessionToken().isNull());
    EXPECT_TRUE(empty->host().isNull());
    EXPECT_EQ(empty->port(), 0);
    EXPECT_EQ(empty->lastStanzaId(), 0);
    EXPECT_EQ(empty->sessionTimeout(), 0);
    EXPECT_TRUE(empty->savedRosters().isEmpty()) << "a state written before rosters were kept names none";
    EXPECT_TRUE(empty->isTimedout());

    // Times that are no numbers are damage: reported, so the file is kept aside, and read as 0.
    ConnectionState broken;
    broken.setLastHeartBeatTime(kHeartbeat);
    broken.setSessionTimeout(std::numeric_limits<double>::quiet_NaN());
    broken.setServerTimeDiff(std::numeric_limits<double>::infinity());
    QStringList problems;
    const auto back = roundTrip(broken, &problems);
    ASSERT_NE(back, nullptr);
    // One problem each for the NaN and the infinity; the valid heartbeat adds none.
    EXPECT_EQ(problems.size(), 2);
    EXPECT_EQ(back->sessionTimeout(), 0);
    EXPECT_EQ(back->serverTimeDiff(), 0);
    // The damaged timeout was read as 0, which falls back to 1200 seconds, counted from a
    // heartbeat that came through intact.
    EXPECT_EQ(back->timeoutTime(), kHeartbeat.addSecs(1200));
}

TEST(ConnectionState, TimesOutAtTheHeartbeatPlusTheSessionTimeout)
{
    struct Case {
        double sessionTimeout;
        double timeoutAfter; // seconds after the heartbeat
    };
    const Case cases[] = {
        {7200, 7200},
        {0, 1200}, // never told: the server's default
        {1.5, 1.5},
        {std::numeric_limits<double>::infinity(), 1200},
        {1e300, 100.0 * 366 * 24 * 3600}, // bounded, never past what a date can hold
        {-60, -60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sessionTimeout);
        ConnectionState state;
        state.setLastHeartBeatTime(kHeartbeat);
        state.setSessionTimeout(c.sessionTimeout);
        // Worked out in milliseconds to keep fractions: 1.5 seconds become 1500. The capped row
        // gives 3162240000000, which a qint64 holds easily.
        const QDateTime at = kHeartbeat.addMSecs(static_cast<qint64>(c.timeoutAfter * 1000));
        EXPECT_EQ(state.timeoutTime(), at);
        // The limit itself already counts as timed out; one millisecond earlier does not.
        EXPECT_FALSE(state.isTimedoutAt(at.addMSecs(-1)));
        EXPECT_TRUE(state.isTimedoutAt(at));
        EXPECT_TRUE(state.isTimedoutAt(at.addSecs(1)));
    }

    ConnectionState noHeartbeat;
    noHeartbeat.setSessionTimeout(7200);
    EXPECT_FALSE(noHeartbeat.timeoutTime().isValid());
    // Without a heartbeat there is no timeout time to compare with, so even a moment 30 years
    // before kHeartbeat counts as timed out.
    EXPECT_TRUE(noHeartbeat.isTimedoutAt(kHeartbeat.addYears(-30)));

    // Against the wall clock: a heartbeat a minute ago is still good for a session of an hour.
    ConnectionState recent;
    recent.setLastHeartBeatTime(QDateTime::currentDateTimeUtc().addSecs(-60));
    recent.setSessionTimeout(3600);
    EXPECT_FALSE(recent.isTimedout());
    // The heartbeat stays the same and only the limit shrinks: 60 seconds of age now exceed 30.
    recent.setSessionTimeout(30);
    EXPECT_TRUE(recent.isTimedout());
}
