/*
 * Fetches one picture through the platform's ::HttpRequest and turns its completion into delegate
 * calls. The factory starts the request only once a shared_ptr owns it, because completed calls
 * shared_from_this. The delegate is a raw pointer, so it must outlive the request or be cleared
 * with setDelegate.
 */
#include "screenkit/HttpRequest.h"

#include "screenkit/RemoteImageData.h"

#include "foundation/Log.h"
#include "platform/net/HttpRequest.h"

#include <QUrl>

namespace media {

namespace {
constexpr const char* kClassName = "HttpRequest";
}

std::shared_ptr<HttpRequest> HttpRequest::requestWithUrlPath(const QString& url,
                                                             HttpRequestDelegate* delegate)
{
    auto request = std::make_shared<HttpRequest>(Made{}, url, delegate);
    request->start();
    return request;
}

HttpRequest::HttpRequest(Made, QString url, HttpRequestDelegate* delegate)
    : url_(std::move(url)), delegate_(delegate)
{
    InstanceCount::created(kClassName);
}

HttpRequest::~HttpRequest()
{
    InstanceCount::destroyed(kClassName);
}

void HttpRequest::start()
{
    connection_ = std::make_unique<::HttpRequest>(QUrl(url_));
    connection_->setTimeout(kTimeoutSeconds);
    connection_->setMaxBodySize(RemoteImageData::kMaxBytes);
    // The callback captures a bare this; the connection it is given to is owned by this object.
    connection_->start([this](const HttpResponse& response, const std::optional<UrlError>& error) {
        completed(response, error);
    });
    if (delegate_ != nullptr)
        delegate_->httpRequestDidStartRequest(this);
}

void HttpRequest::cancel()
{
    if (connection_)
        connection_->cancel();
}

bool HttpRequest::isLoading() const
{
    return connection_ && connection_->isRunning();
}

void HttpRequest::completed(const HttpResponse& response, const std::optional<UrlError>& error)
{
    // The delegate may let go of this request.
    const auto keep = shared_from_this();
    // Stored before the delegate is told, so responseData, response and error are already current
    // inside its callback. They are kept even without a delegate.
    response_ = response;
    error_ = error;
    if (delegate_ == nullptr)
        return;
    if (error)
        delegate_->httpRequestDidFailWithError(this, error);
    else
        delegate_->httpRequestDidFinishLoading(this);
}

} // namespace media
