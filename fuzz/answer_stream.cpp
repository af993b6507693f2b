// Arbitrary bytes as an answer body read a piece at a time (the first byte picks the size of
// the pieces): as a compressed body, as an enciphered one and as both. What comes out is what
// the whole-body decoding gives, and a body that fails one way fails the other.
#include "FuzzSupport.h"

#include "foundation/CryptoException.h"
#include "foundation/CryptoUtil.h"
#include "foundation/DataCodecs.h"
#include "foundation/InflateStream.h"
#include "session/AnswerBodyStream.h"
#include "session/Packet.h"
#include "session/XmlParsingException.h"

#include <algorithm>
#include <optional>

namespace {

// Small enough that a run does not spend itself inflating to the cap.
constexpr qsizetype kLimit = 256 * 1024;

// The inflated bytes, none on failure or when the stream does not end; at most kLimit + 1 bytes.
std::optional<QByteArray> inflateInPieces(const QByteArray& data, qsizetype piece)
{
    InflateStream stream;
    QByteArray out;
    QByteArray buffer(piece, Qt::Uninitialized);
    qsizetype at = 0;
    while (!stream.hasEnded() && !stream.hasFailed() && out.size() <= kLimit) {
        if (stream.needsInput()) {
            if (at == data.size())
                return std::nullopt;
            const qsizetype n = std::min(piece, data.size() - at);
            stream.setInput(QByteArrayView(data).sliced(at, n));
            at += n;
        }
        out.append(buffer.constData(), stream.read(buffer.data(), buffer.size()));
    }
    if (stream.hasFailed())
        return std::nullopt;
    return out;
}

std::optional<QByteArray> decipherInPieces(const QByteArray& data, qsizetype piece)
{
    try {
        DecipherStream stream = CryptoUtil::zwDecryptStream();
        QByteArray out;
        for (qsizetype at = 0; at < data.size(); at += piece)
            out += stream.update(QByteArrayView(data).sliced(at, std::min(piece, data.size() - at)));
        return out + stream.finish();
    } catch (const CryptoException&) {
        return std::nullopt;
    }
}

std::optional<QByteArray> decipherWhole(const QByteArray& data)
{
    try {
        return CryptoUtil::zwDecrypt(data);
    } catch (const CryptoException&) {
        return std::nullopt;
    }
}

// The body as the listen path reads it; none when it raised.
std::optional<QByteArray> readAnswer(const PacketHeaders& headers, const QByteArray& body, qsizetype piece)
{
    try {
        AnswerBodyStream stream(Packet(0, headers, body));
        QByteArray out;
        QByteArray buffer(piece, Qt::Uninitialized);
        while (out.size() <= kLimit) {
            const qsizetype n = stream.read(buffer.data(), buffer.size());
            if (n == 0)
                break;
            out.append(buffer.constData(), n);
        }
        return out;
    } catch (const CryptoException&) {
    } catch (const XmlParsingException&) {
    }
    return std::nullopt;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzSetUp();
    DataCodecs::setMaxInflatedSize(kLimit);
    if (size == 0)
        return 0;
    const qsizetype piece = 1 + data[0] % 64 * (data[0] >= 128 ? 257 : 1);
    const QByteArray input = fuzzBytes(data + 1, size - 1);

    // The bytes as a compressed stream.
    const std::optional<QByteArray> whole = DataCodecs::gzipInflate(input);
    const std::optional<QByteArray> pieces = inflateInPieces(input, piece);
    if (whole && !input.isEmpty())
        fuzzCheck(pieces == whole);
    if (pieces && pieces->size() <= kLimit && !input.isEmpty())
        fuzzCheck(whole == pieces);
    // The bytes as a cipher text.
    fuzzCheck(decipherInPieces(input, piece) == decipherWhole(input));

    // Compressed and enciphered by us, read back through the listen path.
    const PacketHeaders compressed{{QStringLiteral("cl"), QStringLiteral("1")}};
    if (!input.isEmpty() && input.size() <= kLimit) {
        const QByteArray body = CryptoUtil::zwEncrypt(*DataCodecs::gzipDeflate(input));
        fuzzCheck(readAnswer(compressed, body, piece) == input);
    }
    // The bytes themselves as a plain compressed body: what the whole inflation gives, or a failure.
    const PacketHeaders plainCompressed{{QStringLiteral("cl"), QStringLiteral("1")},
                                        {QStringLiteral("pl"), QStringLiteral("t")}};
    const std::optional<QByteArray> read = readAnswer(plainCompressed, input, piece);
    if (whole && !input.isEmpty())
        fuzzCheck(read == whole);
    return 0;
}
