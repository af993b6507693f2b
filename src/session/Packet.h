#pragma once

#include "session/QueryString.h"

#include <QByteArray>
#include <QMap>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

class Parser;

// Frame headers (or an HTTP answer's header fields, names in lower case): name to text.
using PacketHeaders = QMap<QString, QString>;

// One answer of the relay server: the frame's headers and body (or the HTTP status, headers and
// body), and the decoding of the body into the answer's XML. Also writes request frames:
//     "ZW" | header length u16 BE | header text | body length u32 BE | body
class Packet {
public:
    // The code is the HTTP status of an HTTP answer and 0 for a socket answer.
    Packet(std::int32_t responseCode, PacketHeaders headers, QByteArray body);

    // The complete request frame: headers "reqid" (the id) and "t" ("nc" plain, "mk" enciphered)
    // over the given ones; the body is empty without parameters, the plain query string with
    // noEncrypt, else the query string with the random prefix, enciphered. Raises NetworkException
    // when a header text or body does not fit its length field.
    static QByteArray buildRequestBuffer(std::uint32_t requestId, const std::optional<PacketHeaders>& headers,
                                         const std::optional<CallParameters>& parameters, bool noEncrypt);

    const PacketHeaders& headers() const { return headers_; }
    // The header's text, null when absent.
    QString headerValue(const QString& name) const;
    // The header's leading integer; the default when absent or not numeric.
    int intHeaderValue(const QString& name, int defaultValue) const;

    // Header "reqid", -1 without one (no request has that id).
    std::int32_t requestId() const;
    // The HTTP status when there is one, else header "code"; -1 without either.
    std::int32_t responseCode() const;
    // The reason phrase of the stored HTTP status.
    QString responseDescription() const;

    // Header "pl" (or "Pl") is exactly "t".
    bool isPlainResponse() const;
    bool isEncrypted() const { return !isPlainResponse(); }
    // Header "cl" as a number, -1 when absent or not numeric; any number means compressed.
    int deflatedSize() const;
    bool isCompressed() const { return deflatedSize() != -1; }

    qsizetype bodyLength() const { return body_.size(); }
    const QByteArray& data() const { return body_; }

    // The body deciphered, inflated and decoded as UTF-8; null without a body. Raises
    // CryptoException when it does not decipher, XmlParsingException when it does not inflate or
    // is not UTF-8.
    QString rawXml() const;
    // The decoded body for a log line: secrets masked, a note instead of raising.
    QString rawXmlForLog() const;

    // A parser over rawXml(), null without a body; raises as rawXml() does.
    std::unique_ptr<Parser> openParser() const;
    // A parser that reads the body as it is deciphered and inflated, for answers of any length
    // (a listen answer holds every stanza the server keeps); null without a body. Its reads raise
    // CryptoException and XmlParsingException where rawXml() would.
    std::unique_ptr<Parser> openStreamParser() const;

    // Raises UnexpectedResponseCodeException unless the response code is 200.
    void validateResponseCodeOK() const;
    // A plain success answer: code 200 and exactly <body callResult="success"></body>. Raises
    // UnexpectedResponseCodeException or XmlParsingException (the server's "msg" for an error
    // answer), or CryptoException for a body that does not decipher.
    void assertCallResultIsSuccessful() const;

    // The debug dump: headers and decoded body, secrets masked.
    QString description() const;
    // One "name=value" line per header, secrets masked.
    QString headersAsString() const;

private:
    std::int32_t storedResponseCode_;
    PacketHeaders headers_;
    QByteArray body_;
    mutable std::optional<QString> decoded_;
};
