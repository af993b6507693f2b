#pragma once

#include "foundation/DecipherStream.h"
#include "foundation/InflateStream.h"

#include <QByteArray>

#include <memory>
#include <optional>

class Packet;

// The XML of an answer's body as it is deciphered and inflated, a piece at a time: a body of any
// length goes through buffers of a fixed size, so a backlog inflating to far more than one
// whole-body inflation may hold is read in bounded memory.
class AnswerBodyStream {
public:
    // Bytes of the body deciphered in one step.
    static constexpr qsizetype kChunk = 64 * 1024;

    // Shares the packet's body; raises CryptoException when an enciphered body has no cipher.
    explicit AnswerBodyStream(const Packet& packet);

    // Up to capacity bytes of the document, 0 at its end. Raises CryptoException for a body that
    // does not decipher and XmlParsingException for one that does not inflate or ends early.
    qsizetype read(char* buffer, qsizetype capacity);

    // Bytes of the document handed out so far.
    qint64 bytesOut() const { return bytesOut_; }

private:
    // Deciphers the next chunk of the body (all of it when it is plain) into plain_.
    void decodeNext();
    qsizetype readPlain(char* buffer, qsizetype capacity);
    qsizetype readInflated(char* buffer, qsizetype capacity);

    QByteArray body_;
    qsizetype bodyOffset_ = 0;
    std::optional<DecipherStream> decipher_;
    std::unique_ptr<InflateStream> inflate_;
    // Deciphered bytes not yet inflated or handed out.
    QByteArray plain_;
    qsizetype plainOffset_ = 0;
    bool plainEnded_ = false;
    qint64 bytesOut_ = 0;
};
