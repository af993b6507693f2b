#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <span>

// A source of sound: a microphone, or in tests a sound of their own. It hands over interleaved
// 16-bit frames on the main thread as they come.
class AudioInput {
public:
    using Samples = std::function<void(std::span<const std::int16_t> interleaved)>;

    virtual ~AudioInput() = default;
    virtual int sampleRate() const = 0;
    virtual int channelCount() const = 0;
    // False (errorString says why) when the device refused to start.
    virtual bool start(Samples onSamples) = 0;
    virtual void stop() = 0;
    virtual QString errorString() const { return {}; }
};
