#pragma once

#include "platform/web/WebViewDelegate.h"
#include "shell/UIViewPelluneController.h"

#include <QString>

#include <memory>

class ActivityIndicator;
class Button;
class Timer;
class WebView;

// The in-app browser: one web address in a web view, a Done item, back and forward buttons, a
// spinner while pages load and a title that follows the page's ("Loading..." until it has one).
// The address loads once per screen; the web view outlives a dropped view, so a rebuilt view
// shows the page it had.
class WebviewController : public UIViewPelluneController, private WebViewDelegate {
public:
    static constexpr double kRequestTimeout = 20;
    static constexpr double kTitleCheckInterval = 0.5;

    explicit WebviewController(const QString& url);
    ~WebviewController() override;

    // The link sheet's "Open": the browser for a web address, full screen in a themed navigation
    // controller. A mail link goes to the mail program instead, any other address is refused
    // (logged); both answer null.
    static std::shared_ptr<WebviewController> open(const QString& url);

    const QString& url() const { return url_; }
    bool shouldUpdateTitle() const { return shouldUpdateTitle_; }
    void setShouldUpdateTitle(bool update) { shouldUpdateTitle_ = update; }
    bool isLoaded() const { return loaded_; }
    bool isWebviewLoaded() const { return webviewLoaded_; }
    bool isPollingTitle() const;

    WebView* webview() const { return webview_.get(); }
    ActivityIndicator* spinner() const { return spinner_.get(); }
    Button* backButton() const { return backButton_.get(); }
    Button* forwardButton() const { return forwardButton_.get(); }

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void didReceiveMemoryWarning() override;

    void loadWebview();
    void close();
    void back();
    void forward();
    void updateTitle();
    void updateButtons();

private:
    void webViewDidStartLoad(WebView* webView) override;
    void webViewDidFinishLoad(WebView* webView) override;
    void webViewDidFailLoadWithError(WebView* webView, const QString& description) override;
    void webViewOpenMailLink(WebView* webView, const QUrl& url) override;
    void stopTitleTimer();

    bool loaded_ = false;
    std::shared_ptr<WebView> webview_;
    std::shared_ptr<ActivityIndicator> spinner_;
    bool webviewLoaded_ = false;
    std::shared_ptr<Button> backButton_;
    std::shared_ptr<Button> forwardButton_;
    std::shared_ptr<Timer> titleCheckTimer_;
    QString url_;
    bool shouldUpdateTitle_ = true;
};
