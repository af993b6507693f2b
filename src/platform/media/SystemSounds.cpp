/*
 * Keeps registered sound files in one process-wide table and plays them by handle. create() checks
 * the file, prepares an effect if there is an audio output and gives out the handle that the other
 * calls look up. play() records a request for a known handle before it touches the effect, so the
 * record is the same on a machine without sound.
 */
#include "platform/media/SystemSounds.h"

#include "platform/core/PlatformLog.h"

#include <QAudioDevice>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>

#include <memory>

namespace {

struct Registered {
    QString path;
    QString name;
    // Null when there was no audio output at registration; play() then only records.
    std::unique_ptr<QSoundEffect> effect;
};

struct State {
    QHash<SystemSoundID, std::shared_ptr<Registered>> sounds;
    // The first handle is one above kVibrate (4095), which keeps the two apart.
    SystemSoundID next = 4096;
    std::vector<SystemSounds::Played> played;
    int output = -1; // unknown until asked
};

State& state()
{
    static State s;
    return s;
}

// A RIFF/WAVE header: what the sound files hold whatever their name says.
bool looksLikeWave(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = f.read(12);
    return head.size() == 12 && head.startsWith("RIFF") && head.mid(8, 4) == "WAVE";
}

} // namespace

bool SystemSounds::hasOutput()
{
    State& s = state();
    // Qt is asked once and the answer kept, so devices that come or go later do not change it.
    if (s.output < 0)
        s.output = QMediaDevices::audioOutputs().isEmpty() ? 0 : 1;
    return s.output == 1;
}

int SystemSounds::create(const QString& filePath, SystemSoundID* id)
{
    // Cleared before the checks, so that each failure return below leaves kNone behind.
    if (id != nullptr)
        *id = kNone;
    if (filePath.isEmpty() || !QFileInfo(filePath).isFile())
        return kStatusFileNotFound;
    if (!looksLikeWave(filePath))
        return kStatusUnsupported;
    State& s = state();
    auto sound = std::make_shared<Registered>();
    sound->path = filePath;
    sound->name = QFileInfo(filePath).fileName();
    if (hasOutput()) {
        sound->effect = std::make_unique<QSoundEffect>();
        sound->effect->setSource(QUrl::fromLocalFile(filePath));
    }
    const SystemSoundID handle = s.next++;
    s.sounds.insert(handle, sound);
    if (id != nullptr)
        *id = handle;
    return kStatusOk;
}

void SystemSounds::dispose(SystemSoundID id)
{
    state().sounds.remove(id);
}

bool SystemSounds::isRegistered(SystemSoundID id)
{
    return state().sounds.contains(id);
}

QString SystemSounds::nameOf(SystemSoundID id)
{
    if (id == kVibrate)
        return QStringLiteral("vibrate");
    const auto sound = state().sounds.value(id);
    return sound ? sound->name : QString();
}

void SystemSounds::play(SystemSoundID id)
{
    State& s = state();
    if (id == kVibrate) {
        s.played.push_back({id, QStringLiteral("vibrate")});
        return;
    }
    // An unknown or disposed handle gives a null pointer, and the call ends without a record.
    const auto sound = s.sounds.value(id);
    if (!sound)
        return;
    s.played.push_back({id, sound->name});
    if (sound->effect) {
        // A sound still playing is cut off and starts again from its beginning.
        if (sound->effect->isPlaying())
            sound->effect->stop();
        sound->effect->play();
    }
}

const std::vector<SystemSounds::Played>& SystemSounds::played()
{
    return state().played;
}

void SystemSounds::clearPlayed()
{
    state().played.clear();
}
