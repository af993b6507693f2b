/*
 * Puts Qt WebEngine behind the client's engine interface by wrapping Qt's page, profile and cookie
 * store. WebEngineModule builds its two profiles on first use and parents them to the application
 * object; an EnginePage then owns a Page on one of them. Navigation questions and loading signals
 * travel from there to the WebEnginePageClient, with Qt's enums translated on the way, while a
 * request filter on the profile or on the page blocks what may not be fetched. start() has to come
 * before the first page or cookie store, because the profiles take the callbacks of host_ when
 * they are built.
 */
#include "platform/webengine/WebEngineModule.h"

#include <QCoreApplication>
#include <QDir>
#include <QQuickWindow>
#include <QWebEngineCookieStore>
#include <QWebEngineDownloadRequest>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

namespace {

// Puts the requests of a whole profile to the host's rule: not just the pages themselves, but also
// the pictures, scripts and frames they name.
class RequestFilter : public QWebEngineUrlRequestInterceptor {
public:
    RequestFilter(std::function<bool(const QUrl&)> allows, QObject* parent)
        : QWebEngineUrlRequestInterceptor(parent), allows_(std::move(allows))
    {
    }

    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        // An empty rule blocks nothing, since the test for it comes first.
        if (allows_ && !allows_(info.requestUrl()))
            info.block(true);
    }

private:
    std::function<bool(const QUrl&)> allows_;
};

// The Qt page that asks its client before it navigates. The client is a plain pointer the page
// does not own, so detach() has to cut it before the client goes; the page itself may live a
// little longer.
class Page : public QWebEnginePage {
public:
    // Passes the profile as profile and leaves the parent null, so neither the profile nor a view
    // owns the page; EnginePage disposes of it.
    Page(WebEnginePageClient* client, QWebEngineProfile* profile) : QWebEnginePage(profile), client_(client)
    {
    }
    void detach() { client_ = nullptr; }
    WebEnginePageClient* client() const { return client_; }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override
    {
        // Once detached, the page has no one to ask and refuses each navigation.
        return client_ != nullptr && client_->acceptNavigation(url, navigationType(type), isMainFrame);
    }
    // Windows a page opens come back to this view: a link with a target is followed here.
    QWebEnginePage* createWindow(WebWindowType) override { return this; }
    // Left empty so that what scripts write to the console does not end up in the client's output,
    // as it would with Qt's default.
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int, const QString&) override
    {
    }

private:
    static WebViewDelegate::NavigationType navigationType(NavigationType type)
    {
        switch (type) {
        case NavigationTypeLinkClicked:
            return WebViewDelegate::NavigationType::LinkClicked;
        case NavigationTypeFormSubmitted:
            return WebViewDelegate::NavigationType::FormSubmitted;
        case NavigationTypeBackForward:
            return WebViewDelegate::NavigationType::BackForward;
        case NavigationTypeReload:
            return WebViewDelegate::NavigationType::Reload;
        // Typed addresses and redirects have no counterpart in the delegate's enum and are told as
        // Other.
        default:
            return WebViewDelegate::NavigationType::Other;
        }
    }

    WebEnginePageClient* client_;
};

// A document's page fetches its own file and nothing else: no picture, style sheet, script or
// frame it names, local or remote.
class DocumentFilter : public QWebEngineUrlRequestInterceptor {
public:
    // The page is the parent, so the filter goes with it. The path is cleaned once here to be
    // compared with each request's cleaned path.
    DocumentFilter(const QUrl& document, Page* page)
        : QWebEngineUrlRequestInterceptor(page), path_(QDir::cleanPath(document.toLocalFile())), page_(page)
    {
    }

    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        const QUrl url = info.requestUrl();
        // The same test as WebView::isTheDocument(): a local file, no host, equal cleaned paths.
        // The two must stay in step, or a navigation the view accepts would be blocked here.
        if (url.isLocalFile() && url.host().isEmpty() && QDir::cleanPath(url.toLocalFile()) == path_)
            return;
        info.block(true);
        // Blocking comes first and does not depend on the client; a detached page still blocks, it
        // just reports nothing.
        if (page_ && page_->client() != nullptr)
            page_->client()->refusedRequest(url);
    }

private:
    QString path_;
    QPointer<Page> page_;
};

