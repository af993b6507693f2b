#pragma once

// A sound source and sink of the tests' own in place of a microphone and a speaker: the source
// plays a WAVE file made with sox, a piece whenever the test asks; the sink plays as far as the
// test says. Header-only, so the screen tests use them too.

#include "platform/core/Lifetime.h"
#include "platform/core/RunLoop.h"
#include "platform/media/AudioDevices.h"
#include "platform/media/AudioInput.h"
#include "platform/media/AudioOutput.h"
#include "platform/media/WaveReader.h"

#include <QFile>
#include <QString>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace mediatest {

inline QString dataFile(const QString& name)
{
    return qEnvironmentVariable("PELLUNE_SOURCE_DIR") + QStringLiteral("/tests/platform_media/data/") + name;
}

// The stereo 22,050 Hz sweep "voice-like.wav", one second long.
class TestAudioInput : public AudioInput {
public:
    struct Sound {
        std::vector<std::int16_t> interleaved;
        int rate = 22050;
        int channels = 2;
    };
    static Sound& sound()
    {
        static Sound s = [] {
            Sound out;
            QFile file(dataFile(QStringLiteral("voice-like.wav")));
            if (!file.open(QIODevice::ReadOnly))
                return out;
            const QByteArray bytes = file.readAll();
            // 16-bit stereo frames after the 44-byte header sox writes.
            const qsizetype frames = (bytes.size() - 44) / 2;
            out.interleaved.resize(std::size_t(std::max<qsizetype>(frames, 0)));
            std::memcpy(out.interleaved.data(), bytes.constData() + 44, out.interleaved.size() * 2);
            return out;
        }();
        return s;
    }
    static TestAudioInput*& running()
    {
        static TestAudioInput* current = nullptr;
        return current;
    }

    ~TestAudioInput() override
    {
        if (running() == this)
            running() = nullptr;
    }
    int sampleRate() const override { return sound().rate; }
    int channelCount() const override { return sound().channels; }
    bool start(Samples onSamples) override
    {
        onSamples_ = std::move(onSamples);
        running() = this;
        return true;
    }
    void stop() override
    {
        onSamples_ = {};
        if (running() == this)
            running() = nullptr;
    }
    // Hands the next seconds of the sound to the recorder (from the start again at its end).
    void feed(double seconds)
    {
        const Sound& s = sound();
        std::size_t frames = std::size_t(seconds * s.rate);
        while (frames > 0 && onSamples_ && !s.interleaved.empty()) {
            const std::size_t total = s.interleaved.size() / std::size_t(s.channels);
            const std::size_t n = std::min(frames, total - at_);
            onSamples_(std::span<const std::int16_t>(s.interleaved.data() + at_ * std::size_t(s.channels),
                                                     n * std::size_t(s.channels)));
            at_ = (at_ + n) % total;
            frames -= n;
        }
    }

private:
    Samples onSamples_;
    std::size_t at_ = 0;
};

class TestAudioOutput : public AudioOutput {
public:
    static TestAudioOutput*& current()
    {
        static TestAudioOutput* playing = nullptr;
        return playing;
    }
    ~TestAudioOutput() override
    {
        if (current() == this)
            current() = nullptr;
    }
    bool start(Samples samples, int rate, std::size_t offset, std::function<void()> finished) override
    {
        samples_ = std::move(samples);
        rate_ = rate;
        position_ = offset;
        finished_ = std::move(finished);
        current() = this;
        ++starts;
        return true;
    }
    void stop() override
    {
        finished_ = {};
        RunLoop::cancelAll(lifetime_);
    }
    std::size_t position() const override { return position_; }
    // Plays on for the seconds; the end is told on the next turn.
    void advance(double seconds)
    {
        if (!samples_)
            return;
        position_ = std::min(samples_->size(), position_ + std::size_t(seconds * rate_));
        if (position_ == samples_->size()) {
            if (auto done = std::exchange(finished_, {}))
                RunLoop::performLater(lifetime_, 0, std::move(done));
        }
    }
    int starts = 0;

private:
    Samples samples_;
    int rate_ = 0;
    std::size_t position_ = 0;
    std::function<void()> finished_;
    Lifetime lifetime_;
};

// Installs both for a test's life.
class TestAudioDevices {
public:
    explicit TestAudioDevices(bool withInput = true)
    {
        AudioDevices::setInputFactory([withInput]() -> std::unique_ptr<AudioInput> {
            if (!withInput)
                return nullptr;
            return std::make_unique<TestAudioInput>();
        });
        AudioDevices::setOutputFactory([] { return std::make_unique<TestAudioOutput>(); });
    }
    ~TestAudioDevices()
    {
        AudioDevices::setInputFactory({});
        AudioDevices::setOutputFactory({});
    }
    static TestAudioInput* input() { return TestAudioInput::running(); }
    static TestAudioOutput* output() { return TestAudioOutput::current(); }
};

} // namespace mediatest
