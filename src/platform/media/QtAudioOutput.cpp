/*
 * Plays mono 16-bit samples from memory. start() converts everything up front: the samples from
 * the offset on become floats, are resampled to the device's rate and land in buffer_ in its
 * preferred format, where the sink reads them. stateChanged() notices the end and schedules the
 * finished callback, while position() turns played time back into an index in the caller's
 * samples.
 */
#include "platform/media/QtAudioOutput.h"

#include "platform/core/DispatchGuard.h"
#include "platform/core/RunLoop.h"
#include "platform/media/PcmConvert.h"

#include <QAudioSink>

QtAudioOutput::QtAudioOutput(const QAudioDevice& device) : device_(device) {}

QtAudioOutput::~QtAudioOutput()
{
    stop();
}

bool QtAudioOutput::start(Samples samples, int sampleRate, std::size_t offset, std::function<void()> finished)
{
    stop();
    if (!samples || sampleRate <= 0)
        return false;
    // An offset past the end is cut to the length: 500 in 300 samples becomes 300, and count_ is
    // then 0.
    offset = std::min(offset, samples->size());
    const QAudioFormat format = device_.preferredFormat();
    std::vector<float> mono;
    mono.reserve(samples->size() - offset);
    for (std::size_t i = offset; i < samples->size(); ++i)
        mono.push_back(float((*samples)[i]) / 32768.0f);
    LinearResampler resampler(sampleRate, format.sampleRate());
    const std::vector<float> converted = resampler.push(mono);
    buffer_.setData(PcmConvert::fromMono(converted, format));
    if (!buffer_.open(QIODevice::ReadOnly))
        return false;
    rate_ = sampleRate;
    offset_ = offset;
    count_ = samples->size() - offset;
    finished_ = std::move(finished);
    sink_ = std::make_unique<QAudioSink>(device_, format);
    QObject::connect(sink_.get(), &QAudioSink::stateChanged, sink_.get(),
                     [this] { guarded("audio output", [this] { stateChanged(); }); });
    sink_->start(&buffer_);
    if (sink_->error() != QAudio::NoError) {
        stop();
        return false;
    }
    return true;
}

void QtAudioOutput::stateChanged()
{
    // Idle with the buffer read to its end: the last sample has gone out.
    if (!sink_ || sink_->state() != QAudio::IdleState || !buffer_.atEnd())
        return;
    // The exchange empties finished_, so a second idle report finds nothing to schedule.
    if (auto done = std::exchange(finished_, {}))
        RunLoop::performLater(lifetime_, 0, std::move(done));
}

void QtAudioOutput::stop()
{
    finished_ = {};
    RunLoop::cancelAll(lifetime_);
    if (sink_) {
        // Stopping the sink changes its state, so its signals are cut off first.
        QObject::disconnect(sink_.get(), nullptr, nullptr, nullptr);
        sink_->stop();
        sink_.reset();
    }
    buffer_.close();
}

std::size_t QtAudioOutput::position() const
{
    if (!sink_)
        return offset_;
    const double seconds = double(sink_->processedUSecs()) / 1e6;
    // Time is counted at the caller's rate, not the device's: 1.5 seconds at 16000 is 24000
    // samples past offset_.
    return offset_ + std::min(count_, std::size_t(seconds * rate_));
}
