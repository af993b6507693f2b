#include "platform/web/WebView.h"

#include "platform/core/DispatchGuard.h"
#include "platform/core/PlatformLog.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Timer.h"
#include "platform/ui/ViewWidget.h"
#include "platform/web/WebEngineSetup.h"
#include "platform/web/WebLinkPolicy.h"

#include <QTextDocumentFragment>

#include <cmath>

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
    // The page stops reporting now; the engine lets it go after its view.
    page_.reset();
}

void WebView::setUp()
{
    setBackgroundColor(Color::whiteColor());
    if (WebEngine* engine = WebEngineSetup::engine())
        page_ = engine->createPage(this);
}

ViewWidget* WebView::createWidget(QWidget* parent)
{
    ViewWidget* w = View::createWidget(parent);
    if (!page_)
        return w;
    QWidget* view = page_->createView(w);
    engineView_ = view;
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

bool WebView::acceptNavigation(const QUrl& url, WebViewDelegate::NavigationType type, bool isMainFrame)
{
    bool accept = false;
    guarded("web navigation", [&] { accept = decide(url, type, isMainFrame); });
    return accept;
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
    if (page_) {
        page_->load(url);
        return true;
    }
    // Told like any failed load, on a later turn.
    RunLoop::performLater(lifetime_, 0, [this] {
        if (delegate_ != nullptr)
            delegate_->webViewDidFailLoadWithError(this,
                                                   QStringLiteral("The web engine could not be loaded."));
    });
    return true;
}

void WebView::stopLoading()
{
    stopTimeout();
    if (page_)
        page_->stop();
}

void WebView::reload()
{
    if (page_)
        page_->reload();
}

bool WebView::canGoBack() const
{
    return page_ && page_->canGoBack();
}

bool WebView::canGoForward() const
{
    return page_ && page_->canGoForward();
}

void WebView::goBack()
{
    if (page_)
        page_->goBack();
}

void WebView::goForward()
{
    if (page_)
        page_->goForward();
}

QUrl WebView::url() const
{
    return page_ ? page_->url() : QUrl();
}

QString WebView::pageTitle() const
{
    return page_ ? page_->title() : QString();
}

void WebView::evaluateJavaScript(const QString& script, std::function<void(const QVariant&)> result)
{
    if (!page_)
        return;
    const std::weak_ptr<const void> alive = lifetime_.watch();
    page_->runJavaScript(script, [alive, result = std::move(result)](const QVariant& value) {
        if (alive.expired() || !result)
            return;
        guarded("web script result", [&] { result(value); });
    });
}

void WebView::loadingChanged(const WebEngineLoading& loading)
{
    guarded("web loading", [&] {
        switch (loading.status) {
        case WebEngineLoading::Status::Started:
            loading_ = true;
            stopTimeout();
            timeout_ = Timer::schedule(timeoutSeconds_, false, lifetime_, [this](Timer&) { timedOut(); });
            if (delegate_ != nullptr)
                delegate_->webViewDidStartLoad(this);
            return;
        case WebEngineLoading::Status::Succeeded:
        case WebEngineLoading::Status::Stopped:
            if (!loading_)
                return;
            loading_ = false;
            stopTimeout();
            if (delegate_ != nullptr)
                delegate_->webViewDidFinishLoad(this);
            return;
        case WebEngineLoading::Status::Failed:
            if (!loading_)
                return;
            loading_ = false;
            stopTimeout();
            platformLog(PlatformLogLevel::Error, QStringLiteral("webview load failed: %1, %2 (%3)")
                                                     .arg(loggable(loading.url), loading.errorString)
                                                     .arg(loading.errorCode));
            if (delegate_ != nullptr)
                delegate_->webViewDidFailLoadWithError(this, errorText(loading));
            return;
        }
    });
}

QString WebView::errorText(const WebEngineLoading& loading)
{
    // The engine's texts come from its own error page and may carry its markup, with the
    // address left for that page's script to fill in.
    QString text = QTextDocumentFragment::fromHtml(loading.errorString).toPlainText().simplified();
    if (text.endsWith(QLatin1Char(':')))
        text += QLatin1Char(' ') + loading.url.toDisplayString();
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
    if (page_)
        page_->stop();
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
