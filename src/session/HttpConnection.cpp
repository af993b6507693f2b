/*
 * Sends a single call as an enciphered HTTP POST, without a session socket. callHttpUrl() checks
 * coverage, has requestFromUrl() build the request, and starts it with a delegate that passes the
 * outcome to the caller's handler. The time-out is shared by the process and read as each request
 * is built.
 */
#include "session/HttpConnection.h"

#include "foundation/CryptoUtil.h"
#include "platform/core/Tunable.h"
#include "platform/net/HttpRequest.h"
#include "session/Coverage.h"
#include "session/HttpConnectionDelegate.h"

#include <QCoreApplication>
#include <QUrl>

namespace {

double timeoutSeconds = HttpConnection::kRequestTimeout;
[[maybe_unused]] const bool timeoutSecondsTracked = TunableRegistry::track(timeoutSeconds);

} // namespace

void HttpConnection::setRequestTimeout(double seconds)
{
    timeoutSeconds = seconds > 0 ? seconds : kRequestTimeout;
}

double HttpConnection::requestTimeout()
{
    return timeoutSeconds;
}

std::unique_ptr<HttpRequest> HttpConnection::requestFromUrl(const QString& url, const QString& callName,
                                                            CallParameters params)
{
    // The path is simply appended, so a base address ending in a slash would give "//c2".
    auto request = std::make_unique<HttpRequest>(QUrl(QStringLiteral("%1/c2").arg(url)));
    request->setMethod(QByteArrayLiteral("POST"));
    request->setTimeout(timeoutSeconds);
    request->setHeader(QByteArrayLiteral("Content-Type"),
                       QByteArrayLiteral("application/x-www-form-urlencoded; charset=UTF-8"));
    request->setHeader(QByteArrayLiteral("Pragma"), QByteArrayLiteral("no-cache"));
    request->setHeader(QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("no-cache"));
    // Added before the query string is made, so the call's name is enciphered together with the
    // parameters.
    params.insert(QStringLiteral("call"), callName);
    const QByteArray body = CryptoUtil::zwEncrypt(QueryStringFromParameters(params, true).toUtf8());
    // Counts the enciphered bytes, so it has to follow the encryption.
    request->setHeader(QByteArrayLiteral("Content-Length"), QByteArray::number(body.size()));
    request->setBody(body);
    return request;
}

void HttpConnection::callHttpUrl(const QString& url, const QString& callName, CallParameters params,
                                 std::shared_ptr<PacketResponseHandler> callback)
{
    Coverage::validateCoverageIsAvailableToUrl(url);
    std::unique_ptr<HttpRequest> owned = requestFromUrl(url, callName, std::move(params));
    auto delegate = HttpConnectionDelegate::HttpConnectionDelegateWithPacketHandler(std::move(callback));
    // The request lives until it has told its delegate; the application takes what is left at exit.
    HttpRequest* request = owned.release();
    request->setParent(QCoreApplication::instance());
    // The closure's copy of the pointer keeps the delegate alive until completion. The request is
    // still running this callback, so it is deleted later and not on the spot.
    request->start([delegate, request](const HttpResponse& response, const std::optional<UrlError>& error) {
        delegate->requestCompleted(response, error);
        request->deleteLater();
    });
}
