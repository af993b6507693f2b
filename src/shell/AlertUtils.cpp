/*
 * Loads the application's short sounds as system sound ids and plays them, or vibrates, as the
 * preferences allow. The ids, the times of the last message sounds and the activity query sit in
 * one State reached through state(). Launch fills the ids, a later refresh replaces just the three
 * message sounds, and shutdown disposes of them all. An id of kNone plays nothing, so a sound
 * asked for before launch or after shutdown stays silent.
 */
#include "shell/AlertUtils.h"

#include "foundation/Log.h"
#include "foundation/Preferences.h"
#include "platform/core/Paths.h"
#include "platform/core/SteadyClock.h"
#include "platform/core/Tunable.h"

namespace {

struct State {
    SystemSoundID sentId = SystemSounds::kNone;
    SystemSoundID receivedId = SystemSounds::kNone;
    SystemSoundID receivedInactiveId = SystemSounds::kNone;
    SystemSoundID scrollUpId = SystemSounds::kNone;
    SystemSoundID scrollDownId = SystemSounds::kNone;
    SystemSoundID scrollRefreshId = SystemSounds::kNone;
    SystemSoundID mailSentId = SystemSounds::kNone;
    double lastReceiveSoundPlayed = 0;
    double lastSentSoundPlayed = 0;
    AlertUtils::ActiveQuery active;
};

State& state()
{
    static State s;
    // Static, so the fields are handed to the registry once, on the first call, when s already
    // exists.
    [[maybe_unused]] static const bool tracked = TunableRegistry::track(s.active) &&
                                                 TunableRegistry::track(s.lastReceiveSoundPlayed) &&
                                                 TunableRegistry::track(s.lastSentSoundPlayed);
    return s;
}

// A resource without a path is not created: the id stays kNone, the log shows the not-found
// status, and play() later does nothing.
SystemSoundID load(const QString& name, const QString& type, const char* label)
{
    SystemSoundID id = SystemSounds::kNone;
    const QString path = Paths::resourcePath(name, type);
    const int status = path.isEmpty() ? SystemSounds::kStatusFileNotFound : SystemSounds::create(path, &id);
    Log::info(
        [&] { return QStringLiteral("got %1 %2 status %3").arg(QLatin1String(label)).arg(id).arg(status); });
    return id;
}

// Takes the id by reference and resets it, so a second release of the same field does not dispose
// of it twice.
void release(SystemSoundID& id)
{
    if (id != SystemSounds::kNone)
        SystemSounds::dispose(id);
    id = SystemSounds::kNone;
}

void play(SystemSoundID id)
{
    if (id != SystemSounds::kNone)
        SystemSounds::play(id);
}

void vibrate()
{
    SystemSounds::play(SystemSounds::kVibrate);
}

bool isActive()
{
    // Without a query the application counts as active, which keeps the background sound from
    // being chosen.
    return !state().active || state().active();
}

} // namespace

void AlertUtils::onApplicationLaunched()
{
    State& s = state();
    // Released before loading, so that a repeated launch call does not lose ids still in use. The
    // message sounds get the same treatment in refreshAlertSounds().
    release(s.scrollUpId);
    release(s.scrollDownId);
    release(s.scrollRefreshId);
    release(s.mailSentId);
    s.scrollUpId = load(QStringLiteral("scroll_up"), QStringLiteral("caf"), "scrollUpId");
    s.scrollDownId = load(QStringLiteral("scroll_down"), QStringLiteral("caf"), "scrollDownId");
    s.scrollRefreshId = load(QStringLiteral("scroll_refresh"), QStringLiteral("caf"), "scrollRefreshId");
    s.mailSentId = load(QStringLiteral("mail_sent"), QStringLiteral("caf"), "mailSent");
    refreshAlertSounds();
}

// Has to run again after the sound theme or the background sound changes, since playing uses the
// loaded ids and does not read those two preferences. With the prefix "x" the files are
// "x_sent.caf" and "x_received.caf".
void AlertUtils::refreshAlertSounds()
{
    State& s = state();
    const QString prefix = Preferences::soundThemePrefix();
    Log::info([&] { return QStringLiteral("sound theme: %1").arg(prefix); });
    release(s.sentId);
    release(s.receivedId);
    release(s.receivedInactiveId);
    s.sentId = load(QStringLiteral("%1_sent").arg(prefix), QStringLiteral("caf"), "sentId");
    s.receivedId = load(QStringLiteral("%1_received").arg(prefix), QStringLiteral("caf"), "receivedId");
    const QString background = Preferences::soundForBackgroundNotificationFor();
    // With no background sound chosen, the id stays kNone from the release above, and
    // playReceivedAlert() falls back to the ordinary received sound.
    if (!background.isEmpty()) {
        // Split at the first dot: "ding.caf" gives "ding" and "caf", but "a.b.caf" gives "a" and
        // "b.caf". Without a dot the type is empty.
        const qsizetype dot = background.indexOf(QLatin1Char('.'));
        const QString name = dot < 0 ? background : background.left(dot);
        const QString type = dot < 0 ? QString() : background.mid(dot + 1);
        s.receivedInactiveId = load(name, type, "receivedInactiveId");
    }
}

