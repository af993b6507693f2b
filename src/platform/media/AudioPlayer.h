#pragma once

#include "platform/core/Lifetime.h"
#include "platform/media/AudioOutput.h"

#include <QString>

#include <memory>

class AudioPlayer;

class AudioPlayerDelegate {
public:
    virtual ~AudioPlayerDelegate() = default;
    // The last sample was played (not after stop).
    virtual void audioPlayerDidFinishPlaying(AudioPlayer* player, bool successfully) = 0;
};

// Plays a WAVE file through the audio output: read whole on creation, so its duration is known
// at once; the time played is the output's position in it.
class AudioPlayer {
public:
    // None (the error says why) for a file that is no WAVE file or without an audio output.
    static std::unique_ptr<AudioPlayer> create(const QString& path, QString* error = nullptr);
    ~AudioPlayer();
    AudioPlayer(const AudioPlayer&) = delete;
    AudioPlayer& operator=(const AudioPlayer&) = delete;

    void setDelegate(AudioPlayerDelegate* delegate) { delegate_ = delegate; }
    void setMeteringEnabled(bool enabled) { metering_ = enabled; }
    bool prepareToPlay() { return true; }
    bool play();
    void pause();
    void stop();
    bool isPlaying() const { return playing_; }
    double duration() const;
    double currentTime() const;
    // Goes on from there when playing.
    void setCurrentTime(double seconds);
    void updateMeters();
    float averagePowerForChannel(int channel) const;

private:
    AudioPlayer(AudioOutput::Samples samples, int rate, std::unique_ptr<AudioOutput> output);
    std::size_t position() const;
    void finished();

    AudioOutput::Samples samples_;
    int rate_;
    std::unique_ptr<AudioOutput> output_;
    AudioPlayerDelegate* delegate_ = nullptr;
    bool metering_ = false;
    bool playing_ = false;
    std::size_t pausedAt_ = 0;
    float power_ = -160.0f;
    Lifetime lifetime_;
};
