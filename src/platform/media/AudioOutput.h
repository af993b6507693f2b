#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// A sink of sound: a speaker, or in tests one of their own. It plays mono 16-bit samples.
class AudioOutput {
public:
    using Samples = std::shared_ptr<const std::vector<std::int16_t>>;

    virtual ~AudioOutput() = default;
    // Plays the samples from the frame `offset` on; `finished` runs on a later turn once the last
    // one has been played (not after stop). False when the device refused.
    virtual bool start(Samples samples, int sampleRate, std::size_t offset,
                       std::function<void()> finished) = 0;
    virtual void stop() = 0;
    // The frame being played now, counted from the first of the samples.
    virtual std::size_t position() const = 0;
};
