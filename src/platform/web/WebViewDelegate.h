#pragma once

#include <QString>
#include <QUrl>

class WebView;

// What a web view asks and tells its owner. Every call has a default.
class WebViewDelegate {
public:
    enum class NavigationType { LinkClicked, FormSubmitted, BackForward, Reload, Other };

    virtual ~WebViewDelegate() = default;
    // Asked of web addresses only; other addresses never load (mail links go to
    // webViewOpenMailLink).
    virtual bool webViewShouldStartLoad(WebView* webView, const QUrl& url, NavigationType type)
    {
        return true;
    }
    virtual void webViewDidStartLoad(WebView* webView) {}
    virtual void webViewDidFinishLoad(WebView* webView) {}
    virtual void webViewDidFailLoadWithError(WebView* webView, const QString& description) {}
    // A mail link was followed; the page stays as it was.
    virtual void webViewOpenMailLink(WebView* webView, const QUrl& url) {}
};
