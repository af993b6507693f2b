/*
 * Hands out a packet's body as plain bytes, undoing encryption first and compression second, piece
 * by piece as the reader asks. decodeNext puts the next deciphered piece into plain_, which
 * readPlain copies out directly and readInflated feeds to the inflater. A piece must be used up
 * before the next replaces it.
 */
#include "session/AnswerBodyStream.h"

#include "foundation/CryptoUtil.h"
#include "session/Packet.h"
#include "session/XmlParsingException.h"

#include <algorithm>
#include <cstring>

AnswerBodyStream::AnswerBodyStream(const Packet& packet) : body_(packet.data())
{
    if (packet.isEncrypted())
        decipher_.emplace(CryptoUtil::zwDecryptStream());
    if (packet.isCompressed())
        inflate_ = std::make_unique<InflateStream>();
}

void AnswerBodyStream::decodeNext()
{
    plainOffset_ = 0;
    // An unencrypted body needs no pieces: it becomes plain_ whole, and the end is reached at
    // once.
    if (!decipher_) {
        plain_ = body_;
        bodyOffset_ = body_.size();
        plainEnded_ = true;
        return;
    }
    const qsizetype length = std::min(kChunk, body_.size() - bodyOffset_);
    plain_ = decipher_->update(QByteArrayView(body_).sliced(bodyOffset_, length));
    bodyOffset_ += length;
    // Also true on the first call for an empty body, so finish still runs exactly once.
    if (bodyOffset_ == body_.size()) {
        plain_.append(decipher_->finish());
        plainEnded_ = true;
    }
}

qsizetype AnswerBodyStream::readPlain(char* buffer, qsizetype capacity)
{
    for (;;) {
        if (plainOffset_ < plain_.size()) {
            const qsizetype n = std::min(capacity, plain_.size() - plainOffset_);
            std::memcpy(buffer, plain_.constData() + plainOffset_, static_cast<size_t>(n));
            plainOffset_ += n;
            return n;
        }
        // A decoded piece may be empty before the end, hence the loop: returning 0 then would look
        // like the end of the body.
        if (plainEnded_)
            return 0;
        decodeNext();
    }
}

qsizetype AnswerBodyStream::readInflated(char* buffer, qsizetype capacity)
{
    for (;;) {
        // The compressed stream marks its own end; whatever follows it in the body is ignored.
        if (inflate_->hasEnded())
            return 0;
        if (inflate_->needsInput()) {
            if (plainOffset_ < plain_.size()) {
                // The inflater reads from plain_, which stays as it is until it has taken it all.
                inflate_->setInput(QByteArrayView(plain_).sliced(plainOffset_));
                // Counted as used at once, since the inflater now has all the rest.
                plainOffset_ = plain_.size();
            } else if (plainEnded_) {
                throw XmlParsingException(
                    QStringLiteral("Response body ends inside its compressed stream, after %1 bytes")
                        .arg(inflate_->totalOut()));
            } else {
                decodeNext();
                continue;
            }
        }
        const qsizetype n = inflate_->read(buffer, capacity);
        if (inflate_->hasFailed())
            throw XmlParsingException(
                QStringLiteral("Unable to inflate response body after %1 bytes").arg(inflate_->totalOut()));
        // Nothing produced and no failure means the inflater wants input or has ended; the next
        // round finds out which.
        if (n > 0)
            return n;
    }
}

qsizetype AnswerBodyStream::read(char* buffer, qsizetype capacity)
{
    // A negative capacity would become a huge size in memcpy.
    if (capacity <= 0)
        return 0;
    const qsizetype n = inflate_ ? readInflated(buffer, capacity) : readPlain(buffer, capacity);
    bytesOut_ += n;
    return n;
}