void AlertUtils::onApplicationShutdown()
{
    State& s = state();
    for (SystemSoundID* id : {&s.sentId, &s.receivedId, &s.receivedInactiveId, &s.scrollUpId, &s.scrollDownId,
                              &s.scrollRefreshId, &s.mailSentId})
        release(*id);
}

void AlertUtils::playSentAlert()
{
    if (!Preferences::isSoundOnSend())
        return;
    State& s = state();
    const double t = SteadyClock::now();
    // Skipped calls leave the time alone, so the second is counted from the last call that got
    // through: sends at 10.0, 10.6 and 11.1 play, skip and play.
    if (t - s.lastSentSoundPlayed < 1.0) {
        Log::info(QStringLiteral("just played sent sound, skipping"));
        return;
    }
    play(s.sentId);
    s.lastSentSoundPlayed = t;
}

void AlertUtils::playReceivedAlert()
{
    State& s = state();
    const double t = SteadyClock::now();
    // This limit comes before the vibration too, so a flood of messages neither buzzes nor sounds
    // more than once in 5 seconds.
    if (t - s.lastReceiveSoundPlayed < 5.0) {
        // Once a message in a flood: the entry goes as the bytes it is written in.
        if (Log::isInfoEnabled())
            Log::writeUtf8("just played alert sound, skipping", Log::Info);
        return;
    }
    if (Preferences::isVibrateOn())
        vibrate();
    // The background sound depends on having been loaded and on the application being inactive;
    // the sound-on-receive setting is asked only in the other branch.
    if (s.receivedInactiveId != SystemSounds::kNone && !isActive())
        play(s.receivedInactiveId);
    else if (Preferences::isSoundOnReceive())
        play(s.receivedId);
    // Set even when the settings allowed neither sound nor vibration, so the 5 seconds run from
    // this call either way.
    s.lastReceiveSoundPlayed = t;
}

void AlertUtils::playErrorAlert()
{
    if (Preferences::isVibrateOn())
        vibrate();
}

void AlertUtils::playStartRecordingAlert()
{
    if (Preferences::isVibrateForStartStopRecording())
        vibrate();
}

void AlertUtils::playStopRecordingAlert()
{
    if (Preferences::isVibrateForStartStopRecording())
        vibrate();
}

void AlertUtils::testVibrate()
{
    if (Preferences::isVibrateOn())
        vibrate();
}

// The test functions skip the time limits and leave the stored times alone, so trying a sound does
// not silence the next real alert.
void AlertUtils::testSendSound()
{
    if (Preferences::isSoundOnSend())
        play(state().sentId);
}

void AlertUtils::testReceiveSound()
{
    if (Preferences::isSoundOnReceive())
        play(state().receivedId);
}

void AlertUtils::testBackgroundSound()
{
    // No setting is asked here; silence means that no background sound is loaded.
    play(state().receivedInactiveId);
}

// Arming the pull plays the scroll-down sound and disarming it the scroll-up one.
void AlertUtils::playScrollPullArmedSound()
{
    play(state().scrollDownId);
}

void AlertUtils::playScrollPullDisarmedSound()
{
    play(state().scrollUpId);
}

void AlertUtils::playScrollRefreshSound()
{
    play(state().scrollRefreshId);
}

void AlertUtils::playMailSentSound()
{
    play(state().mailSentId);
}

void AlertUtils::setApplicationActiveQuery(ActiveQuery query)
{
    // An empty query is allowed and makes isActive() answer true again.
    state().active = std::move(query);
}

SystemSoundID AlertUtils::sentId() { return state().sentId; }
SystemSoundID AlertUtils::receivedId() { return state().receivedId; }
SystemSoundID AlertUtils::receivedInactiveId() { return state().receivedInactiveId; }
SystemSoundID AlertUtils::scrollUpId() { return state().scrollUpId; }
SystemSoundID AlertUtils::scrollDownId() { return state().scrollDownId; }
SystemSoundID AlertUtils::scrollRefreshId() { return state().scrollRefreshId; }
SystemSoundID AlertUtils::mailSentId() { return state().mailSentId; }
