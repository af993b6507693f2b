#pragma once

#include "platform/net/HttpResponse.h"
#include "platform/net/UrlError.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <optional>
#include <utility>

class QNetworkReply;

// One asynchronous HTTP load on the main event loop, never answered from a cache. Any HTTP status
// is an answer; only transport failures (and a body past the cap, or the time-out) are errors, in
// the URL-loading error domain. Destroying the request cancels it.
class HttpRequest : public QObject {
    Q_OBJECT
public:
    // Runs once, on a later turn of the event loop, through guarded(): with the response and no
    // error, or with the error and whatever part of the response had arrived.
    using Completion =
        std::function<void(const HttpResponse& response, const std::optional<UrlError>& error)>;

    static constexpr double DefaultTimeoutSeconds = 60.0;
    static constexpr qint64 DefaultMaxBodySize = 16 * 1024 * 1024;
    static constexpr int MaxRedirects = 16;

    explicit HttpRequest(QUrl url, QObject* parent = nullptr);
    ~HttpRequest() override;

    // "GET" (the default), "POST" or another verb.
    void setMethod(const QByteArray& method) { method_ = method; }
    void setHeader(const QByteArray& name, const QByteArray& value);
    void setBody(const QByteArray& body) { body_ = body; }
    // The longest silence of the server (no byte sent or received) before the load fails with
    // TimedOut; a value not above 0 keeps the default.
    void setTimeout(double seconds);
    // A response body longer than this fails the load with DataLengthExceedsMaximum.
    void setMaxBodySize(qint64 bytes) { maxBodySize_ = bytes; }

    const QUrl& url() const { return url_; }
    const QByteArray& method() const { return method_; }
    double timeout() const { return timeoutSeconds_; }
    qint64 maxBodySize() const { return maxBodySize_; }

    // Sends the request. Answers false (and does nothing) when it was started before.
    bool start(Completion completion);
    // Stops the load; the completion never runs. Safe at any time, from the completion too.
    void cancel();
    bool isRunning() const { return running_; }

private:
    void onMetaData();
    void onReadyRead();
    void onFinished();
    void fail(const UrlError& error);
    void finish(std::optional<UrlError> error);
    void deliver();
    void dropReply();
    void takeMetaData();

    QUrl url_;
    QByteArray method_ = QByteArrayLiteral("GET");
    QList<std::pair<QByteArray, QByteArray>> headers_;
    QByteArray body_;
    double timeoutSeconds_ = DefaultTimeoutSeconds;
    qint64 maxBodySize_ = DefaultMaxBodySize;

    Completion completion_;
    QPointer<QNetworkReply> reply_;
    QTimer idleTimer_;
    HttpResponse response_;
    std::optional<UrlError> error_;
    bool started_ = false;
    bool running_ = false;
    bool finished_ = false;
    bool responseStarted_ = false;
};
