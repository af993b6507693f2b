/*
 * Turns one answer's headers and bytes into XML text or a parser, and writes the request frames
 * that go the other way. Headers steer the decoding: "pl" decides whether the body is deciphered
 * and "cl" whether it is then inflated, before the UTF-8 check. The whole text is decoded on first
 * demand and cached in the packet, while the stream parser reads the body in pieces and leaves
 * that cache alone. The success check and the log dump are built on these same accessors.
 */
#include "session/Packet.h"

#include "foundation/CryptoException.h"
#include "foundation/CryptoUtil.h"
#include "foundation/DataCodecs.h"
#include "foundation/Log.h"
#include "foundation/StringUtil.h"
#include "foundation/Util.h"
#include "session/AnswerBodyStream.h"
#include "session/LogMask.h"
#include "session/NetworkException.h"
#include "session/Parser.h"
#include "session/UnexpectedResponseCodeException.h"
#include "session/XmlParsingException.h"

#include <QtEndian>

#include <limits>
#include <memory>
#include <utility>

namespace {

QString reasonPhrase(int code)
{
    switch (code) {
    case 100:
        return QStringLiteral("continue");
    case 101:
        return QStringLiteral("switching protocols");
    case 200:
        return QStringLiteral("no error");
    case 201:
        return QStringLiteral("created");
    case 202:
        return QStringLiteral("accepted");
    case 203:
        return QStringLiteral("non-authoritative information");
    case 204:
        return QStringLiteral("no content");
    case 205:
        return QStringLiteral("reset content");
    case 206:
        return QStringLiteral("partial content");
    case 300:
        return QStringLiteral("multiple choices");
    case 301:
        return QStringLiteral("moved permanently");
    case 302:
        return QStringLiteral("found");
    case 303:
        return QStringLiteral("see other");
    case 304:
        return QStringLiteral("not modified");
    case 305:
        return QStringLiteral("needs proxy");
    case 307:
        return QStringLiteral("temporarily redirected");
    case 308:
        return QStringLiteral("permanently redirected");
    case 400:
        return QStringLiteral("bad request");
    case 401:
        return QStringLiteral("unauthorized");
    case 402:
        return QStringLiteral("payment required");
    case 403:
        return QStringLiteral("forbidden");
    case 404:
        return QStringLiteral("not found");
    case 405:
        return QStringLiteral("method not allowed");
    case 406:
        return QStringLiteral("unacceptable");
    case 407:
        return QStringLiteral("proxy authentication required");
    case 408:
        return QStringLiteral("request timed out");
    case 409:
        return QStringLiteral("conflict");
    case 410:
        return QStringLiteral("no longer exists");
    case 411:
        return QStringLiteral("length required");
    case 412:
        return QStringLiteral("precondition failed");
    case 413:
        return QStringLiteral("request too large");
    case 414:
        return QStringLiteral("requested URL too long");
    case 415:
        return QStringLiteral("unsupported media type");
    case 416:
        return QStringLiteral("requested range not satisfiable");
    case 417:
        return QStringLiteral("expectation failed");
    case 429:
        return QStringLiteral("too many requests");
    case 500:
        return QStringLiteral("internal server error");
    case 501:
        return QStringLiteral("unimplemented");
    case 502:
        return QStringLiteral("bad gateway");
    case 503:
        return QStringLiteral("service unavailable");
    case 504:
        return QStringLiteral("gateway timed out");
    case 505:
        return QStringLiteral("unsupported version");
    default:
        break;
    }
    // Unlisted codes are sorted by their hundreds: 226 gives "success", 418 gives "client error",
    // and what no range takes ends as "server error".
    if (code >= 100 && code < 200)
        return QStringLiteral("informational");
    if (code >= 200 && code < 300)
        return QStringLiteral("success");
    if (code >= 300 && code < 400)
        return QStringLiteral("redirected");
    if (code >= 400 && code < 500)
        return QStringLiteral("client error");
    return QStringLiteral("server error");
}

// Puts the high byte first whatever the host's byte order: 300 becomes 01 2C.
void appendBigEndian16(QByteArray& out, quint16 value)
{
    char bytes[2];
    qToBigEndian(value, bytes);
    out.append(bytes, 2);
}

void appendBigEndian32(QByteArray& out, quint32 value)
{
    char bytes[4];
    qToBigEndian(value, bytes);
    out.append(bytes, 4);
}

} // namespace

