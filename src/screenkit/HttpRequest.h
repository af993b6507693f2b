#pragma once

#include "screenkit/HttpRequestDelegate.h"

#include "platform/net/HttpResponse.h"
#include "platform/net/UrlError.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

class HttpRequest;

// The screens' picture requests live in their own namespace: the platform's HttpRequest, which
// carries them, keeps the plain name.
namespace media {

// One asynchronous GET of a picture with delegate callbacks on the main run loop, carried by the
// platform's request: never from a cache, ended by 30 s of silence, and failed by a body past
// RemoteImageData::kMaxBytes, whether announced or received. The delegate is not held; a request
// that is let go or cancelled tells it nothing more.
class HttpRequest : public std::enable_shared_from_this<HttpRequest> {
    struct Made {};

public:
    static constexpr double kTimeoutSeconds = 30;

    // A request that is already running.
    static std::shared_ptr<HttpRequest> requestWithUrlPath(const QString& url, HttpRequestDelegate* delegate);

    HttpRequest(Made, QString url, HttpRequestDelegate* delegate);
    ~HttpRequest();
    HttpRequest(const HttpRequest&) = delete;
    HttpRequest& operator=(const HttpRequest&) = delete;

    void cancel();

    const QString& url() const { return url_; }
    const QByteArray& responseData() const { return response_.body(); }
    const HttpResponse& response() const { return response_; }
    const std::optional<UrlError>& error() const { return error_; }
    HttpRequestDelegate* delegate() const { return delegate_; }
    void setDelegate(HttpRequestDelegate* delegate) { delegate_ = delegate; }
    bool isLoading() const;

private:
    void start();
    void completed(const HttpResponse& response, const std::optional<UrlError>& error);

    QString url_;
    HttpResponse response_;
    std::optional<UrlError> error_;
    std::unique_ptr<::HttpRequest> connection_;
    HttpRequestDelegate* delegate_;
};

} // namespace media
