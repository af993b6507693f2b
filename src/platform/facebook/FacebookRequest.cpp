/*
 * Sends one HTTP request and sorts its answer into a parsed value or an error code with text.
 * start() sets up the transfer, whose completion runs answered(). That passes a transport error
 * straight on, or lets outcomeOf() judge status and body, then tells the delegate and lastly the
 * owner's callback. The delegate can be swapped or null up to the moment the answer arrives.
 */
#include "platform/facebook/FacebookRequest.h"

#include "platform/facebook/FacebookRequestDelegate.h"
#include "platform/net/HttpRequest.h"
#include "platform/net/HttpResponse.h"
#include "platform/net/UrlError.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

FacebookRequest::FacebookRequest(const QUrl& url, const QByteArray& httpMethod, const QString& accessToken,
                                 FacebookRequestDelegate* delegate)
    : url_(url), httpMethod_(httpMethod), accessToken_(accessToken), delegate_(delegate)
{
}

// The flag is cleared first: an answered() still on the stack holds its own copy and reads it
// after this object is gone. The transfer is then cancelled because its callback holds a plain
// this.
FacebookRequest::~FacebookRequest()
{
    *alive_ = false;
    cancel();
}

bool FacebookRequest::isLoading() const
{
    return http_ && http_->isRunning();
}

void FacebookRequest::start(std::function<void(FacebookRequest*)> finished)
{
    finished_ = std::move(finished);
    http_ = std::make_unique<HttpRequest>(url_);
    http_->setMethod(httpMethod_);
    http_->setTimeout(kTimeout);
    http_->setMaxBodySize(kMaxReplyBytes);
    http_->setHeader("Accept", "application/json");
    if (!accessToken_.isEmpty())
        http_->setHeader("Authorization", "OAuth " + accessToken_.toUtf8());
    http_->start([this](const HttpResponse& response, const std::optional<UrlError>& error) {
        answered(response, error);
    });
}

void FacebookRequest::cancel()
{
    if (http_)
        http_->cancel();
}

FacebookRequest::Outcome FacebookRequest::outcomeOf(int status, const QByteArray& body)
{
    Outcome outcome;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        // An HTTP error status wins over the parse failure: an HTML page with status 502 gives
        // 502, the same page with 200 gives -1. An empty body does not parse either.
        outcome.errorCode = status >= 400 ? status : kErrorNotJson;
        outcome.errorText = QStringLiteral("the reply is no JSON: %1").arg(parseError.errorString());
        return outcome;
    }
    // Graph errors are {"error": {"message": ..}}, API errors {"error_code": .., "error_msg": ..}.
    const QJsonObject object = document.object();
    // For a reply that is a JSON array, object() is empty, so no error key is found and a list of
    // rows can pass as a result.
    const QJsonValue graphError = object.value(QStringLiteral("error"));
    if (status >= 400 || graphError.isObject() || object.contains(QStringLiteral("error_code"))) {
        // The body's own error_code is not passed on: {"error_code": 190} under status 200 gives
        // -2.
        outcome.errorCode = status >= 400 ? status : kErrorServerError;
        outcome.errorText = graphError.isObject()
                                ? graphError.toObject().value(QStringLiteral("message")).toString()
                                : object.value(QStringLiteral("error_msg")).toString();
        if (outcome.errorText.isEmpty())
            outcome.errorText = QStringLiteral("the server answered %1").arg(status);
        return outcome;
    }
    outcome.result = document.toVariant();
    return outcome;
}

void FacebookRequest::answered(const HttpResponse& response, const std::optional<UrlError>& error)
{
    FacebookRequestDelegate* delegate = delegate_;
    const std::shared_ptr<bool> alive = alive_;
    if (error) {
        if (delegate != nullptr)
            delegate->requestDidFailWithError(this, error->code(), error->description());
    } else {
        const Outcome outcome = outcomeOf(response.statusCode(), response.body());
        if (delegate == nullptr) {
        } else if (outcome.ok()) {
            delegate->requestDidLoad(this, outcome.result);
        } else {
            delegate->requestDidFailWithError(this, outcome.errorCode, outcome.errorText);
        }
    }
    // The flag must be tested before finished_, which is itself a member and gone if the delegate
    // destroyed the request.
    if (*alive && finished_)
        finished_(this);
}
