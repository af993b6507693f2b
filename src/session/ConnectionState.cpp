/*
 * Works out when a session expires from its last heartbeat and time-out, and saves and restores
 * the session's fields under string keys. isTimedout supplies the current UTC time to
 * isTimedoutAt, which relies on timeoutTime, so the expiry rule sits in one place. Encoding and
 * decoding use the same key constants and must stay in step field by field.
 */
#include "session/ConnectionState.h"

#include "foundation/Log.h"
#include "platform/core/KeyedArchiver.h"
#include "platform/core/KeyedUnarchiver.h"

#include <algorithm>
#include <cmath>

namespace {

// These names are part of the archive format: after a rename, values saved under the old name are
// no longer found.
const QString kHeartbeatKey = QStringLiteral("heartbeat");
const QString kTokenKey = QStringLiteral("token");
const QString kHostKey = QStringLiteral("host");
const QString kPortKey = QStringLiteral("port");
const QString kLastStanzaKey = QStringLiteral("lastStanza");
const QString kSessionTimeoutKey = QStringLiteral("sessionTimeout");
const QString kServerTimeDiffKey = QStringLiteral("serverTimeDiff");
const QString kSavedRostersKey = QStringLiteral("rosters");

// A century either way: far enough for any real time-out, near enough to stay a valid date.
constexpr double kSecondsBound = 100.0 * 366 * 24 * 3600;

// NaN or infinity becomes 0 and is reported to the coder, and decoding goes on. For the session
// time-out, 0 then selects the default of 1200 seconds.
double finiteOrZero(KeyedUnarchiver& coder, const QString& key)
{
    const double value = coder.decodeDouble(key);
    if (std::isfinite(value))
        return value;
    coder.reportProblem(QStringLiteral("%1 is not a number").arg(key));
    return 0;
}

} // namespace

QDateTime ConnectionState::timeoutTime() const
{
    if (!lastHeartBeatTime_.isValid())
        return {};
    // The setter takes any double, so values that are not finite are caught here too. The clamp
    // keeps the milliseconds below near 3.16e12 at most, well inside a qint64; a negative time-out
    // stays negative and puts the expiry before the heartbeat.
    const double seconds = sessionTimeout_ == 0 || !std::isfinite(sessionTimeout_)
                               ? kDefaultSessionTimeout
                               : std::clamp(sessionTimeout_, -kSecondsBound, kSecondsBound);
    Log::debug([&] {
        return QStringLiteral("lastHB: %1, to: %2")
            .arg(lastHeartBeatTime_.toString(Qt::ISODateWithMs), QString::number(seconds, 'f', 6));
    });
    return lastHeartBeatTime_.addMSecs(static_cast<qint64>(std::llround(seconds * 1000.0)));
}

bool ConnectionState::isTimedout() const
{
    return isTimedoutAt(QDateTime::currentDateTimeUtc());
}

bool ConnectionState::isTimedoutAt(const QDateTime& now) const
{
    const QDateTime timeout = timeoutTime();
    // The expiry moment itself counts as timed out: a heartbeat at 12:00:00 with 1200 seconds is
    // expired from 12:20:00 on. Without a heartbeat there is nothing to re-attach to, so that is
    // timed out as well.
    return !timeout.isValid() || timeout <= now;
}

QString ConnectionState::archiveClassName() const
{
    return QString::fromLatin1(kClassName);
}

void ConnectionState::encodeWithCoder(KeyedArchiver& coder) const
{
    coder.encodeDate(lastHeartBeatTime_, kHeartbeatKey);
    coder.encodeString(sessionToken_, kTokenKey);
    coder.encodeString(host_, kHostKey);
    coder.encodeInt32(port_, kPortKey);
    coder.encodeInt32(lastStanzaId_, kLastStanzaKey);
    coder.encodeDouble(sessionTimeout_, kSessionTimeoutKey);
    coder.encodeDouble(serverTimeDiff_, kServerTimeDiffKey);
    coder.encodeStringList(savedRosters_, kSavedRostersKey);
}

std::shared_ptr<ConnectionState> ConnectionState::initWithCoder(KeyedUnarchiver& coder)
{
    auto state = std::make_shared<ConnectionState>();
    state->lastHeartBeatTime_ = coder.decodeDate(kHeartbeatKey);
    state->sessionToken_ = coder.decodeString(kTokenKey);
    state->host_ = coder.decodeString(kHostKey);
    state->port_ = coder.decodeInt32(kPortKey);
    state->lastStanzaId_ = coder.decodeInt32(kLastStanzaKey);
    state->sessionTimeout_ = finiteOrZero(coder, kSessionTimeoutKey);
    state->serverTimeDiff_ = finiteOrZero(coder, kServerTimeDiffKey);
    state->savedRosters_ = coder.decodeStringList(kSavedRostersKey);
    return state;
}
