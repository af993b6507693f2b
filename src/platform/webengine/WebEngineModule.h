#pragma once

#include "platform/web/WebEngine.h"

#include <QObject>
#include <QPointer>

class QWebEngineProfile;

// Qt WebEngine behind the client's engine interface: one off-the-record profile (nothing of a
// page is kept on disk), pages without access to local files, plug-ins or downloads, and every
// request put to the client's rule.
class WebEngineModule : public QObject, public WebEngine {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID PELLUNE_WEB_ENGINE_IID)
    Q_INTERFACES(WebEngine)
public:
    WebEngineModule();
    ~WebEngineModule() override;

    void start(const WebEngineHost& host) override;
    std::unique_ptr<WebEnginePage> createPage(WebEnginePageClient* client) override;
    WebEngineCookieStore* cookieStore() override;

private:
    QWebEngineProfile* profile();

    WebEngineHost host_;
    QPointer<QWebEngineProfile> profile_;
    std::unique_ptr<WebEngineCookieStore> cookies_;
};
