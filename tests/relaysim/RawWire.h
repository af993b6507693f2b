/*
 * Builds relay calls by hand, sends them over a socket or HTTP, and turns the replies back into
 * XML. On a socket, Client::call goes through callFrame, which joins query, encipher and frame;
 * readyRead then drives readFrames, which cuts answers from the buffer, decodes them and stores
 * them until wait takes one by request id. Over HTTP, post enciphers the same query text, and
 * request collects one response. Both ways end in decode, which picks its steps from the "pl" and
 * "cl" headers.
 */
#pragma once

// A deliberately separate, hand-rolled client side of the relay wire for the simulator's tests:
// its own CBC loop over nettle's block function, its own frames, query strings and HTTP, so a
// mistake in the simulator's codec cannot hide behind the same mistake here.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QRegularExpression>
#include <QString>
#include <QTcpSocket>
#include <QtEndian>

#include <nettle/twofish.h>
#include <zlib.h>

#include <optional>

#include "SimCipher.h"
#include "TestSupport.h"

namespace raw {

// The key is the build's; only the key is taken from the simulator.
inline QByteArray buildKey()
{
    return SimCipher::buildKey();
}

// CBC with an all-zero first chain block and padding whose bytes each hold the padding length.
// Padding is added even to full blocks: 18 bytes get 14 more and become 32, 16 bytes get 16 and
// also become 32, and empty input becomes 16.
inline QByteArray twofishCbc(const QByteArray& input, bool encrypt, const QByteArray& key = buildKey())
{
    twofish_ctx ctx;
    twofish_set_key(&ctx, static_cast<size_t>(key.size()), reinterpret_cast<const uint8_t*>(key.constData()));
    QByteArray data = input;
    if (encrypt) {
        const int pad = 16 - input.size() % 16;
        data += QByteArray(pad, static_cast<char>(pad));
    }
    QByteArray out(data.size(), '\0');
    uint8_t chain[16] = {};
    // Only whole blocks are processed. When deciphering input that is not a multiple of 16, the
    // tail of the output stays zero.
    for (qsizetype at = 0; at + 16 <= data.size(); at += 16) {
        uint8_t block[16];
        const auto* in = reinterpret_cast<const uint8_t*>(data.constData() + at);
        auto* dst = reinterpret_cast<uint8_t*>(out.data() + at);
        if (encrypt) {
            for (int i = 0; i < 16; ++i)
                block[i] = in[i] ^ chain[i];
            twofish_encrypt(&ctx, 16, dst, block);
            memcpy(chain, dst, 16);
        } else {
            twofish_decrypt(&ctx, 16, block, in);
            for (int i = 0; i < 16; ++i)
                dst[i] = block[i] ^ chain[i];
            // The next block is chained to the ciphertext just read, not to the plaintext,
            // mirroring the memcpy of dst when enciphering.
            memcpy(chain, in, 16);
        }
    }
    // The last byte tells how much padding to drop. It is not checked, so a wrong key can cut any
    // amount up to 255 bytes; the empty check is needed because back() requires a non-empty array.
    if (!encrypt && !out.isEmpty())
        out.chop(static_cast<uint8_t>(out.back()));
    return out;
}

inline QByteArray encipher(const QByteArray& plain)
{
    return twofishCbc(plain, true);
}
inline QByteArray decipher(const QByteArray& cipher)
{
    return twofishCbc(cipher, false);
}

// Values are percent-encoded but keys are not, so keys must be free of '&' and '='. A value
// "a+b&=c" goes out as "a%2Bb%26%3Dc".
inline QByteArray query(const QList<QPair<QString, QString>>& params)
{
    QByteArray text = "_r_=4711";
    for (const auto& [k, v] : params)
        text += '&' + k.toUtf8() + '=' + v.toUtf8().toPercentEncoding();
    return text;
}

// The layout is "ZW", a two-byte big-endian header length, the header, a four-byte big-endian body
// length, then the body. A 12-byte header is announced as 00 0c. The header must stay below 65536
// bytes, as higher length bits are lost.
inline QByteArray frame(const QByteArray& header, const QByteArray& body)
{
    QByteArray out = "ZW";
    out += char(header.size() >> 8);
    out += char(header.size() & 0xff);
    out += header;
    for (int shift = 24; shift >= 0; shift -= 8)
        out += char((body.size() >> shift) & 0xff);
    return out + body;
}

inline QByteArray callFrame(int reqid, const QList<QPair<QString, QString>>& params, bool encipherBody = true)
{
    // A plain body leaves out the leading "_r_=4711&", which is 9 characters; "t" in the header
    // tells the two forms apart.
    const QByteArray body = encipherBody ? encipher(query(params)) : query(params).mid(9);
    return frame("reqid=" + QByteArray::number(reqid) + (encipherBody ? "&t=mk" : "&t=nc"), body);
}

struct Answer {
    QMap<QByteArray, QByteArray> headers;
    QByteArray body;
    QString xml;
    int code = -1;
    int reqid = -1;
};

// Turns a body into its XML as the client would: plain or deciphered, then inflated when "cl" is set.
inline QString decode(const QMap<QByteArray, QByteArray>& headers, const QByteArray& body)
{
    QByteArray bytes = headers.value("pl") == "t" ? body : decipher(body);
    if (headers.contains("cl")) {
        // "cl" holds the inflated size and sets the output buffer. A stream that is cut short or
        // inflates to more than that gives the marker text instead of XML.
        uLongf size = headers.value("cl").toULong();
        QByteArray out(static_cast<qsizetype>(size), '\0');
        if (uncompress(reinterpret_cast<Bytef*>(out.data()), &size,
                       reinterpret_cast<const Bytef*>(bytes.constData()),
                       static_cast<uLong>(bytes.size())) != Z_OK)
            return QStringLiteral("<inflate failed>");
        bytes = out.left(static_cast<qsizetype>(size));
    }
    return QString::fromUtf8(bytes);
}

// Answers the first capture group, or an empty string without a match, which then converts to the
// number 0.
inline QString capture(const QString& text, const QString& pattern)
{
    const auto match = QRegularExpression(pattern).match(text);
    return match.hasMatch() ? match.captured(1) : QString();
}

// A session socket (or file channel) driven by hand.
class Client {
public:
    bool open(quint16 port)
    {
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] {
            if (parseFrames)
                readFrames();
        });
        socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        const bool connected =
            ptest::waitUntil([this] { return socket.state() == QAbstractSocket::ConnectedState; });
        socket.setSocketOption(QAbstractSocket::LowDelayOption, 1); // split writes go out at once
        return connected;
    }

    // The flush hands the bytes to the system now instead of on the next turn of the event loop,
    // which the split-write tests depend on.
    void send(const QByteArray& bytes)
    {
        socket.write(bytes);
        socket.flush();
    }

    // Ids count up from 1 per client. Tests that send a callFrame themselves choose their own id,
    // so mixing both ways on one client needs care to avoid duplicates.
    int call(const QString& name, QList<QPair<QString, QString>> params, bool encipherBody = true)
    {
        params.prepend({QStringLiteral("call"), name});
        const int reqid = nextId++;
        send(callFrame(reqid, params, encipherBody));
        return reqid;
    }

    // Takes the matching answer out of the list and leaves the others, so answers may be awaited
    // in any order, but each only once.
    std::optional<Answer> wait(int reqid, int ms = 5000)
    {
        std::optional<Answer> found;
        ptest::waitUntil(
            [&] {
                for (qsizetype i = 0; i < answers.size(); ++i) {
                    if (answers.at(i).reqid == reqid) {
                        found = answers.takeAt(i);
                        return true;
                    }
                }
                return false;
            },
            std::chrono::milliseconds(ms));
        return found;
    }

    bool waitClosed()
    {
        return ptest::waitUntil([this] { return socket.state() == QAbstractSocket::UnconnectedState; });
    }

    void readFrames()
    {
        buffer += socket.readAll();
        // Announced file bytes come first: with rawWanted at 10 and 25 bytes buffered, 10 go to
        // raw and 15 are left for the frame loop.
        while (rawWanted > 0 && !buffer.isEmpty()) {
            const qsizetype n = qMin<qsizetype>(rawWanted, buffer.size());
            raw += buffer.left(n);
            buffer.remove(0, n);
            rawWanted -= n;
        }
        while (rawWanted == 0 && buffer.size() >= 8) {
            // Fetched anew for each frame, because removing the previous one from the buffer
            // changes the data this points to.
            const auto* b = reinterpret_cast<const uchar*>(buffer.constData());
            const int h = (b[2] << 8) | b[3];
            // The body length sits after the header, so its four bytes may be read only once 8 + h
            // bytes are here. An incomplete frame stays buffered for the next readyRead.
            if (buffer.size() < 8 + h)
                return;
            const qsizetype length = qFromBigEndian<quint32>(b + 4 + h);
            if (buffer.size() < 8 + h + length)
                return;
            Answer a;
            for (const QByteArray& pair : buffer.mid(4, h).split('&')) {
                const qsizetype eq = pair.indexOf('=');
                a.headers.insert(pair.left(eq), pair.mid(eq + 1));
            }
            a.body = buffer.mid(8 + h, length);
            a.code = a.headers.value("code").toInt();
            a.reqid = a.headers.value("reqid").toInt();
            a.xml = decode(a.headers, a.body);
            answers.append(a);
            buffer.remove(0, 8 + h + length);
        }
    }

    QTcpSocket socket;
    QByteArray buffer;
    QList<Answer> answers;
    qint64 rawWanted = 0; // bytes to take as file data before frames
    QByteArray raw;
    int nextId = 1;
    bool parseFrames = true; // off: the bytes stay in the socket for the test to read
};

