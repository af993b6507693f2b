#include "platform/web/WebView.h"

#include "platform/core/DispatchGuard.h"
#include "platform/core/PlatformLog.h"
#include "platform/core/Timer.h"
#include "platform/ui/ViewWidget.h"
#include "platform/web/WebEngineSetup.h"
#include "platform/web/WebLinkPolicy.h"

#include <QTextDocumentFragment>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <cmath>

class WebView::Page : public QWebEnginePage {
public:
    Page(WebView* owner, QWebEngineProfile* profile) : QWebEnginePage(profile), owner_(owner) {}
    void detach() { owner_ = nullptr; }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override
    {
        bool accept = false;
        guarded("web navigation", [&] {
            accept = owner_ != nullptr && owner_->decide(url, navigationType(type), isMainFrame);
        });
        return accept;
    }
    // Windows a page opens come back to this view: a link with a target is followed here.
    QWebEnginePage* createWindow(WebWindowType) override { return this; }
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
        default:
            return WebViewDelegate::NavigationType::Other;
        }
    }

    WebView* owner_;
};

WebView::WebView()
{
    setUp();
}

WebView::WebView(const QRectF& frame) : View(frame)
{
    setUp();
}

WebView::~WebView()
{
    stopTimeout();
    // The page outlives this view until its deferred delete: what it still reports goes nowhere.
    QObject::disconnect(loadingConnection_);
    if (page_) {
        // A loading change already posted must not reach this view once it is gone.
        QObject::disconnect(page_.data(), &QWebEnginePage::loadingChanged, nullptr, nullptr);
        static_cast<Page*>(page_.data())->detach();
        // The view (when there is one) goes with the widget tree; the page goes after it.
        page_->deleteLater();
    }
}

void WebView::setUp()
{
    setBackgroundColor(Color::whiteColor());
    auto* page = new Page(this, WebEngineSetup::profile());
    page_ = page;
    loadingConnection_ = QObject::connect(
        page, &QWebEnginePage::loadingChanged, page,
        [this](const QWebEngineLoadingInfo& info) { guarded("web loading", [&] { loadingChanged(info); }); });
}

ViewWidget* WebView::createWidget(QWidget* parent)
{
    ViewWidget* w = View::createWidget(parent);
    auto* view = new QWebEngineView(w);
    engineView_ = view;
    view->setPage(page_);
    view->setGeometry(QRect(QPoint(0, 0), w->size()));
    view->setVisible(true);
    return w;
}

void WebView::layoutSubviews()
{
    if (engineView_)
        engineView_->setGeometry(
            QRect(0, 0, int(std::lround(bounds().width())), int(std::lround(bounds().height()))));
}

bool WebView::decide(const QUrl& url, WebViewDelegate::NavigationType type, bool isMainFrame)
{
    switch (WebLinkPolicy::kind(url)) {
    case WebLinkPolicy::Kind::Web:
        platformLog(PlatformLogLevel::Debug,
                    QStringLiteral("webview loading request: %1").arg(loggable(url)));
        return delegate_ == nullptr || delegate_->webViewShouldStartLoad(this, url, type);
    case WebLinkPolicy::Kind::Mail:
        if (isMainFrame && delegate_ != nullptr)
            delegate_->webViewOpenMailLink(this, url);
        return false;
    case WebLinkPolicy::Kind::Refused:
        break;
    }
    platformLog(PlatformLogLevel::Error, QStringLiteral("webview refused to open: %1").arg(loggable(url)));
    return false;
}

bool WebView::loadRequest(const QUrl& url, double timeoutSeconds)
{
    // The policy of followed links holds for the first page too.
    if (!decide(url, WebViewDelegate::NavigationType::Other, true))
        return false;
    timeoutSeconds_ = timeoutSeconds;
    page_->load(url);
    return true;
}

void WebView::stopLoading()
{
    stopTimeout();
    page_->triggerAction(QWebEnginePage::Stop);
}

void WebView::reload()
{
    page_->triggerAction(QWebEnginePage::Reload);
}

bool WebView::canGoBack() const
{
    return page_->history()->canGoBack();
}

bool WebView::canGoForward() const
{
    return page_->history()->canGoForward();
}

void WebView::goBack()
{
    page_->triggerAction(QWebEnginePage::Back);
}

void WebView::goForward()
{
    page_->triggerAction(QWebEnginePage::Forward);
}

QUrl WebView::url() const
{
    return page_->url();
}

QString WebView::pageTitle() const
{
    return page_->title();
}

void WebView::evaluateJavaScript(const QString& script, std::function<void(const QVariant&)> result)
{
    const std::weak_ptr<const void> alive = lifetime_.watch();
    page_->runJavaScript(script, QWebEngineScript::ApplicationWorld,
                         [alive, result = std::move(result)](const QVariant& value) {
                             if (alive.expired() || !result)
                                 return;
                             guarded("web script result", [&] { result(value); });
                         });
}

void WebView::loadingChanged(const QWebEngineLoadingInfo& info)
{
    switch (info.status()) {
    case QWebEngineLoadingInfo::LoadStartedStatus:
        loading_ = true;
        stopTimeout();
        timeout_ = Timer::schedule(timeoutSeconds_, false, lifetime_, [this](Timer&) { timedOut(); });
        if (delegate_ != nullptr)
            delegate_->webViewDidStartLoad(this);
        return;
    case QWebEngineLoadingInfo::LoadSucceededStatus:
    case QWebEngineLoadingInfo::LoadStoppedStatus:
        if (!loading_)
            return;
        loading_ = false;
        stopTimeout();
        if (delegate_ != nullptr)
            delegate_->webViewDidFinishLoad(this);
        return;
    case QWebEngineLoadingInfo::LoadFailedStatus:
        if (!loading_)
            return;
        loading_ = false;
        stopTimeout();
        platformLog(PlatformLogLevel::Error, QStringLiteral("webview load failed: %1, %2 (%3)")
                                                 .arg(loggable(info.url()), info.errorString())
                                                 .arg(info.errorCode()));
        if (delegate_ != nullptr)
            delegate_->webViewDidFailLoadWithError(this, errorText(info));
        return;
    }
}

QString WebView::errorText(const QWebEngineLoadingInfo& info)
{
    // The engine's texts come from its own error page and may carry its markup, with the
    // address left for that page's script to fill in.
    QString text = QTextDocumentFragment::fromHtml(info.errorString()).toPlainText().simplified();
    if (text.endsWith(QLatin1Char(':')))
        text += QLatin1Char(' ') + info.url().toDisplayString();
    return text;
}

QString WebView::loggable(const QUrl& url) const
{
    return logsAddresses_ ? WebLinkPolicy::loggable(url) : QStringLiteral("(address not logged)");
}

void WebView::timedOut()
{
    if (!loading_)
        return;
    loading_ = false;
    page_->triggerAction(QWebEnginePage::Stop);
    if (delegate_ != nullptr)
        delegate_->webViewDidFailLoadWithError(this, QStringLiteral("The request timed out."));
}

void WebView::stopTimeout()
{
    if (timeout_) {
        timeout_->invalidate();
        timeout_.reset();
    }
}