// Owns one Page through a QPointer and passes calls on to it. The page is deleted by deleteLater()
// and not at once, so the destructor has to cut both ways back to the client: the loading signal
// and the pointer inside Page.
class EnginePage : public WebEnginePage {
public:
    EnginePage(WebEnginePageClient* client, QWebEngineProfile* profile, const QUrl& document = QUrl())
        : page_(new Page(client, profile))
    {
        // Installed before anything can be loaded. Qt does not take ownership of the interceptor,
        // which is why the filter has the page as its parent. A browser page has no filter of its
        // own and relies on the one of its profile.
        if (document.isLocalFile())
            page_->setUrlRequestInterceptor(new DocumentFilter(document, page_.data()));
        // The lambda holds the bare client pointer, and the connection lasts as long as the page.
        // That is the reason for the disconnect in the destructor, since detach() does not reach
        // this copy.
        QObject::connect(page_.data(), &QWebEnginePage::loadingChanged, page_.data(),
                         [client](const QWebEngineLoadingInfo& info) {
                             WebEngineLoading loading;
                             loading.status = status(info.status());
                             loading.url = info.url();
                             loading.errorString = info.errorString();
                             loading.errorCode = info.errorCode();
                             loading.errorDomain = domain(info.errorDomain());
                             client->loadingChanged(loading);
                         });
    }
    ~EnginePage() override
    {
        if (!page_)
            return;
        // A loading change already posted must not reach the client once it is gone.
        QObject::disconnect(page_.data(), &QWebEnginePage::loadingChanged, nullptr, nullptr);
        page_->detach();
        // The view (when there is one) goes with the widget tree; the page goes after it.
        page_->deleteLater();
    }

    void load(const QUrl& url) override { page_->load(url); }
    void stop() override { page_->triggerAction(QWebEnginePage::Stop); }
    void reload() override { page_->triggerAction(QWebEnginePage::Reload); }
    void goBack() override { page_->triggerAction(QWebEnginePage::Back); }
    void goForward() override { page_->triggerAction(QWebEnginePage::Forward); }
    bool canGoBack() const override { return page_->history()->canGoBack(); }
    bool canGoForward() const override { return page_->history()->canGoForward(); }
    QUrl url() const override { return page_->url(); }
    QString title() const override { return page_->title(); }
    void runJavaScript(const QString& script, std::function<void(const QVariant&)> result) override
    {
        // The application world shares the page's document but not its script variables, so a
        // script can read elements while the page's own globals stay out of its sight.
        page_->runJavaScript(script, QWebEngineScript::ApplicationWorld, std::move(result));
    }
    QWidget* createView(QWidget* parent) override
    {
        auto* view = new QWebEngineView(parent);
        // setPage() leaves ownership of the page alone. The view belongs to the parent widget and
        // can be deleted and made again, while the page keeps its history and content.
        view->setPage(page_);
        return view;
    }

private:
    static WebEngineLoading::Status status(QWebEngineLoadingInfo::LoadStatus status)
    {
        switch (status) {
        case QWebEngineLoadingInfo::LoadStartedStatus:
            return WebEngineLoading::Status::Started;
        case QWebEngineLoadingInfo::LoadSucceededStatus:
            return WebEngineLoading::Status::Succeeded;
        case QWebEngineLoadingInfo::LoadStoppedStatus:
            return WebEngineLoading::Status::Stopped;
        case QWebEngineLoadingInfo::LoadFailedStatus:
            // Failed shares the exit below with values the switch does not list, so an unknown
            // status ends a load instead of leaving it open.
            break;
        }
        return WebEngineLoading::Status::Failed;
    }
    static WebEngineLoading::ErrorDomain domain(QWebEngineLoadingInfo::ErrorDomain domain)
    {
        using Domain = WebEngineLoading::ErrorDomain;
        switch (domain) {
        case QWebEngineLoadingInfo::NoErrorDomain:
            return Domain::None;
        case QWebEngineLoadingInfo::InternalErrorDomain:
            return Domain::Internal;
        case QWebEngineLoadingInfo::ConnectionErrorDomain:
            return Domain::Connection;
        case QWebEngineLoadingInfo::CertificateErrorDomain:
            return Domain::Certificate;
        case QWebEngineLoadingInfo::HttpErrorDomain:
            return Domain::Http;
        case QWebEngineLoadingInfo::FtpErrorDomain:
            return Domain::Ftp;
        case QWebEngineLoadingInfo::DnsErrorDomain:
            return Domain::Dns;
        case QWebEngineLoadingInfo::HttpStatusCodeDomain:
            return Domain::HttpStatus;
        }
        // Reached by a value outside the cases above; it is reported as an internal error.
        return Domain::Internal;
    }

    QPointer<Page> page_;
};

// A thin cover over a cookie store that belongs to its profile; the QPointer turns null when the
// profile takes the store along.
class CookieStore : public WebEngineCookieStore {
public:
    explicit CookieStore(QWebEngineCookieStore* store) : store_(store) {}

    void observe(std::function<void(const QNetworkCookie&)> added,
                 std::function<void(const QNetworkCookie&)> removed) override
    {
        // Another observe() adds a second pair of connections and does not replace the first. Qt
        // announces loaded cookies through cookieAdded, so observe() has to come before
        // loadAllCookies() for the observer to hear of them.
        QObject::connect(store_, &QWebEngineCookieStore::cookieAdded, store_, std::move(added));
        QObject::connect(store_, &QWebEngineCookieStore::cookieRemoved, store_, std::move(removed));
    }
    void loadAllCookies() override { store_->loadAllCookies(); }
    void deleteCookie(const QNetworkCookie& cookie) override { store_->deleteCookie(cookie); }

private:
    QPointer<QWebEngineCookieStore> store_;
};