// Header names are stored in lower case. The xml is filled in by post(), and only for status 200.
struct HttpAnswer {
    int status = -1;
    QMap<QByteArray, QByteArray> headers;
    QByteArray body;
    QString xml;
};

// Sends the text as it is, so malformed requests are possible too. Gives nullopt when the
// connection or a complete response does not come in time.
inline std::optional<HttpAnswer> request(quint16 port, const QByteArray& requestText)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!ptest::waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }))
        return std::nullopt;
    socket.write(requestText);
    QByteArray in;
    std::optional<HttpAnswer> answer;
    ptest::waitUntil([&] {
        in += socket.readAll();
        const qsizetype end = in.indexOf("\r\n\r\n");
        if (end < 0)
            return false;
        HttpAnswer a;
        const QList<QByteArray> lines = in.left(end).split('\n');
        a.status = lines.first().split(' ').value(1).toInt();
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            a.headers.insert(line.left(line.indexOf(':')).toLower(),
                             line.mid(line.indexOf(':') + 1).trimmed());
        }
        // A missing Content-Length counts as 0, so such a response is complete at the blank line
        // and has an empty body.
        const qsizetype length = a.headers.value("content-length").toLongLong();
        if (in.size() < end + 4 + length)
            return false;
        a.body = in.mid(end + 4, length);
        answer = a;
        return true;
    });
    return answer;
}

inline std::optional<HttpAnswer> post(quint16 port, const QList<QPair<QString, QString>>& params)
{
    const QByteArray body = encipher(query(params));
    auto answer = request(port, "POST /c2 HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: "
                                "application/x-www-form-urlencoded; charset=UTF-8\r\nContent-Length: " +
                                    QByteArray::number(body.size()) + "\r\n\r\n" + body);
    if (answer && answer->status == 200)
        answer->xml = decode(answer->headers, answer->body);
    return answer;
}

} // namespace raw
