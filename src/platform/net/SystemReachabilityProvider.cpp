/*
 * Answers from the host name alone for loopback hosts and otherwise from the machine's overall
 * network state, so all other hosts share one answer. The backend is loaded on the first question
 * about such a host, and from then on its signals are passed on as changed().
 */
#include "platform/net/SystemReachabilityProvider.h"

#include "platform/core/PlatformLog.h"
#include "platform/net/Reachability.h"

#include <QHostAddress>
#include <QNetworkInformation>

bool SystemReachabilityProvider::isLoopbackHost(const QString& host)
{
    QString name = host.toLower();
    // Strips the brackets of an IPv6 literal: "[::1]" becomes "::1".
    if (name.startsWith(QLatin1Char('[')) && name.endsWith(QLatin1Char(']')))
        name = name.mid(1, name.size() - 2);
    if (name == QLatin1String("localhost") || name.endsWith(QLatin1String(".localhost")))
        return true;
    // Parses literals only, without a lookup; another name gives a null address and is not
    // loopback.
    const QHostAddress address(name);
    return !address.isNull() && address.isLoopback();
}

bool SystemReachabilityProvider::loadBackend()
{
    // Loading is tried once and a failure is remembered, so the signals are connected once and the
    // log line appears once.
    if (loadTried_)
        return loaded_;
    loadTried_ = true;
    loaded_ = QNetworkInformation::loadDefaultBackend() ||
              QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
    QNetworkInformation* info = QNetworkInformation::instance();
    if (!loaded_ || info == nullptr) {
        loaded_ = false;
        platformLog(PlatformLogLevel::Info,
                    QStringLiteral("no network information backend, hosts count as reachable"));
        return false;
    }
    connect(info, &QNetworkInformation::reachabilityChanged, this, &ReachabilityProvider::changed);
    connect(info, &QNetworkInformation::transportMediumChanged, this, &ReachabilityProvider::changed);
    return true;
}

std::optional<quint32> SystemReachabilityProvider::flagsForHost(const QString& host)
{
    if (isLoopbackHost(host))
        return Reachability::FlagReachable | Reachability::FlagIsLocalAddress | Reachability::FlagIsDirect;
    if (!loadBackend())
        return Reachability::FlagReachable;
    QNetworkInformation* info = QNetworkInformation::instance();
    // Only a definite Disconnected counts as offline; an unknown state still answers reachable. 0
    // is a real answer here, unlike none, which means unreadable.
    if (info->reachability() == QNetworkInformation::Reachability::Disconnected)
        return 0u;
    quint32 flags = Reachability::FlagReachable;
    if (info->transportMedium() == QNetworkInformation::TransportMedium::Cellular)
        flags |= Reachability::FlagIsWWAN;
    return flags;
}
