#include "platform/core/DeniedFile.h"

#include "platform/core/PlatformLog.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Tunable.h"

#include <QDir>
#include <QMutex>

#include <cerrno>

namespace {
struct Denied {
    QMutex mutex;
    QStringList paths;
    QStringList untold;
    DeniedFile::Teller teller;
};

Denied& denied()
{
    static auto* state = new Denied; // never destroyed: files may be read at exit
    [[maybe_unused]] static const bool tracked = TunableRegistry::track(state->teller);
    return *state;
}

QString normalized(const QString& path)
{
    return QDir::cleanPath(QDir(path).absolutePath());
}

void tellUntold()
{
    QStringList untold;
    DeniedFile::Teller teller;
    {
        QMutexLocker lock(&denied().mutex);
        if (!denied().teller)
            return;
        untold = std::exchange(denied().untold, {});
        teller = denied().teller;
    }
    for (const QString& path : untold)
        teller(path);
}
} // namespace

bool DeniedFile::isDenial(int error)
{
    return error == EACCES || error == EPERM;
}

void DeniedFile::report(const QString& path, const QString& reason)
{
    const QString file = normalized(path);
    {
        QMutexLocker lock(&denied().mutex);
        if (denied().paths.contains(file))
            return;
        denied().paths.append(file);
        denied().untold.append(file);
    }
    platformLog(PlatformLogLevel::Error,
                QStringLiteral("file %1 may not be read (%2): left as it is, nothing saved over it")
                    .arg(file, reason));
    RunLoop::performOnMainThread([] { tellUntold(); });
}

bool DeniedFile::isDenied(const QString& path)
{
    const QString file = normalized(path);
    QMutexLocker lock(&denied().mutex);
    return denied().paths.contains(file);
}

QStringList DeniedFile::paths()
{
    QMutexLocker lock(&denied().mutex);
    return denied().paths;
}

void DeniedFile::setTeller(Teller teller)
{
    {
        QMutexLocker lock(&denied().mutex);
        denied().teller = std::move(teller);
    }
    tellUntold();
}

void DeniedFile::reset()
{
    QMutexLocker lock(&denied().mutex);
    denied().paths.clear();
    denied().untold.clear();
    denied().teller = nullptr;
}
