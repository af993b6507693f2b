#pragma once

// The browser engine as a module of its own. Qt WebEngine and the libraries it brings (Qt Quick,
// OpenGL) weigh tens of megabytes, and most runs never open a page: the client loads the module
// when its first page is made (WebEngineSetup::engine). Only Qt's value types and these
// interfaces pass between the client and the module; everything the client decides (which
// addresses load, what is logged) stays on its side.

#include "platform/web/WebViewDelegate.h"

#include <QNetworkCookie>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <memory>

class QWidget;

struct WebEngineLoading {
    enum class Status { Started, Succeeded, Stopped, Failed };
    // Where the error code comes from: the engine's network layer (its negative codes), a
    // certificate, a name lookup, or an HTTP status.
    enum class ErrorDomain { None, Internal, Connection, Certificate, Http, Ftp, Dns, HttpStatus };
    Status status = Status::Started;
    QUrl url;
    QString errorString;
    int errorCode = 0;
    ErrorDomain errorDomain = ErrorDomain::None;
};

// What a page asks and tells its owner, on the main thread.
class WebEnginePageClient {
public:
    virtual ~WebEnginePageClient() = default;
    virtual bool acceptNavigation(const QUrl& url, WebViewDelegate::NavigationType type,
                                  bool isMainFrame) = 0;
    virtual void loadingChanged(const WebEngineLoading& loading) = 0;
    // A document's page did not fetch this address.
    virtual void refusedRequest(const QUrl& url) {}
};

// One page of the client's profile. Going, it tells its client nothing more; a view made of it
// may outlive it for a moment (the engine's page goes once the view has).
class WebEnginePage {
public:
    virtual ~WebEnginePage() = default;
    virtual void load(const QUrl& url) = 0;
    virtual void stop() = 0;
    virtual void reload() = 0;
    virtual void goBack() = 0;
    virtual void goForward() = 0;
    virtual bool canGoBack() const = 0;
    virtual bool canGoForward() const = 0;
    virtual QUrl url() const = 0;
    virtual QString title() const = 0;
    // In a world of its own, which the page's scripts cannot see.
    virtual void runJavaScript(const QString& script, std::function<void(const QVariant&)> result) = 0;
    // The engine's view of the page, a child of the parent.
    virtual QWidget* createView(QWidget* parent) = 0;
};

// The profile's cookies as the engine keeps them.
class WebEngineCookieStore {
public:
    virtual ~WebEngineCookieStore() = default;
    virtual void observe(std::function<void(const QNetworkCookie&)> added,
                         std::function<void(const QNetworkCookie&)> removed) = 0;
    // Reports every cookie already kept as added.
    virtual void loadAllCookies() = 0;
    virtual void deleteCookie(const QNetworkCookie& cookie) = 0;
};

// The client's side of the profile, handed over once before the first page.
struct WebEngineHost {
    // Whether a page may fetch a resource from that address.
    std::function<bool(const QUrl&)> allowsRequest;
    // A page offered a download, which was refused.
    std::function<void(const QUrl&)> refusedDownload;
    // Pages are drawn by the CPU (no OpenGL for the engine nor its scene).
    bool software = true;
};

class WebEngine {
public:
    virtual ~WebEngine() = default;
    virtual void start(const WebEngineHost& host) = 0;
    virtual std::unique_ptr<WebEnginePage> createPage(WebEnginePageClient* client) = 0;
    // A page for one local document, on a profile of its own that keeps nothing (no cache, no
    // cookies, no storage) and runs no script or plug-in; it fetches nothing but the document
    // itself, however the document asks.
    virtual std::unique_ptr<WebEnginePage> createDocumentPage(WebEnginePageClient* client,
                                                              const QUrl& document) = 0;
    virtual WebEngineCookieStore* cookieStore() = 0;
};

#define PELLUNE_WEB_ENGINE_IID "im.pellune.WebEngine/2"
Q_DECLARE_INTERFACE(WebEngine, PELLUNE_WEB_ENGINE_IID)