// Nothing a page offers is saved or handed to another program.
void refuseDownloads(QWebEngineProfile& profile, const std::function<void(const QUrl&)>& refused)
{
    // The callback is copied into the connection, which lasts as long as the profile. It is told
    // the address before the cancel, and an empty callback changes nothing about the cancel.
    QObject::connect(&profile, &QWebEngineProfile::downloadRequested, &profile,
                     [refused](QWebEngineDownloadRequest* download) {
                         if (refused)
                             refused(download->url());
                         download->cancel();
                     });
}

} // namespace

WebEngineModule::WebEngineModule() = default;

WebEngineModule::~WebEngineModule() = default;

void WebEngineModule::start(const WebEngineHost& host)
{
    // The profiles copy the callbacks from host_ when they are first built, so a later start()
    // would not change a profile that already exists.
    host_ = host;
    // Before the first scene: the page views draw as the client decided.
    QQuickWindow::setGraphicsApi(host.software ? QSGRendererInterface::Software
                                               : QSGRendererInterface::OpenGL);
}

QWebEngineProfile* WebEngineModule::profile()
{
    // Built once and then shared by the browser pages and the cookie store. The QPointer turns
    // null if the application object deletes the profile first.
    if (profile_)
        return profile_;
    // A profile without a storage name is off the record; it goes with the application object,
    // after the pages.
    profile_ = new QWebEngineProfile(QCoreApplication::instance());
    // Cache and cookies are kept in memory and are gone when the profile is.
    profile_->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    profile_->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    // The filter is in place before the profile is handed out, so the first page's first request
    // already passes it.
    profile_->setUrlRequestInterceptor(new RequestFilter(host_.allowsRequest, profile_));
    QWebEngineSettings* settings = profile_->settings();
    // Settings of a profile are the defaults for its pages, so no page has to be set up one by
    // one.
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    settings->setAttribute(QWebEngineSettings::LocalStorageEnabled, false);
    refuseDownloads(*profile_, host_.refusedDownload);
    return profile_;
}

// Sets no RequestFilter: what a document page may fetch is decided by the DocumentFilter of that
// page, and the host's rule is not asked.
QWebEngineProfile* WebEngineModule::documentProfile()
{
    if (documentProfile_)
        return documentProfile_;
    // Apart from the browser's: a document shares no cookie, cache or storage with a web page,
    // and keeps none itself.
    documentProfile_ = new QWebEngineProfile(QCoreApplication::instance());
    documentProfile_->setHttpCacheType(QWebEngineProfile::NoCache);
    documentProfile_->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    documentProfile_->setSpellCheckEnabled(false);
    QWebEngineSettings* settings = documentProfile_->settings();
    // Switched off one by one because some of these are on by default in Qt. A few act without a
    // page load, such as name lookups ahead of a click, which are not requests and so do not pass
    // a request filter.
    for (const QWebEngineSettings::WebAttribute off :
         {QWebEngineSettings::JavascriptEnabled, QWebEngineSettings::JavascriptCanOpenWindows,
          QWebEngineSettings::JavascriptCanAccessClipboard, QWebEngineSettings::JavascriptCanPaste,
          QWebEngineSettings::PluginsEnabled, QWebEngineSettings::PdfViewerEnabled,
          QWebEngineSettings::LocalStorageEnabled, QWebEngineSettings::LocalContentCanAccessFileUrls,
          QWebEngineSettings::LocalContentCanAccessRemoteUrls, QWebEngineSettings::WebGLEnabled,
          QWebEngineSettings::HyperlinkAuditingEnabled, QWebEngineSettings::DnsPrefetchEnabled,
          QWebEngineSettings::AutoLoadIconsForPage, QWebEngineSettings::TouchIconsEnabled,
          QWebEngineSettings::FullScreenSupportEnabled, QWebEngineSettings::ScreenCaptureEnabled,
          QWebEngineSettings::AllowRunningInsecureContent, QWebEngineSettings::NavigateOnDropEnabled})
        settings->setAttribute(off, false);
    refuseDownloads(*documentProfile_, host_.refusedDownload);
    return documentProfile_;
}

std::unique_ptr<WebEnginePage> WebEngineModule::createPage(WebEnginePageClient* client)
{
    return std::make_unique<EnginePage>(client, profile());
}

std::unique_ptr<WebEnginePage> WebEngineModule::createDocumentPage(WebEnginePageClient* client,
                                                                   const QUrl& document)
{
    // Without this test EnginePage would install no DocumentFilter, and the page would have no
    // limit on what it fetches. Callers have to expect null here.
    if (!document.isLocalFile())
        return nullptr;
    return std::make_unique<EnginePage>(client, documentProfile(), document);
}

WebEngineCookieStore* WebEngineModule::cookieStore()
{
    // Covers the browser profile alone and builds it if no page has done so yet. The module keeps
    // ownership of the returned store.
    if (!cookies_)
        cookies_ = std::make_unique<CookieStore>(profile()->cookieStore());
    return cookies_.get();
}
