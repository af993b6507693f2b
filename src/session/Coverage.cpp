/*
 * Cuts the host out of a URL or a bare host name, asks Reachability about it and reduces the
 * answer to yes or no. validateCoverageIsAvailableToUrl turns a no into a log line and an
 * exception.
 */
#include "session/Coverage.h"

#include "foundation/Log.h"
#include "session/OutOfCoverageException.h"

#include <QHostAddress>

QString Coverage::hostNameFromUrl(const QString& url)
{
    QString host = url;
    const qsizetype scheme = host.indexOf(QLatin1String("://"));
    if (scheme >= 0)
        host = host.mid(scheme + 3);
    // An IPv6 address holds colons of its own: in brackets in an address, bare as a socket's host.
    if (host.startsWith(QLatin1Char('['))) {
        // "[::1]:443" has its closing bracket at 4, so the 3 characters from 1 give "::1". With no
        // closing bracket the host is empty, which counts as unreachable.
        const qsizetype close = host.indexOf(QLatin1Char(']'));
        return close > 0 ? host.mid(1, close - 1) : QString();
    }
    // Has to come before the cut at the first colon, which would shorten "fe80::1" to "fe80".
    if (scheme < 0 && QHostAddress(host).protocol() == QAbstractSocket::IPv6Protocol)
        return host;
    // "relay:443/x" is cut at 5 and gives "relay"; with neither separator the whole text is the
    // host.
    qsizetype cut = -1;
    for (qsizetype i = 0; i < host.size(); ++i) {
        if (host.at(i) == QLatin1Char('/') || host.at(i) == QLatin1Char(':')) {
            cut = i;
            break;
        }
    }
    return cut >= 0 ? host.left(cut) : host;
}

bool Coverage::isReachableWithoutRequiringConnection(Reachability::Flags flags)
{
    return Reachability::isReachable(flags);
}

bool Coverage::isCoverageAvailableToUrl(const QString& url)
{
    const QString host = hostNameFromUrl(url);
    if (host.isEmpty())
        return false;
    const std::unique_ptr<Reachability> reachability = Reachability::forHost(host);
    // Having no reachability object lets the attempt go ahead, while flags that can't be read
    // refuse it.
    if (!reachability) {
        Log::info(QStringLiteral("unable to get reacheability, allowing connection attempt anyway..."));
        return true;
    }
    const std::optional<Reachability::Flags> flags = reachability->flags();
    if (!flags)
        return false;
    Log::debug([&] { return QStringLiteral("got reacheability flag, %1").arg(*flags); });
    return isReachableWithoutRequiringConnection(*flags);
}

void Coverage::validateCoverageIsAvailableToUrl(const QString& url)
{
    if (isCoverageAvailableToUrl(url))
        return;
    Log::error([&] { return QStringLiteral("url %1 not reachable").arg(url); });
    throw OutOfCoverageException();
}
