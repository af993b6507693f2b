#pragma once

#include <QFile>
#include <QString>

#include <cstdint>
#include <span>

// Writes a mono mu-law WAVE file as samples come. The header's sizes are written again after
// every piece, so the file on disk is a complete WAVE file at every moment, and finish() leaves
// nothing to do but close it.
class WaveWriter {
public:
    static constexpr int kHeaderSize = 58;

    explicit WaveWriter(int sampleRate);
    ~WaveWriter();
    WaveWriter(const WaveWriter&) = delete;
    WaveWriter& operator=(const WaveWriter&) = delete;

    // Replaces the file with an empty recording; false (errorString says why) when it cannot.
    bool open(const QString& path);
    // 16-bit samples at the writer's rate; false when the disk refused them.
    bool write(std::span<const std::int16_t> samples);
    bool finish();
    bool isOpen() const { return file_.isOpen(); }
    std::int64_t frameCount() const { return frames_; }
    int sampleRate() const { return rate_; }
    QString errorString() const { return file_.errorString(); }

    // The header of a recording of that many frames.
    static QByteArray header(int sampleRate, std::uint32_t frames);

private:
    bool writeHeader();

    int rate_;
    QFile file_;
    std::int64_t frames_ = 0;
};
