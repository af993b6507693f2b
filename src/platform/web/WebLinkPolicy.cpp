/*
 * Sorts addresses by scheme, in any letter case, refusing whatever fits no rule, and shortens them
 * for the log.
 */
#include "platform/web/WebLinkPolicy.h"

WebLinkPolicy::Kind WebLinkPolicy::kind(const QUrl& url)
{
    if (!url.isValid())
        return Kind::Refused;
    const QString scheme = url.scheme().toLower();
    // An http or https address that names no host ends up refused.
    if ((scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty())
        return Kind::Web;
    if (scheme == QLatin1String("mailto"))
        return Kind::Mail;
    return Kind::Refused;
}

QString WebLinkPolicy::loggable(const QUrl& url)
{
    return url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment)
        .toString(QUrl::FullyEncoded);
}
