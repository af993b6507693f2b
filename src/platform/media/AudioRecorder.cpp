/*
 * Records the default input as mono sound at kSampleRate. record() opens the writer, sets up a
 * resampler for the device's rate and starts the input, whose frames go through take() to be mixed
 * down, resampled, converted and written. stop() ends the input and completes the file. The
 * delegate hears of the result and of a write error on a later run-loop turn; once set, failed_
 * makes take() drop further frames and the final result false.
 */
#include "platform/media/AudioRecorder.h"

#include "platform/core/RunLoop.h"
#include "platform/media/AudioDevices.h"
#include "platform/media/AudioInput.h"

std::unique_ptr<AudioRecorder> AudioRecorder::create(const QString& path, QString* error)
{
    // The input is obtained first; the file is not opened before prepareToRecord().
    std::unique_ptr<AudioInput> input = AudioDevices::defaultInput();
    if (!input) {
        if (error != nullptr)
            *error = QStringLiteral("no audio input");
        return nullptr;
    }
    return std::unique_ptr<AudioRecorder>(new AudioRecorder(path, std::move(input)));
}

AudioRecorder::AudioRecorder(const QString& path, std::unique_ptr<AudioInput> input)
    : path_(path), input_(std::move(input)), writer_(kSampleRate)
{
}

AudioRecorder::~AudioRecorder()
{
    // The input's closure holds a bare this, so it must be stopped before the members go. Unlike
    // stop(), this tells the delegate nothing.
    if (input_)
        input_->stop();
}

bool AudioRecorder::prepareToRecord()
{
    // Makes it fine to call this ahead of record(), which calls it again.
    if (writer_.isOpen())
        return true;
    return writer_.open(path_);
}

bool AudioRecorder::record()
{
    if (recording_)
        return true;
    if (!prepareToRecord())
        return false;
    // Must exist before the input starts, because take() uses it for each piece.
    resampler_ = std::make_unique<LinearResampler>(input_->sampleRate(), kSampleRate);
    recording_ = input_->start([this](std::span<const std::int16_t> frames) { take(frames); });
    return recording_;
}

void AudioRecorder::take(std::span<const std::int16_t> interleaved)
{
    if (!recording_ || failed_)
        return;
    const std::vector<float> mono = PcmConvert::toMono(interleaved, input_->channelCount());
    const std::vector<float> resampled = resampler_->push(mono);
    // Kept in a member because updateMeters() measures the latest piece.
    lastPiece_.clear();
    lastPiece_.reserve(resampled.size());
    for (float v : resampled)
        lastPiece_.push_back(PcmConvert::toInt16(v));
    if (!writer_.write(lastPiece_)) {
        // A full disk: the file keeps what it holds, the rest is lost and the owner hears of it.
        failed_ = true;
        const QString error = writer_.errorString();
        // Put off to a later turn, so that what the delegate does, such as calling stop(), does
        // not happen inside the input's own callback.
        RunLoop::performLater(lifetime_, 0, [this, error] {
            if (delegate_ != nullptr)
                delegate_->audioRecorderEncodeErrorDidOccur(this, error);
        });
    }
}

void AudioRecorder::stop()
{
    if (!recording_)
        return;
    // Cleared first, so that take() ignores frames the input may still hand over while it is being
    // stopped.
    recording_ = false;
    input_->stop();
    // finish() stands on the left so that it runs even after a failed write; behind !failed_ it
    // would be skipped.
    const bool ok = writer_.finish() && !failed_;
    RunLoop::performLater(lifetime_, 0, [this, ok] {
        if (delegate_ != nullptr)
            delegate_->audioRecorderDidFinishRecording(this, ok);
    });
}

double AudioRecorder::currentTime() const
{
    // Follows the frames the writer has counted, not the clock: kSampleRate of them make one
    // second.
    return double(writer_.frameCount()) / kSampleRate;
}

void AudioRecorder::updateMeters()
{
    power_ = metering_ ? PcmConvert::averagePower(lastPiece_) : -160.0f;
}

float AudioRecorder::averagePowerForChannel(int channel) const
{
    return channel == 0 ? power_ : -160.0f;
}
