#include "platform/web/WebEngineSetup.h"

#include "platform/core/PlatformLog.h"
#include "platform/web/WebLinkPolicy.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QPointer>
#include <QQuickWindow>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>

#include <unistd.h>

namespace {

// Subresources follow the same rule as pages: a remote page cannot pull in local files or
// other programs' addresses.
class RequestFilter : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        const QUrl url = info.requestUrl();
        if (WebLinkPolicy::kind(url) == WebLinkPolicy::Kind::Web)
            return;
        const QString scheme = url.scheme().toLower();
        // The page's own inline content.
        if (scheme == QLatin1String("data") || scheme == QLatin1String("blob"))
            return;
        platformLog(PlatformLogLevel::Debug,
                    QStringLiteral("webview refused request: %1").arg(WebLinkPolicy::loggable(url)));
        info.block(true);
    }
};

} // namespace

void WebEngineSetup::prepareBeforeApplication()
{
    // The engine's library makes a shared OpenGL context as the application object starts, which
    // on X brings the whole OpenGL stack (some 50 MB) in for a browser that is seldom opened. The
    // client draws with the CPU, and so do its pages: the page view's scene is drawn in software.
    // A user who wants OpenGL names an integration or a scene backend.
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "none");
    if (!qEnvironmentVariableIsSet("QT_QUICK_BACKEND") && !qEnvironmentVariableIsSet("QSG_RHI_BACKEND"))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

void WebEngineSetup::prepareEnvironment()
{
    if (geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // Without a shared OpenGL context the engine cannot composite on the GPU: it is told so
    // rather than finding out with a warning.
    const QOpenGLContext* shared = QOpenGLContext::globalShareContext();
    if (QGuiApplication::platformName() == QLatin1String("offscreen") || shared == nullptr ||
        !shared->isValid()) {
        QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
        if (!flags.contains("--disable-gpu")) {
            flags += flags.isEmpty() ? "--disable-gpu" : " --disable-gpu";
            qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
        }
    }
}

QWebEngineProfile* WebEngineSetup::profile()
{
    static QPointer<QWebEngineProfile> profile;
    if (profile)
        return profile;
    prepareEnvironment();
    // A profile without a storage name is off the record.
    profile = new QWebEngineProfile(QCoreApplication::instance());
    profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    profile->setUrlRequestInterceptor(new RequestFilter(profile));
    QWebEngineSettings* settings = profile->settings();
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    settings->setAttribute(QWebEngineSettings::LocalStorageEnabled, false);
    // Nothing a page offers is saved or handed to another program.
    QObject::connect(
        profile, &QWebEngineProfile::downloadRequested, profile, [](QWebEngineDownloadRequest* d) {
            platformLog(
                PlatformLogLevel::Info,
                QStringLiteral("webview download refused: %1").arg(WebLinkPolicy::loggable(d->url())));
            d->cancel();
        });
    return profile;
}
