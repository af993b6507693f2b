#pragma once

#include <QString>

#include <cstdint>
#include <vector>

using SystemSoundID = std::uint32_t;

// Short interface sounds, registered once from a file and played by handle. Playing returns at
// once; the sound goes out through Qt Multimedia when the machine has an audio output, and every
// play (and every vibration, which a desktop cannot do) is recorded, so tests can tell what was
// heard. Main thread only.
class SystemSounds {
public:
    static constexpr SystemSoundID kNone = 0;
    // The handle that stands for the vibration motor.
    static constexpr SystemSoundID kVibrate = 4095;
    // Status codes of create.
    static constexpr int kStatusOk = 0;
    static constexpr int kStatusFileNotFound = -43;
    static constexpr int kStatusUnsupported = -50;

    struct Played {
        SystemSoundID id;
        // The file's name without folder ("default_sent.caf"), or "vibrate".
        QString name;
    };

    // Registers the sound file; *id gets the new handle, or kNone on failure (the status says why).
    static int create(const QString& filePath, SystemSoundID* id);
    static void dispose(SystemSoundID id);
    static void play(SystemSoundID id);
    static bool isRegistered(SystemSoundID id);
    static QString nameOf(SystemSoundID id);

    static const std::vector<Played>& played();
    static void clearPlayed();
    // Whether sounds reach a speaker (false on machines without audio output, as in CI).
    static bool hasOutput();
};
