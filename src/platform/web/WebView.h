#pragma once

#include "platform/core/Lifetime.h"
#include "platform/ui/View.h"
#include "platform/web/WebEngine.h"
#include "platform/web/WebViewDelegate.h"

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <memory>

class Timer;

// A browser view over remote web pages (the engine module, the client's off-the-record profile).
// Only http and https pages load, by a request or by following links; a mail link goes to the
// delegate; every other address is refused and logged. Requests are logged at debug level
// without their query. The page lives with the view, also while the view has no widget. Without
// the engine a view shows nothing, and every load fails.
//
// A document view shows one local file instead, on the engine's document profile: no script or
// plug-in runs, nothing but the file is fetched, and no link, form or refresh leads away from it.
class WebView : public View, private WebEnginePageClient {
public:
    WebView();
    explicit WebView(const QRectF& frame);
    WebView(const QRectF& frame, const QUrl& documentFile);
    ~WebView() override;

    // The document of a document view; empty for a browser view.
    const QUrl& documentFile() const { return document_; }
    // Loads the document; false (and nothing loads) for a browser view or without the engine.
    bool loadDocument(double timeoutSeconds = 60);

    WebViewDelegate* delegate() const { return delegate_; }
    void setDelegate(WebViewDelegate* delegate) { delegate_ = delegate; }

    // Loads the address unless the policy refuses it (answered false, and nothing loads). A
    // load that has not finished after the time-out is stopped and fails.
    bool loadRequest(const QUrl& url, double timeoutSeconds = 60);
    void stopLoading();
    void reload();
    bool canGoBack() const;
    bool canGoForward() const;
    void goBack();
    void goForward();
    bool isLoading() const { return loading_; }
    QUrl url() const;
    // The page's title as the engine reports it.
    QString pageTitle() const;
    // Runs the script in a world of its own (the page's scripts cannot see or change it); the
    // answer comes later, or never when the view goes first.
    void evaluateJavaScript(const QString& script, std::function<void(const QVariant&)> result);

    // Off for pages whose addresses carry secrets in any part (a sign-in's redirect): what is
    // loaded, refused or failed is then logged without the address.
    bool logsAddresses() const { return logsAddresses_; }
    void setLogsAddresses(bool logs) { logsAddresses_ = logs; }

    bool scalesPageToFit() const { return scalesPageToFit_; }
    void setScalesPageToFit(bool scales) { scalesPageToFit_ = scales; }

    // The engine's view of the page while the view has a widget.
    QWidget* engineView() const { return engineView_; }

    void layoutSubviews() override;

protected:
    ViewWidget* createWidget(QWidget* parent) override;

private:
    void setUp();
    bool acceptNavigation(const QUrl& url, WebViewDelegate::NavigationType type, bool isMainFrame) override;
    void loadingChanged(const WebEngineLoading& loading) override;
    void refusedRequest(const QUrl& url) override;
    bool decide(const QUrl& url, WebViewDelegate::NavigationType type, bool isMainFrame);
    void timedOut();
    void stopTimeout();
    QString loggable(const QUrl& url) const;
    bool isTheDocument(const QUrl& url) const;

    WebViewDelegate* delegate_ = nullptr;
    const QUrl document_;
    std::unique_ptr<WebEnginePage> page_;
    QPointer<QWidget> engineView_;
    bool loading_ = false;
    bool scalesPageToFit_ = false;
    bool logsAddresses_ = true;
    double timeoutSeconds_ = 60;
    std::shared_ptr<Timer> timeout_;
    Lifetime lifetime_;
};
