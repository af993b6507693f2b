#include "foundation/Localized.h"

#include "foundation/Util.h"

QString localized(const char* key, const char* english)
{
    return Util::localizedString(QString::fromLatin1(key), QString::fromUtf8(english));
}

QString localized(const char* key, const QString& english)
{
    return Util::localizedString(QString::fromLatin1(key), english);
}
