/*
 * Captures sound from one audio device and hands it to a callback as interleaved 16-bit frames.
 * The constructor settles the format, start() opens a source with it and ties the readyRead signal
 * to readAvailable(), and that method reads the waiting bytes, converts them if needed and calls
 * the callback. stop() releases the source; start() and the destructor run it too.
 */
#include "platform/media/QtAudioInput.h"

#include "platform/core/DispatchGuard.h"
#include "platform/media/PcmConvert.h"

#include <QAudioSource>
#include <QIODevice>

#include <cstring>
#include <vector>

QtAudioInput::QtAudioInput(const QAudioDevice& device) : device_(device)
{
    format_ = device.preferredFormat();
    QAudioFormat wanted = format_;
    wanted.setSampleFormat(QAudioFormat::Int16);
    if (device.isFormatSupported(wanted))
        format_ = wanted;
}

QtAudioInput::~QtAudioInput()
{
    stop();
}

bool QtAudioInput::start(Samples onSamples)
{
    stop();
    onSamples_ = std::move(onSamples);
    source_ = std::make_unique<QAudioSource>(device_, format_);
    io_ = source_->start();
    // The error code is read before source_ is released, since the source is what holds it.
    if (io_ == nullptr || source_->error() != QAudio::NoError) {
        error_ = QStringLiteral("the audio input did not start (error %1)").arg(int(source_->error()));
        source_.reset();
        return false;
    }
    QObject::connect(io_, &QIODevice::readyRead, io_,
                     [this] { guarded("audio input", [this] { readAvailable(); }); });
    return true;
}

void QtAudioInput::readAvailable()
{
    if (io_ == nullptr || !onSamples_)
        return;
    const QByteArray bytes = io_->readAll();
    if (bytes.isEmpty())
        return;
    std::vector<std::int16_t> frames;
    if (format_.sampleFormat() == QAudioFormat::Int16) {
        // The division drops an odd last byte: 7 bytes give 3 samples.
        frames.resize(std::size_t(bytes.size()) / 2);
        std::memcpy(frames.data(), bytes.constData(), frames.size() * 2);
        onSamples_(frames);
        return;
    }
    // Another sample format: mixed to mono here, handed on as one channel.
    for (float v : PcmConvert::toMono(bytes, format_))
        frames.push_back(PcmConvert::toInt16(v));
    // Each mono value is repeated so that the data agrees with channelCount(): for two channels, 5
    // and 9 go out as 5, 5, 9, 9.
    const int channels = format_.channelCount();
    std::vector<std::int16_t> interleaved;
    interleaved.reserve(frames.size() * std::size_t(channels));
    for (std::int16_t s : frames)
        for (int c = 0; c < channels; ++c)
            interleaved.push_back(s);
    onSamples_(interleaved);
}

void QtAudioInput::stop()
{
    if (source_) {
        source_->stop();
        source_.reset();
    }
    io_ = nullptr;
}
