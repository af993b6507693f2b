/*
 * Renders a view to a PNG on disk under a name made fit for a file, after giving a registered
 * callback a look at it. The callback lives in one function-local static, so setting it replaces
 * the earlier one for later saves.
 */
#include "platform/ui/Screenshot.h"

#include "platform/core/PlatformLog.h"
#include "platform/core/Tunable.h"
#include "platform/graphics/Image.h"
#include "platform/ui/View.h"

#include <QDir>
#include <QFile>
#include <QtGlobal>

QString Screenshot::artifactsFolder()
{
    const QString configured = qEnvironmentVariable("PELLUNE_TEST_ARTIFACTS");
    return configured.isEmpty() ? QDir::temp().filePath(QStringLiteral("pellune-test-artifacts"))
                                : configured;
}

namespace {

std::function<void(View&, const QString&)>& inspectorRef()
{
    static std::function<void(View&, const QString&)> inspector;
    [[maybe_unused]] static const bool tracked = TunableRegistry::track(inspector);
    return inspector;
}

} // namespace

void Screenshot::setInspector(std::function<void(View& view, const QString& name)> inspector)
{
    inspectorRef() = std::move(inspector);
}

QString Screenshot::save(View& view, const QString& name)
{
    if (inspectorRef())
        inspectorRef()(view, name);
    QString safe;
    // Different names can end up as one file: "a/b" and "a b" both give "a_b".
    for (const QChar c : name)
        safe +=
            c.isLetterOrNumber() || c == QLatin1Char('.') || c == QLatin1Char('-') || c == QLatin1Char('_')
                ? c
                : QLatin1Char('_');
    // An empty name would leave a bare ".png", and a leading dot hides a file on Unix; ".x"
    // becomes "view.x".
    if (safe.isEmpty() || safe.startsWith(QLatin1Char('.')))
        safe.prepend(QLatin1String("view"));
    const QString folder = artifactsFolder();
    if (!QDir().mkpath(folder)) {
        platformLog(PlatformLogLevel::Error,
                    QStringLiteral("cannot make the screenshot folder %1").arg(folder));
        return QString();
    }
    view.layoutIfNeeded();
    const QByteArray png = view.renderImage().pngData();
    const QString path = QDir(folder).filePath(safe + QLatin1String(".png"));
    QFile file(path);
    // The empty check comes before open, which truncates, so a failed rendering leaves an earlier
    // picture intact.
    if (png.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(png) != png.size()) {
        platformLog(PlatformLogLevel::Error, QStringLiteral("cannot write the screenshot %1").arg(path));
        return QString();
    }
    return path;
}
