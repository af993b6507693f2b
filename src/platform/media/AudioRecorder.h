#pragma once

#include "platform/core/Lifetime.h"
#include "platform/media/PcmConvert.h"
#include "platform/media/WaveWriter.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class AudioInput;
class AudioRecorder;

class AudioRecorderDelegate {
public:
    virtual ~AudioRecorderDelegate() = default;
    // After stop, on a later turn.
    virtual void audioRecorderDidFinishRecording(AudioRecorder* recorder, bool successfully) = 0;
    virtual void audioRecorderEncodeErrorDidOccur(AudioRecorder* recorder, const QString& error) {}
};

// Records from the audio input into a mono mu-law WAVE file at 12,000 frames a second. The file
// is a complete WAVE file while it grows and when recording stops. Its clock is the sound it
// took in: the recording is as long as the frames written.
class AudioRecorder {
public:
    static constexpr int kSampleRate = 12000;

    // None (the error says why) without an audio input.
    static std::unique_ptr<AudioRecorder> create(const QString& path, QString* error = nullptr);
    ~AudioRecorder();
    AudioRecorder(const AudioRecorder&) = delete;
    AudioRecorder& operator=(const AudioRecorder&) = delete;

    void setDelegate(AudioRecorderDelegate* delegate) { delegate_ = delegate; }
    void setMeteringEnabled(bool enabled) { metering_ = enabled; }
    const QString& path() const { return path_; }

    // Makes the file; false when it cannot be written.
    bool prepareToRecord();
    bool record();
    void stop();
    bool isRecording() const { return recording_; }
    double currentTime() const;
    void updateMeters();
    // In decibels of full scale, -160 for silence.
    float averagePowerForChannel(int channel) const;

private:
    AudioRecorder(const QString& path, std::unique_ptr<AudioInput> input);
    void take(std::span<const std::int16_t> interleaved);

    QString path_;
    std::unique_ptr<AudioInput> input_;
    WaveWriter writer_;
    std::unique_ptr<LinearResampler> resampler_;
    AudioRecorderDelegate* delegate_ = nullptr;
    bool metering_ = false;
    bool recording_ = false;
    bool failed_ = false;
    std::vector<std::int16_t> lastPiece_;
    float power_ = -160.0f;
    Lifetime lifetime_;
};
