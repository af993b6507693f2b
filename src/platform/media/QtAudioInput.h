#pragma once

#include "platform/media/AudioInput.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QPointer>

#include <memory>

class QAudioSource;
class QIODevice;

// The microphone through Qt Multimedia, in 16-bit frames where the device offers them and
// converted from its own format where it does not.
class QtAudioInput : public AudioInput {
public:
    explicit QtAudioInput(const QAudioDevice& device);
    ~QtAudioInput() override;

    int sampleRate() const override { return format_.sampleRate(); }
    int channelCount() const override { return format_.channelCount(); }
    bool start(Samples onSamples) override;
    void stop() override;
    QString errorString() const override { return error_; }

private:
    void readAvailable();

    QAudioDevice device_;
    QAudioFormat format_;
    std::unique_ptr<QAudioSource> source_;
    QPointer<QIODevice> io_;
    Samples onSamples_;
    QString error_;
};
