/*
 * Plays a sound held whole in memory, with pausing, seeking and a level meter. create() reads the
 * file and obtains an output, and play() starts that output at the saved frame. While playing_ is
 * set the output knows the position; otherwise pausedAt_ holds it, so each change of state must
 * keep the two in step. Positions are frames, one sample each, and rate_ turns them into seconds.
 */
#include "platform/media/AudioPlayer.h"

#include "platform/core/RunLoop.h"
#include "platform/media/AudioDevices.h"
#include "platform/media/PcmConvert.h"
#include "platform/media/WaveReader.h"

#include <algorithm>
#include <span>

std::unique_ptr<AudioPlayer> AudioPlayer::create(const QString& path, QString* error)
{
    std::optional<WaveReader::Sound> sound = WaveReader::read(path, error);
    if (!sound)
        return nullptr;
    std::unique_ptr<AudioOutput> output = AudioDevices::defaultOutput();
    if (!output) {
        if (error != nullptr)
            *error = QStringLiteral("no audio output");
        return nullptr;
    }
    // Shared and constant, so the player and the output can both hold the sound without copying
    // it.
    auto samples = std::make_shared<const std::vector<std::int16_t>>(std::move(sound->samples));
    return std::unique_ptr<AudioPlayer>(
        new AudioPlayer(std::move(samples), sound->sampleRate, std::move(output)));
}

AudioPlayer::AudioPlayer(AudioOutput::Samples samples, int rate, std::unique_ptr<AudioOutput> output)
    : samples_(std::move(samples)), rate_(rate), output_(std::move(output))
{
}

AudioPlayer::~AudioPlayer()
{
    // The closure given to the output holds a bare this, so playback has to end before the members
    // go.
    output_->stop();
}

bool AudioPlayer::play()
{
    if (playing_)
        return true;
    // A position at the end has nothing left to play, so the sound starts over.
    if (pausedAt_ >= samples_->size())
        pausedAt_ = 0;
    playing_ = output_->start(samples_, rate_, pausedAt_, [this] { finished(); });
    return playing_;
}

void AudioPlayer::finished()
{
    // The state is reset before the delegate is told, so the delegate can call play() at once and
    // hear the sound from the start.
    playing_ = false;
    pausedAt_ = 0;
    if (delegate_ != nullptr)
        delegate_->audioPlayerDidFinishPlaying(this, true);
}

void AudioPlayer::pause()
{
    if (!playing_)
        return;
    // Asked for while the output is still playing, before stop() ends that.
    pausedAt_ = output_->position();
    output_->stop();
    playing_ = false;
}

void AudioPlayer::stop()
{
    // pause() does nothing when not playing, so the reset below also rewinds a paused player.
    pause();
    pausedAt_ = 0;
}

std::size_t AudioPlayer::position() const
{
    return playing_ ? output_->position() : pausedAt_;
}

double AudioPlayer::duration() const
{
    return rate_ > 0 ? double(samples_->size()) / rate_ : 0;
}

double AudioPlayer::currentTime() const
{
    return rate_ > 0 ? double(position()) / rate_ : 0;
}

void AudioPlayer::setCurrentTime(double seconds)
{
    // A negative time becomes 0 and one past the end becomes the duration. At 8000 frames per
    // second, 1.5 seconds is frame 12000.
    const double frames = std::clamp(seconds, 0.0, duration()) * rate_;
    pausedAt_ = std::min(samples_->size(), std::size_t(frames));
    if (playing_) {
        // The output has no way to seek, so it is stopped and started again from the new frame.
        output_->stop();
        playing_ = output_->start(samples_, rate_, pausedAt_, [this] { finished(); });
    }
}

void AudioPlayer::updateMeters()
{
    if (!metering_) {
        power_ = -160.0f;
        return;
    }
    // The last 50 ms played.
    const std::size_t end = std::min(position(), samples_->size());
    // A twentieth of a second, 2205 frames at a rate of 44100. Nearer to the start than that,
    // begin stays 0, because the unsigned subtraction would wrap round.
    const std::size_t window = std::size_t(rate_ / 20);
    const std::size_t begin = end > window ? end - window : 0;
    power_ = PcmConvert::averagePower(std::span<const std::int16_t>(samples_->data() + begin, end - begin));
}

float AudioPlayer::averagePowerForChannel(int channel) const
{
    return channel == 0 ? power_ : -160.0f;
}
