#pragma once

#include <QAudioFormat>
#include <QByteArray>

#include <cstdint>
#include <span>
#include <vector>

// Sample conversions between what a sound device speaks and the mono 16-bit samples of voice
// notes.
class PcmConvert {
public:
    // Interleaved frames of any Qt sample format, mixed down to mono values in [-1, 1].
    static std::vector<float> toMono(const QByteArray& bytes, const QAudioFormat& format);
    static std::vector<float> toMono(std::span<const std::int16_t> interleaved, int channels);
    // Mono values written as interleaved frames of the format (the same value in every channel).
    static QByteArray fromMono(std::span<const float> mono, const QAudioFormat& format);
    static std::int16_t toInt16(float value);
    // The average power of the samples in decibels of full scale; -160 for silence or none.
    static float averagePower(std::span<const std::int16_t> samples);
};

// Changes the rate of a stream of mono samples by linear interpolation, piece by piece, without
// seams between pieces.
class LinearResampler {
public:
    LinearResampler(int fromRate, int toRate);
    std::vector<float> push(std::span<const float> samples);

private:
    double step_;
    double pos_ = 0;
    float previous_ = 0;
    bool havePrevious_ = false;
};
