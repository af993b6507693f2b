/*
 * Splits a session socket address into host and port, and builds the text form of one. Parsing
 * goes left to right: the scheme before the first "://", then a bracketed IPv6 host or a plain
 * name, then an optional port. Any step that fails gives none, so a SocketUrl made by parse() has
 * a non-empty host and a port in range. The scheme's characters are checked but the scheme itself
 * is not kept.
 */
#include "session/SocketUrl.h"

#include <QHostAddress>

#include <utility>

namespace {

bool isSchemeChar(QChar c, bool first)
{
    if (c.unicode() > 0x7f)
        return false;
    if (c.isLetter())
        return true;
    return !first && (c.isDigit() || c == QLatin1Char('+') || c == QLatin1Char('-') || c == QLatin1Char('.'));
}

bool isHostNameChar(QChar c)
{
    return c.unicode() <= 0x7f &&
           (c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('.') || c == QLatin1Char('_'));
}

// Digits only, 1 to 65535.
std::optional<int> portNumber(QStringView text)
{
    // Five characters at most keep the sum below at 99999 or less, so it cannot overflow. Leading
    // zeros count: "00443" gives 443, "000443" gives none.
    if (text.isEmpty() || text.size() > 5)
        return std::nullopt;
    int port = 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        port = port * 10 + (c.unicode() - '0');
    }
    if (port < 1 || port > 65535)
        return std::nullopt;
    return port;
}

} // namespace

SocketUrl::SocketUrl(QString host, int port) : host_(std::move(host)), port_(port) {}

std::optional<SocketUrl> SocketUrl::parse(const QString& url)
{
    const qsizetype separator = url.indexOf(QLatin1String("://"));
    // The index is -1 without a separator and 0 with an empty scheme; both are refused.
    if (separator <= 0)
        return std::nullopt;
    for (qsizetype i = 0; i < separator; ++i) {
        if (!isSchemeChar(url.at(i), i == 0))
            return std::nullopt;
    }

    const QStringView rest = QStringView(url).mid(separator + 3);
    QString host;
    QStringView afterHost;
    if (rest.startsWith(QLatin1Char('['))) {
        const qsizetype close = rest.indexOf(QLatin1Char(']'));
        if (close < 0)
            return std::nullopt;
        // For "[::1]:8080" the bracket closes at index 4, so the host is the 3 characters "::1"
        // and ":8080" is left for the port.
        host = rest.mid(1, close - 1).toString();
        const QHostAddress address(host);
        // An IPv4 address or a name in brackets is refused here too.
        if (host.isEmpty() || address.protocol() != QAbstractSocket::IPv6Protocol)
            return std::nullopt;
        afterHost = rest.mid(close + 1);
    } else {
        qsizetype end = 0;
        // The scan stops at the first colon, so an unbracketed "fe80::1" gives the host "fe80" and
        // then fails on the port text ":1".
        while (end < rest.size() && isHostNameChar(rest.at(end)))
            ++end;
        host = rest.left(end).toString();
        if (host.isEmpty())
            return std::nullopt;
        afterHost = rest.mid(end);
    }

    if (afterHost.isEmpty())
        return SocketUrl(host, kDefaultPort);
    if (afterHost.front() != QLatin1Char(':'))
        return std::nullopt;
    // A bare trailing colon leaves an empty port text, and "443/" holds a character that is no
    // digit; both give none.
    const std::optional<int> port = portNumber(afterHost.mid(1));
    if (!port)
        return std::nullopt;
    return SocketUrl(host, *port);
}

QString SocketUrl::format(const QString& host, int port)
{
    const bool ipv6 = host.contains(QLatin1Char(':'));
    // One arg() call with four values fills the markers in a single pass, so a percent sign in the
    // host is not taken for a marker.
    return QStringLiteral("socket://%1%2%3:%4")
        .arg(ipv6 ? QStringLiteral("[") : QString(), host, ipv6 ? QStringLiteral("]") : QString(),
             QString::number(port));
}
