#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// Reads a WAVE file (8- or 16-bit PCM, or mu-law, any rate and channel count) into mono 16-bit
// samples. A file that is no such WAVE file, or larger than the cap, reads as nothing, with the
// reason in the error text.
class WaveReader {
public:
    static constexpr std::int64_t kMaxDataBytes = 256 * 1024 * 1024;

    struct Sound {
        int sampleRate = 0;
        int channels = 0;
        int formatTag = 0;                 // 1 PCM, 7 mu-law
        std::vector<std::int16_t> samples; // mono
        double duration() const { return sampleRate > 0 ? double(samples.size()) / sampleRate : 0; }
    };

    static std::optional<Sound> read(const QString& path, QString* error = nullptr);
    static std::optional<Sound> parse(const QByteArray& bytes, QString* error = nullptr);
};
