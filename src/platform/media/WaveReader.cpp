/*
 * Turns the bytes of a WAVE file into mono 16-bit samples. read() checks the size, loads the whole
 * file and passes it to parse(), which walks the chunks after the RIFF header, takes the layout
 * from the format chunk and returns once the first data chunk is decoded. Failures go through
 * fail(), which stores the reason if the caller gave a place for it and returns an empty optional.
 */
#include "platform/media/WaveReader.h"

#include "platform/media/MuLaw.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

namespace {

quint32 le32(const char* p)
{
    return qFromLittleEndian<quint32>(p);
}

quint16 le16(const char* p)
{
    return qFromLittleEndian<quint16>(p);
}

std::optional<WaveReader::Sound> fail(QString* error, const QString& text)
{
    if (error != nullptr)
        *error = text;
    return std::nullopt;
}

} // namespace

std::optional<WaveReader::Sound> WaveReader::read(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(error, file.errorString());
    // The extra 4096 bytes leave room for headers and other chunks; parse() holds the data chunk
    // itself to the cap.
    if (file.size() > kMaxDataBytes + 4096)
        return fail(error, QStringLiteral("file too large"));
    return parse(file.readAll(), error);
}

std::optional<WaveReader::Sound> WaveReader::parse(const QByteArray& bytes, QString* error)
{
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE")
        return fail(error, QStringLiteral("not a WAVE file"));
    Sound sound;
    int bits = 0;
    bool haveFormat = false;
    qsizetype pos = 12;
    // A chunk starts with eight bytes, its id and its size; with fewer left, the walk ends.
    while (pos + 8 <= bytes.size()) {
        const QByteArray id = bytes.mid(pos, 4);
        const quint32 size = le32(bytes.constData() + pos + 4);
        const qsizetype body = pos + 8;
        // A data chunk cut short (a recording still growing, a truncated copy) keeps what is there.
        const qsizetype available = std::min<qsizetype>(qsizetype(size), bytes.size() - body);
        if (id == "fmt ") {
            // Sixteen bytes cover the fields read below, the last of which sits at offset 14.
            if (available < 16)
                return fail(error, QStringLiteral("short format chunk"));
            const char* f = bytes.constData() + body;
            sound.formatTag = le16(f);
            sound.channels = le16(f + 2);
            sound.sampleRate = int(le32(f + 4));
            bits = le16(f + 14);
            haveFormat = true;
        } else if (id == "data") {
            if (!haveFormat)
                return fail(error, QStringLiteral("data before format"));
            const bool pcm8 = sound.formatTag == 1 && bits == 8;
            const bool pcm16 = sound.formatTag == 1 && bits == 16;
            const bool mulaw = sound.formatTag == 7 && bits == 8;
            if (!(pcm8 || pcm16 || mulaw) || sound.channels < 1 || sound.channels > 8 ||
                sound.sampleRate < 1000 || sound.sampleRate > 384000)
                return fail(error, QStringLiteral("unsupported WAVE format"));
            if (available > kMaxDataBytes)
                return fail(error, QStringLiteral("data too large"));
            const int width = pcm16 ? 2 : 1;
            // A partial last frame is dropped: 10 bytes of 16-bit stereo, at 4 bytes a frame, give
            // 2 frames.
            const qsizetype frames = available / (width * sound.channels);
            sound.samples.resize(std::size_t(frames));
            const char* d = bytes.constData() + body;
            for (qsizetype i = 0; i < frames; ++i) {
                int sum = 0;
                for (int c = 0; c < sound.channels; ++c) {
                    // Samples of all three kinds are brought to the 16-bit range before they are
                    // added. 8-bit PCM is unsigned with silence at 128, so 0 becomes -32768, 128
                    // becomes 0 and 255 becomes 32512.
                    const char* s = d + (i * sound.channels + c) * width;
                    if (pcm16)
                        sum += qint16(le16(s));
                    else if (mulaw)
                        sum += MuLaw::decode(quint8(*s));
                    else
                        sum += (int(quint8(*s)) - 128) * 256;
                }
                // The average of 16-bit values fits 16 bits again. The division cuts toward zero:
                // 100 and -103 sum to -3 and give -1.
                sound.samples[std::size_t(i)] = std::int16_t(sum / sound.channels);
            }
            return sound;
        }
        // Chunks are padded to an even length and the size leaves the pad byte out, so a chunk of
        // 5 bytes moves the walk on by 6.
        pos = body + qsizetype(size) + (size & 1);
    }
    return fail(error, QStringLiteral("no data chunk"));
}
