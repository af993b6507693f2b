/*
 * Reads HTTP requests out of a receive buffer and builds the answers. read() is called again with
 * the same buffer as bytes arrive: it changes nothing until a whole request is there, then removes
 * just that one.
 */
#include "SimHttp.h"

namespace {

const QByteArray kMethods[] = {"POST ", "GET ", "HEAD ", "PUT ", "DELETE ", "OPTIONS "};

bool isDigits(const QByteArray& text)
{
    // Twelve digits fit easily in 64 bits, so toLongLong() cannot overflow on a text that passes.
    if (text.isEmpty() || text.size() > 12)
        return false;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

} // namespace

bool SimHttp::looksLikeRequest(const QByteArray& start)
{
    for (const QByteArray& method : kMethods) {
        // Compares as much as both have: "P" may still become POST or PUT, "PX" matches nothing,
        // and an empty start counts as possible.
        const qsizetype n = qMin(start.size(), method.size());
        if (start.left(n) == method.left(n))
            return true;
    }
    return false;
}

SimHttp::Result SimHttp::read(QByteArray& buffer, SimHttpRequest& request, int* badStatus)
{
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0) {
        // Stops a header that never ends from growing the buffer without bound.
        if (buffer.size() > kMaxHeader) {
            *badStatus = 431;
            return Result::Bad;
        }
        return Result::NeedMore;
    }
    if (end > kMaxHeader) {
        *badStatus = 431;
        return Result::Bad;
    }
    // Splitting at the line feed leaves a carriage return on each line, which trimmed() takes off.
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    if (requestLine.size() != 3 || !requestLine.at(2).startsWith("HTTP/1.")) {
        *badStatus = 400;
        return Result::Bad;
    }
    SimHttpRequest parsed;
    parsed.method = requestLine.at(0);
    parsed.path = requestLine.at(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        // Catches both a line without a colon (-1) and one with an empty name (0).
        if (colon <= 0) {
            *badStatus = 400;
            return Result::Bad;
        }
        // A repeated header replaces the earlier one, so the last value counts.
        parsed.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    // The body's end is found by Content-Length alone, so other transfer codings are refused.
    if (parsed.headers.contains("transfer-encoding")) {
        *badStatus = 411;
        return Result::Bad;
    }
    qsizetype length = 0;
    if (parsed.headers.contains("content-length")) {
        const QByteArray text = parsed.headers.value("content-length");
        if (!isDigits(text) || text.toLongLong() > kMaxBody) {
            *badStatus = isDigits(text) ? 413 : 400;
            return Result::Bad;
        }
        length = text.toLongLong();
    }
    // With the header ending at 100 and a length of 5, 109 bytes are needed. Until then the header
    // is parsed anew on each call.
    if (buffer.size() < end + 4 + length)
        return Result::NeedMore;
    parsed.body = buffer.mid(end + 4, length);
    const QByteArray connection = parsed.headers.value("connection").toLower();
    // HTTP/1.1 connections persist unless told to close; older ones close unless told to stay.
    parsed.keepAlive = requestLine.at(2) == "HTTP/1.1" ? connection != "close" : connection == "keep-alive";
    buffer.remove(0, end + 4 + length);
    request = parsed;
    return Result::Request;
}

QByteArray SimHttp::reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 411:
        return "Length Required";
    case 413:
        return "Payload Too Large";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

QByteArray SimHttp::response(int status, const QList<QPair<QByteArray, QByteArray>>& headers,
                             const QByteArray& body, bool keepAlive)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    for (const auto& [name, value] : headers)
        out += name + ": " + value + "\r\n";
    // Added here from the body's real size, so callers must not pass Content-Length or Connection
    // themselves.
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    out += keepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
    out += "\r\n";
    out += body;
    return out;
}