Packet::Packet(std::int32_t responseCode, PacketHeaders headers, QByteArray body)
    : storedResponseCode_(responseCode), headers_(std::move(headers)), body_(std::move(body))
{
    // The constructor's parameter hides the method of the same name, so this-> is needed to reach
    // the method, which also looks at the "code" header.
    Log::debug([&] {
        return QStringLiteral("created packet, http=%1, responseCode=%2")
            .arg(storedResponseCode_ != 0 ? 1 : 0)
            .arg(this->responseCode());
    });
}

QByteArray Packet::buildRequestBuffer(std::uint32_t requestId, const std::optional<PacketHeaders>& headers,
                                      const std::optional<CallParameters>& parameters, bool noEncrypt)
{
    // Works on a copy, so the caller's headers stay unchanged and a later rebuild starts from the
    // same set.
    PacketHeaders frameHeaders = headers.value_or(PacketHeaders());
    // insert replaces an existing entry, so a "reqid" or "t" given by the caller cannot override
    // these two.
    frameHeaders.insert(QStringLiteral("reqid"), QString::number(requestId));
    frameHeaders.insert(QStringLiteral("t"), noEncrypt ? QStringLiteral("nc") : QStringLiteral("mk"));
    const QByteArray headerText = QueryStringFromParameters(frameHeaders, false).toUtf8();

    QByteArray body;
    // Without parameters the body stays empty, but its length field is still written, as 0.
    if (parameters) {
        if (noEncrypt)
            body = QueryStringFromParameters(*parameters, false).toUtf8();
        else
            body = CryptoUtil::zwEncrypt(QueryStringFromParameters(*parameters, true).toUtf8());
    }

    // Must come before the narrowing cast below: a header text of 65536 bytes would wrap to a
    // length of 0, and the receiver would lose the frame's boundaries. 65535 bytes still pass.
    if (headerText.size() > std::numeric_limits<quint16>::max())
        throw NetworkException(
            QStringLiteral("Request header of %1 bytes is too long").arg(headerText.size()));
    if (body.size() > static_cast<qsizetype>(std::numeric_limits<quint32>::max()))
        throw NetworkException(QStringLiteral("Request body of %1 bytes is too long").arg(body.size()));

    QByteArray frame;
    // The 8 fixed bytes are 2 of magic, 2 of header length and 4 of body length: 20 bytes of
    // header text and a 100 byte body make a frame of 128.
    frame.reserve(8 + headerText.size() + body.size());
    frame.append("ZW", 2);
    appendBigEndian16(frame, static_cast<quint16>(headerText.size()));
    frame.append(headerText);
    appendBigEndian32(frame, static_cast<quint32>(body.size()));
    frame.append(body);
    return frame;
}

QString Packet::headerValue(const QString& name) const
{
    // The lookup is case-sensitive, which is why isPlainResponse asks for two spellings.
    const auto it = headers_.constFind(name);
    return it == headers_.cend() ? QString() : it.value();
}

int Packet::intHeaderValue(const QString& name, int defaultValue) const
{
    return Util::toInt(headerValue(name), defaultValue);
}

std::int32_t Packet::requestId() const
{
    return intHeaderValue(QStringLiteral("reqid"), -1);
}

std::int32_t Packet::responseCode() const
{
    // 0 marks a socket answer, whose code travels in a header; a real HTTP status wins over that
    // header.
    if (storedResponseCode_ != 0)
        return storedResponseCode_;
    return intHeaderValue(QStringLiteral("code"), -1);
}

QString Packet::responseDescription() const
{
    return reasonPhrase(storedResponseCode_);
}

bool Packet::isPlainResponse() const
{
    // Without the header both lookups give null, neither equals "t", and the body is treated as
    // enciphered.
    return headerValue(QStringLiteral("pl")) == QLatin1String("t") ||
           headerValue(QStringLiteral("Pl")) == QLatin1String("t");
}

