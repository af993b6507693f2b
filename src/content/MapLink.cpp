/*
 * Builds the fixed start of a map link around one shared host name.
 */
#include "content/MapLink.h"

QString MapLink::host()
{
    return QStringLiteral("maps.google.com");
}

QString MapLink::prefix()
{
    return QStringLiteral("http://") + host() + QStringLiteral("/maps?q=");
}
