#pragma once

#include "platform/core/Lifetime.h"
#include "platform/media/AudioOutput.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QBuffer>

#include <memory>

class QAudioSink;

// The speaker through Qt Multimedia: the samples are converted once to the device's own format
// and played from memory.
class QtAudioOutput : public AudioOutput {
public:
    explicit QtAudioOutput(const QAudioDevice& device);
    ~QtAudioOutput() override;

    bool start(Samples samples, int sampleRate, std::size_t offset, std::function<void()> finished) override;
    void stop() override;
    std::size_t position() const override;

private:
    void stateChanged();

    QAudioDevice device_;
    std::unique_ptr<QAudioSink> sink_;
    QBuffer buffer_;
    int rate_ = 0;
    std::size_t offset_ = 0;
    std::size_t count_ = 0;
    std::function<void()> finished_;
    Lifetime lifetime_;
};
