#include "platform/core/CorruptFile.h"

#include "platform/core/PlatformLog.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

QString CorruptFile::setAside(const QString& path, const QString& reason)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = path + QStringLiteral(".corrupt-") + stamp;
    for (int n = 2; QFileInfo::exists(target) && n < 1000; ++n)
        target = path + QStringLiteral(".corrupt-") + stamp + QLatin1Char('-') + QString::number(n);
    if (!QFile::rename(path, target)) {
        platformLog(PlatformLogLevel::Error,
                    QStringLiteral("unreadable file %1 (%2) could not be set aside").arg(path, reason));
        return QString();
    }
    platformLog(PlatformLogLevel::Error,
                QStringLiteral("unreadable file %1 (%2), kept as %3").arg(path, reason, target));
    return target;
}
