/*
 * Encodes 16-bit samples as mu-law and appends them to a WAVE file. open() empties the file and
 * writes a header for no frames; write() adds one byte a sample and then has writeHeader() bring
 * the sizes up to date and return to the end for the next piece. finish() does this a last time
 * and closes the file, and the destructor calls it.
 */
#include "platform/media/WaveWriter.h"

#include "platform/media/MuLaw.h"

#include <QtEndian>

#include <limits>

namespace {

constexpr quint16 kFormatMuLaw = 7;
// A WAVE file's sizes are 32 bits; a recording stops growing before they would wrap.
constexpr std::int64_t kMaxFrames = std::numeric_limits<std::uint32_t>::max() - WaveWriter::kHeaderSize;

void put32(QByteArray& out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

void put16(QByteArray& out, quint16 value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

} // namespace

WaveWriter::WaveWriter(int sampleRate) : rate_(sampleRate) {}

WaveWriter::~WaveWriter()
{
    finish();
}

QByteArray WaveWriter::header(int sampleRate, std::uint32_t frames)
{
    QByteArray h;
    h.reserve(kHeaderSize);
    h.append("RIFF");
    // The RIFF size leaves out its own first eight bytes: 100 frames give 50 + 100 = 150.
    put32(h, kHeaderSize - 8 + frames);
    h.append("WAVE");
    h.append("fmt ");
    put32(h, 18);
    put16(h, kFormatMuLaw);
    put16(h, 1);                   // channels
    put32(h, quint32(sampleRate)); // frames a second
    put32(h, quint32(sampleRate)); // bytes a second: one byte a frame
    put16(h, 1);                   // block alignment
    put16(h, 8);                   // bits a sample
    put16(h, 0);                   // no extra format bytes
    h.append("fact");
    put32(h, 4);
    put32(h, frames);
    h.append("data");
    put32(h, frames);
    return h;
}

bool WaveWriter::open(const QString& path)
{
    if (file_.isOpen())
        file_.close();
    frames_ = 0;
    file_.setFileName(path);
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // A voice note is the user's words: the owner's alone, whatever the umask.
    file_.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return writeHeader();
}

bool WaveWriter::writeHeader()
{
    // Remembered because the rewrite moves the position, and the next samples must go after the
    // old ones.
    const qint64 end = file_.pos();
    const QByteArray h = header(rate_, static_cast<std::uint32_t>(frames_));
    if (!file_.seek(0) || file_.write(h) != h.size())
        return false;
    // With 100 frames the end is 158, past the 58 header bytes, so it is sought again. Straight
    // after open() the end is 0, and writing the header has already left the position where the
    // samples begin.
    if (end > h.size() && !file_.seek(end))
        return false;
    return file_.flush();
}

bool WaveWriter::write(std::span<const std::int16_t> samples)
{
    if (!file_.isOpen())
        return false;
    // At the cap the room is 0: further samples are left out and the call still succeeds.
    const std::int64_t room = kMaxFrames - frames_;
    const std::size_t count = std::min<std::size_t>(samples.size(), room > 0 ? std::size_t(room) : 0);
    QByteArray codes(qsizetype(count), Qt::Uninitialized);
    for (std::size_t i = 0; i < count; ++i)
        codes[qsizetype(i)] = static_cast<char>(MuLaw::encode(samples[i]));
    if (file_.write(codes) != codes.size())
        return false;
    // Counted only after the file took the whole piece, so the header does not announce frames
    // from a failed write.
    frames_ += std::int64_t(count);
    return writeHeader();
}

bool WaveWriter::finish()
{
    // Nothing open counts as success, so a second call, or the destructor after finish(), does no
    // harm.
    if (!file_.isOpen())
        return true;
    const bool ok = writeHeader();
    file_.close();
    return ok;
}
