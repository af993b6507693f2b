/*
 * Drives one engine page on behalf of a view and turns the engine's reports into delegate calls.
 * Addresses given to loadRequest() and navigations the page asks for meet in decide(), which
 * applies the document rule or else the link policy and the delegate's answer. Reports come back
 * through loadingChanged(): loading_ marks a load whose end the delegate has not heard yet, and
 * timeout_ limits how long it may take. page_ is empty without an engine, so the methods that use
 * it test it first.
 */
#include "platform/web/WebView.h"

#include "platform/core/DispatchGuard.h"
#include "platform/core/PlatformLog.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Timer.h"
#include "platform/ui/ViewWidget.h"
#include "platform/web/WebEngineSetup.h"
#include "platform/web/WebLinkPolicy.h"
#include "platform/web/WebLoadError.h"

#include <QDir>

#include <cmath>

WebView::WebView()
{
    setUp();
}

WebView::WebView(const QRectF& frame) : View(frame)
{
    setUp();
}

// An address that is not a local file leaves document_ empty; the view then gets a browser page
// and loadDocument() answers false.
WebView::WebView(const QRectF& frame, const QUrl& documentFile)
    : View(frame), document_(documentFile.isLocalFile() ? documentFile : QUrl())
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
    WebEngine* engine = WebEngineSetup::engine();
    if (engine == nullptr)
        return;
    if (!document_.isEmpty())
        page_ = engine->createDocumentPage(this, document_);
    else
        page_ = engine->createPage(this);
}

ViewWidget* WebView::createWidget(QWidget* parent)
{
    ViewWidget* w = View::createWidget(parent);
    if (!page_)
        return w;
    // A new widget gets a new engine view onto the page made in setUp(). engineView_ is a
    // QPointer, so it turns null by itself when the widget tree deletes that view.
    QWidget* view = page_->createView(w);
    engineView_ = view;
    view->setGeometry(QRect(QPoint(0, 0), w->size()));
    view->setVisible(true);
    return w;
}

void WebView::layoutSubviews()
{
    // Without a widget there is nothing to place. The engine view takes whole pixels, so a width
    // of 320.6 becomes 321.
    if (engineView_)
        engineView_->setGeometry(
            QRect(0, 0, int(std::lround(bounds().width())), int(std::lround(bounds().height()))));
}

bool WebView::acceptNavigation(const QUrl& url, WebViewDelegate::NavigationType type, bool isMainFrame)
{
    // Starts as a refusal: if decide() is cut short inside guarded(), the engine is told no.
    bool accept = false;
    guarded("web navigation", [&] { accept = decide(url, type, isMainFrame); });
    return accept;
}

bool WebView::isTheDocument(const QUrl& url) const
{
    // A file address with a host names a network share and does not match. Cleaning both paths
    // makes /docs/a/../x.html equal /docs/x.html; query and fragment are not compared.
    return url.isLocalFile() && url.host().isEmpty() &&
           QDir::cleanPath(url.toLocalFile()) == QDir::cleanPath(document_.toLocalFile());
}

bool WebView::decide(const QUrl& url, WebViewDelegate::NavigationType type, bool isMainFrame)
{
    if (!document_.isEmpty()) {
        // A frame inside the document is refused even when it names the document itself.
        if (isMainFrame && isTheDocument(url))
            return true;
        platformLog(PlatformLogLevel::Info,
                    QStringLiteral("webview refused to leave the document for: %1").arg(loggable(url)));
        return false;
    }
    switch (WebLinkPolicy::kind(url)) {
    case WebLinkPolicy::Kind::Web:
        platformLog(PlatformLogLevel::Debug,
                    QStringLiteral("webview loading request: %1").arg(loggable(url)));
        return delegate_ == nullptr || delegate_->webViewShouldStartLoad(this, url, type);
    case WebLinkPolicy::Kind::Mail:
        // A mail link followed inside a frame is dropped without a word to the delegate.
        if (isMainFrame && delegate_ != nullptr)
            delegate_->webViewOpenMailLink(this, url);
        return false;
    case WebLinkPolicy::Kind::Refused:
        break;
    }
    platformLog(PlatformLogLevel::Error, QStringLiteral("webview refused to open: %1").arg(loggable(url)));
    return false;
}

bool WebView::loadDocument(double timeoutSeconds)
{
    if (document_.isEmpty() || !page_)
        return false;
    // Stored before the load because the timer is set up later, when the engine reports Started.
    // Reloads and followed links use the same value until the next load replaces it.
    timeoutSeconds_ = timeoutSeconds;
    platformLog(PlatformLogLevel::Debug,
                QStringLiteral("webview loading document: %1").arg(loggable(document_)));
    page_->load(document_);
    return true;
}

bool WebView::loadRequest(const QUrl& url, double timeoutSeconds)
{
    // The policy of followed links holds for the first page too.
    if (!decide(url, WebViewDelegate::NavigationType::Other, true))
        return false;
    timeoutSeconds_ = timeoutSeconds;
    // The answer is true without a page as well, since the address was accepted. The delegate then
    // hears of the failure alone, with no start call before it, and lifetime_ is handed over
    // because the lambda uses this.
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
    // loading_ stays set here; the engine's Stopped report clears it and reaches the delegate as a
    // finished load.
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
    // The engine may answer after the view is gone, so the callback holds a weak watch on
    // lifetime_ and drops the value once that has expired.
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
            // Started can come again while a load is running; the old timer goes first, so the new
            // load gets its full time.
            stopTimeout();
            timeout_ = Timer::schedule(timeoutSeconds_, false, lifetime_, [this](Timer&) { timedOut(); });
            if (delegate_ != nullptr)
                delegate_->webViewDidStartLoad(this);
            return;
        case WebEngineLoading::Status::Succeeded:
        case WebEngineLoading::Status::Stopped:
            // The end was already told, for example by timedOut(), whose stop() can still bring a
            // Stopped report. Dropping it here gives the delegate one ending per load.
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
            // The state is settled before the delegate is called, so a handler that asks
            // isLoading() or starts another load finds the old one closed.
            loading_ = false;
            stopTimeout();
            // Both values go in with one arg() call: an address may hold escapes such as %2F,
            // which a second call would take for its own placeholder.
            platformLog(PlatformLogLevel::Error,
                        QStringLiteral("webview load failed: %1, %2")
                            .arg(loggable(loading.url), WebLoadError::forLog(loading)));
            if (delegate_ != nullptr)
                delegate_->webViewDidFailLoadWithError(this, WebLoadError::describe(loading));
            return;
        }
    });
}

void WebView::refusedRequest(const QUrl& url)
{
    platformLog(PlatformLogLevel::Debug, QStringLiteral("webview refused request: %1").arg(loggable(url)));
}

QString WebView::loggable(const QUrl& url) const
{
    return logsAddresses_ ? WebLinkPolicy::loggable(url) : QStringLiteral("(address not logged)");
}

void WebView::timedOut()
{
    if (!loading_)
        return;
    // Cleared before stop(), or the Stopped report that follows would be told as a finished load
    // on top of this failure.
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
