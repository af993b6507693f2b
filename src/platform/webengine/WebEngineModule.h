#pragma once

#include "platform/web/WebEngine.h"

#include <QObject>
#include <QPointer>

class QWebEngineProfile;

// Qt WebEngine behind the client's engine interface: one off-the-record profile (nothing of a
// page is kept on disk), pages without access to local files, plug-ins or downloads, and every
// request put to the client's rule; and one for received documents, without scripts, that lets
// each page fetch its own file only.
class WebEngineModule : public QObject, public WebEngine {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID PELLUNE_WEB_ENGINE_IID)
    Q_INTERFACES(WebEngine)
public:
    WebEngineModule();
    ~WebEngineModule() override;

    void start(const WebEngineHost& host) override;
    std::unique_ptr<WebEnginePage> createPage(WebEnginePageClient* client) override;
    std::unique_ptr<WebEnginePage> createDocumentPage(WebEnginePageClient* client,
                                                      const QUrl& document) override;
    WebEngineCookieStore* cookieStore() override;

private:
    QWebEngineProfile* profile();
    QWebEngineProfile* documentProfile();

    WebEngineHost host_;
    QPointer<QWebEngineProfile> profile_;
    QPointer<QWebEngineProfile> documentProfile_;
    std::unique_ptr<WebEngineCookieStore> cookies_;
};
