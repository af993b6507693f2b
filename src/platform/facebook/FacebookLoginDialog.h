#pragma once

#include "platform/ui/ViewController.h"
#include "platform/web/WebViewDelegate.h"

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class ActivityIndicator;
class NavigationController;
class WebView;

// The in-app Facebook login: the login page in our web view, in a sheet with Cancel. The sign-in
// ends when the page goes to the redirect address (scheme, host, port and path alike; a host
// that only begins like it does not count): its fragment carries the access token, or its
// query the refusal. The addresses are never logged, for the redirect carries the token.
class FacebookLoginDialog : public ViewController, private WebViewDelegate {
public:
    enum class Result { Succeeded, Cancelled, Failed };
    struct Outcome {
        Result result = Result::Failed;
        QString accessToken;
        QDateTime expirationDate; // a far date for a token that does not expire
        QString error;
    };
    using Finished = std::function<void(const Outcome&)>;

    FacebookLoginDialog(const QUrl& loginUrl, const QUrl& redirectUrl, Finished finished);
    ~FacebookLoginDialog() override;

    // In a sheet over whatever the window shows.
    void show();
    // Closes the sheet without telling anyone.
    void dismiss();
    bool isFinished() const { return finished_ == nullptr; }

    WebView* webView() const { return webView_.get(); }
    ActivityIndicator* spinner() const { return spinner_.get(); }
    const QUrl& loginUrl() const { return loginUrl_; }

    // Whether the address is the redirect address itself.
    static bool isRedirect(const QUrl& url, const QUrl& redirectUrl);
    // What the redirect says.
    static Outcome outcomeOfRedirect(const QUrl& url);
    // Where a token "that never expires" is said to expire.
    static QDateTime distantFuture();

    void loadView() override;
    void viewWillAppear(bool animated) override;

private:
    bool webViewShouldStartLoad(WebView* webView, const QUrl& url, NavigationType type) override;
    void webViewDidStartLoad(WebView* webView) override;
    void webViewDidFinishLoad(WebView* webView) override;
    void webViewDidFailLoadWithError(WebView* webView, const QString& description) override;
    void finish(const Outcome& outcome);

    QUrl loginUrl_;
    QUrl redirectUrl_;
    Finished finished_;
    std::shared_ptr<WebView> webView_;
    std::shared_ptr<ActivityIndicator> spinner_;
    std::weak_ptr<NavigationController> sheet_;
    bool loadStarted_ = false;
};
