#include "platform/web/WebEngineSetup.h"

#include "platform/core/PlatformLog.h"
#include "platform/web/WebEngine.h"
#include "platform/web/WebLinkPolicy.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPluginLoader>

#include <filesystem>
#include <system_error>

#include <unistd.h>

QT_BEGIN_NAMESPACE
// Qt's global share context, as Qt WebEngine's own set-up sets it.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);
QT_END_NAMESPACE

namespace {

// Subresources follow the same rule as pages: a remote page cannot pull in local files or
// other programs' addresses.
bool allowsRequest(const QUrl& url)
{
    if (WebLinkPolicy::kind(url) == WebLinkPolicy::Kind::Web)
        return true;
    const QString scheme = url.scheme().toLower();
    // The page's own inline content.
    if (scheme == QLatin1String("data") || scheme == QLatin1String("blob"))
        return true;
    platformLog(PlatformLogLevel::Debug,
                QStringLiteral("webview refused request: %1").arg(WebLinkPolicy::loggable(url)));
    return false;
}

void refusedDownload(const QUrl& url)
{
    platformLog(PlatformLogLevel::Info,
                QStringLiteral("webview download refused: %1").arg(WebLinkPolicy::loggable(url)));
}

// A driver that draws with the CPU (Mesa's llvmpipe and softpipe, as on a virtual display) gains
// nothing over the engine's own software path, and costs the engine's GPU thread its buffers on top.
bool rasterizesInSoftware(QOpenGLContext& context)
{
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!context.makeCurrent(&surface))
        return true;
    const auto* renderer = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
    const QByteArray name = QByteArray(renderer != nullptr ? renderer : "").toLower();
    context.doneCurrent();
    platformLog(PlatformLogLevel::Info, QStringLiteral("OpenGL renderer: %1").arg(QString::fromLatin1(name)));
    return name.isEmpty() || name.contains("llvmpipe") || name.contains("softpipe") ||
           name.contains("software");
}

void dropShareContext()
{
    QOpenGLContext* context = QOpenGLContext::globalShareContext();
    qt_gl_set_global_share_context(nullptr);
    delete context;
}

// The engine composites on the GPU only through a valid context that Qt Quick's contexts share
// with. The engine's library would make it as the application object starts, which is why it is
// made here, when the first page needs it. The engine reads the shared context even when it draws
// in software, so there is one either way, made or not (as the engine leaves one that failed).
bool shareOpenGLContext()
{
    if (const QOpenGLContext* shared = QOpenGLContext::globalShareContext())
        return shared->isValid();
    auto* context = new QOpenGLContext();
    qt_gl_set_global_share_context(context);
    qAddPostRoutine(dropShareContext);
    if (QGuiApplication::platformName() == QLatin1String("offscreen") ||
        qEnvironmentVariable("QT_QUICK_BACKEND") == QLatin1String("software") || !context->create())
        return false;
    return !rasterizesInSoftware(*context);
}

// Answers whether the pages are drawn by the CPU.
bool prepareEnvironment()
{
    if (geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    const bool software = !shareOpenGLContext();
    // Told rather than finding out with a warning.
    if (software) {
        QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
        if (!flags.contains("--disable-gpu")) {
            flags += flags.isEmpty() ? "--disable-gpu" : " --disable-gpu";
            qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
        }
    }
    return software;
}

} // namespace

bool WebEngineSetup::hasGpu(const QString& deviceFolder)
{
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(deviceFolder.toStdString(), error))
        if (entry.path().filename().string().rfind("renderD", 0) == 0)
            return true;
    return false;
}

void WebEngineSetup::prepareBeforeApplication()
{
    // The engine's library reaches for OpenGL whenever the platform offers it, also to draw in
    // software; a machine without a GPU has only Mesa's rasterizers to offer (some 50 MB for a
    // page, and no faster), so there the process goes without OpenGL, as the user can also ask.
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION") && !hasGpu(QStringLiteral("/dev/dri")))
        qputenv("QT_XCB_GL_INTEGRATION", "none");
}

QStringList WebEngineSetup::moduleFolders(const QString& programFolder)
{
    return {QDir::cleanPath(programFolder + QStringLiteral("/../lib/pellune")),
            QDir::cleanPath(programFolder + QStringLiteral("/lib/pellune"))};
}

QString WebEngineSetup::modulePath(const QString& programFolder)
{
    for (const QString& folder : moduleFolders(programFolder)) {
        const QString path = folder + QLatin1Char('/') + QLatin1String(kModuleFileName);
        if (QFileInfo(path).isFile())
            return path;
    }
    return QString();
}

WebEngine* WebEngineSetup::engine()
{
    static WebEngine* engine = nullptr;
    static bool tried = false;
    if (tried || QCoreApplication::instance() == nullptr)
        return engine;
    tried = true;
    const QString path = modulePath(QCoreApplication::applicationDirPath());
    if (path.isEmpty()) {
        platformLog(
            PlatformLogLevel::Error,
            QStringLiteral("web engine module %1 not found in %2")
                .arg(QLatin1String(kModuleFileName),
                     moduleFolders(QCoreApplication::applicationDirPath()).join(QStringLiteral(", "))));
        return nullptr;
    }
    const bool software = prepareEnvironment();
    QPluginLoader loader(path);
    engine = qobject_cast<WebEngine*>(loader.instance());
    if (engine == nullptr) {
        platformLog(PlatformLogLevel::Error,
                    QStringLiteral("web engine module %1 not loaded: %2").arg(path, loader.errorString()));
        return nullptr;
    }
    WebEngineHost host;
    host.allowsRequest = allowsRequest;
    host.refusedDownload = refusedDownload;
    host.software = software;
    engine->start(host);
    platformLog(PlatformLogLevel::Info,
                QStringLiteral("web engine loaded from %1 (%2)")
                    .arg(path, software ? QStringLiteral("software") : QStringLiteral("OpenGL")));
    return engine;
}
