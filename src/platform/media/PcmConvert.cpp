/*
 * Converts PCM between an audio format's layout and mono floats with a nominal range of -1 to 1,
 * measures loudness and changes the sample rate. Several input channels are averaged into one, and
 * on output the mono value is repeated in each channel. LinearResampler keeps its last sample and
 * its position between calls, so the pieces of one stream must go through the same object in
 * order.
 */
#include "platform/media/PcmConvert.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>

std::vector<float> PcmConvert::toMono(const QByteArray& bytes, const QAudioFormat& format)
{
    const int channels = std::max(1, format.channelCount());
    const int width = format.bytesPerSample();
    // An unknown sample format has a width of zero, which would make the division below fail.
    if (width <= 0)
        return {};
    // A partial frame at the end is dropped: 10 bytes of 16-bit stereo make 2 frames and leave 2
    // bytes unused.
    const qsizetype frames = bytes.size() / (width * channels);
    std::vector<float> out(std::size_t(frames), 0.0f);
    const char* p = bytes.constData();
    for (qsizetype i = 0; i < frames; ++i) {
        float sum = 0;
        for (int c = 0; c < channels; ++c) {
            const char* s = p + (i * channels + c) * width;
            switch (format.sampleFormat()) {
            case QAudioFormat::UInt8:
                sum += (float(quint8(*s)) - 128.0f) / 128.0f;
                break;
            case QAudioFormat::Int16:
                sum += float(qFromUnaligned<qint16>(s)) / 32768.0f;
                break;
            case QAudioFormat::Int32:
                sum += float(double(qFromUnaligned<qint32>(s)) / 2147483648.0);
                break;
            case QAudioFormat::Float:
                sum += qFromUnaligned<float>(s);
                break;
            default:
                break;
            }
        }
        // Dividing by the channel count keeps full-scale channels from adding up beyond 1.
        out[std::size_t(i)] = sum / float(channels);
    }
    return out;
}

std::vector<float> PcmConvert::toMono(std::span<const std::int16_t> interleaved, int channels)
{
    channels = std::max(1, channels);
    const std::size_t frames = interleaved.size() / std::size_t(channels);
    std::vector<float> out(frames, 0.0f);
    for (std::size_t i = 0; i < frames; ++i) {
        float sum = 0;
        for (int c = 0; c < channels; ++c)
            sum += float(interleaved[i * std::size_t(channels) + std::size_t(c)]) / 32768.0f;
        out[i] = sum / float(channels);
    }
    return out;
}

QByteArray PcmConvert::fromMono(std::span<const float> mono, const QAudioFormat& format)
{
    const int channels = std::max(1, format.channelCount());
    const int width = format.bytesPerSample();
    QByteArray out(qsizetype(mono.size()) * channels * width, '\0');
    char* p = out.data();
    for (float v : mono) {
        // Values outside the range would overflow the integer formats, so they are limited first.
        v = std::clamp(v, -1.0f, 1.0f);
        for (int c = 0; c < channels; ++c, p += width) {
            switch (format.sampleFormat()) {
            case QAudioFormat::UInt8:
                *p = char(quint8(std::lround(v * 127.0f + 128.0f)));
                break;
            case QAudioFormat::Int16:
                qToUnaligned<qint16>(toInt16(v), p);
                break;
            case QAudioFormat::Int32:
                // The scaling is done in double because a float would round 2147483647 up to
                // 2147483648, which does not fit.
                qToUnaligned<qint32>(qint32(std::lround(double(v) * 2147483647.0)), p);
                break;
            case QAudioFormat::Float:
                qToUnaligned<float>(v, p);
                break;
            default:
                break;
            }
        }
    }
    return out;
}

std::int16_t PcmConvert::toInt16(float value)
{
    return std::int16_t(std::lround(std::clamp(value, -1.0f, 1.0f) * 32767.0f));
}

float PcmConvert::averagePower(std::span<const std::int16_t> samples)
{
    if (samples.empty())
        return -160.0f;
    double sum = 0;
    for (std::int16_t s : samples)
        sum += double(s) * double(s);
    const double rms = std::sqrt(sum / double(samples.size())) / 32768.0;
    // The logarithm of zero is not finite; 1e-8 is exactly where the formula reaches -160. A
    // steady level of 16384 gives 0.5, about -6 decibels.
    if (rms <= 1e-8)
        return -160.0f;
    return std::max(-160.0f, float(20.0 * std::log10(rms)));
}

// step_ is the distance in input samples between two outputs: 48000 to 12000 gives 4. A rate that
// is not positive gives 1, which leaves the rate unchanged.
LinearResampler::LinearResampler(int fromRate, int toRate)
    : step_(toRate > 0 && fromRate > 0 ? double(fromRate) / double(toRate) : 1.0)
{
}

std::vector<float> LinearResampler::push(std::span<const float> samples)
{
    std::vector<float> history;
    history.reserve(samples.size() + 1);
    // The last sample of the previous piece becomes index 0, so interpolation runs across the join
    // without a gap.
    if (havePrevious_)
        history.push_back(previous_);
    history.insert(history.end(), samples.begin(), samples.end());
    std::vector<float> out;
    // Interpolation needs two neighbours, so a lone first sample is only remembered until the next
    // piece.
    if (history.size() < 2) {
        if (!history.empty()) {
            previous_ = history.back();
            havePrevious_ = true;
        }
        return out;
    }
    const double last = double(history.size() - 1);
    out.reserve(std::size_t(last / step_) + 2);
    // Stopping before the last index keeps i + 1 inside the history. With step 4, position 0 and
    // 10 samples, outputs fall at 0, 4 and 8, and the position ends at 12.
    while (pos_ < last) {
        const std::size_t i = std::size_t(pos_);
        const float f = float(pos_ - double(i));
        out.push_back(history[i] * (1.0f - f) + history[i + 1] * f);
        pos_ += step_;
    }
    // The last sample will be index 0 of the next history, so the position is moved back by its
    // index: 12 - 9 = 3.
    pos_ -= last;
    previous_ = history.back();
    havePrevious_ = true;
    return out;
}