int Packet::deflatedSize() const
{
    return intHeaderValue(QStringLiteral("cl"), -1);
}

QString Packet::rawXml() const
{
    // Tested first so that an empty body never reaches the cipher or the inflater, and so that
    // null tells openParser there is nothing to parse.
    if (body_.isEmpty())
        return QString();
    if (decoded_)
        return *decoded_;
    // The order matters: the compressed bytes lie under the cipher, so inflating can only work on
    // deciphered data.
    QByteArray bytes = isEncrypted() ? CryptoUtil::zwDecrypt(body_) : body_;
    if (isCompressed()) {
        std::optional<QByteArray> inflated = DataCodecs::gzipInflate(bytes);
        if (!inflated)
            throw XmlParsingException(
                QStringLiteral("Unable to inflate response body of %1 bytes").arg(bytes.size()));
        bytes = std::move(*inflated);
    }
    QString text = stringWithUTF8Data(bytes);
    if (text.isNull())
        throw XmlParsingException(QStringLiteral("Response body is not UTF-8 text"));
    // Stored only after every step has succeeded, so a body that fails to decode is tried again,
    // and raises again, on the next call.
    decoded_ = text;
    return text;
}

QString Packet::rawXmlForLog() const
{
    try {
        // Only the returned text is masked and shortened; the cached one stays whole for the
        // parsers.
        return LogMask::xmlHead(rawXml());
    } catch (const PelluneException& e) {
        return QStringLiteral("(undecodable body: %1)").arg(e.description());
    } catch (const std::exception& e) {
        return QStringLiteral("(undecodable body: %1)").arg(QString::fromUtf8(e.what()));
    }
}

void Packet::validateResponseCodeOK() const
{
    // Covers socket and HTTP answers alike. A packet with neither a status nor a "code" header
    // gives -1 and raises too.
    const std::int32_t code = responseCode();
    if (code != 200)
        throw UnexpectedResponseCodeException(code);
}

std::unique_ptr<Parser> Packet::openParser() const
{
    // The whole body is decoded here, so a bad one raises before a parser exists; with
    // openStreamParser the same failure appears during reading.
    const QString xml = rawXml();
    if (xml.isNull())
        return nullptr;
    return std::make_unique<Parser>(xml);
}

std::unique_ptr<Parser> Packet::openStreamParser() const
{
    if (body_.isEmpty())
        return nullptr;
    // The lambda shares ownership of the stream, which keeps it alive for as long as the parser
    // holds the callback; copies of the callback read on from the same stream.
    auto stream = std::make_shared<AnswerBodyStream>(*this);
    return std::make_unique<Parser>(
        [stream](char* buffer, qsizetype capacity) { return stream->read(buffer, capacity); });
}

void Packet::assertCallResultIsSuccessful() const
{
    // Checked before the body, so an answer with another code raises by that code and its body is
    // not decoded.
    validateResponseCodeOK();
    const std::unique_ptr<Parser> parser = openParser();
    if (!parser)
        throw XmlParsingException(QStringLiteral("Response has no body"));
    // The parser moves forward through the document, so these calls must keep its order: step to
    // the opening tag, check its name and result, then step to the closing tag.
    parser->read();
    parser->requireBeginElement("body");
    parser->checkCallResultIsSuccessful();
    parser->read();
    parser->requireEndElement("body");
}

QString Packet::headersAsString() const
{
    QString text;
    // The map iterates in key order, so the lines are sorted by name, not by arrival.
    for (auto it = headers_.cbegin(); it != headers_.cend(); ++it)
        text += it.key() + QLatin1Char('=') + LogMask::value(it.key(), it.value()) + QLatin1Char('\n');
    return text;
}

QString Packet::description() const
{
    // The length counts the bytes as received, so it can differ from the text printed after it,
    // which is decoded and perhaps cut.
    return QStringLiteral("==== PACKET =====\n==== HEADER =====\n") + headersAsString() +
           QStringLiteral("==== BODY (LENGTH:%1) =====\n").arg(bodyLength()) + rawXmlForLog();
}
