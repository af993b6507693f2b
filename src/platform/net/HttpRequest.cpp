/*
 * Carries one HTTP load from its address to a single completion call. start() checks the address,
 * sends through a network manager shared by all requests and connects the reply's signals;
 * onMetaData() and onReadyRead() gather the response, and onFinished() decides whether it is an
 * answer or an error. Answers, failures and refused addresses meet in finish(), which queues
 * deliver(), the one place that calls the completion. Until then cancel() can still silence it by
 * clearing running_.
 */
#include "platform/net/HttpRequest.h"

#include "platform/net/OneShotUpload.h"

#include "platform/core/DispatchGuard.h"
#include "platform/core/PlatformLog.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <cmath>

namespace {

QNetworkAccessManager* sharedManager()
{
    // The pointer turns null by itself when the manager is deleted, so a later request would make
    // a new one instead of using a dead object.
    static QPointer<QNetworkAccessManager> manager;
    if (manager.isNull()) {
        QCoreApplication* app = QCoreApplication::instance();
        manager = new QNetworkAccessManager(app);
        // Its worker thread must stop while the application still exists: left to the
        // application's destructor, the thread's last events find no application and crash.
        if (app)
            QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { delete manager.data(); });
    }
    return manager;
}

// Qt turns an HTTP error status into a reply error; such a reply is still the server's answer.
bool isHttpStatusError(QNetworkReply::NetworkError error)
{
    // The ranges rely on Qt grouping its error values: one block for 4xx statuses, one for 5xx.
    // The two single values lie outside those blocks, though Qt reports statuses 400 and 407 with
    // them.
    const int e = static_cast<int>(error);
    return (e >= QNetworkReply::ContentAccessDenied && e <= QNetworkReply::UnknownContentError) ||
           error == QNetworkReply::ProtocolInvalidOperationError ||
           error == QNetworkReply::ProxyAuthenticationRequiredError ||
           (e >= QNetworkReply::InternalServerError && e <= QNetworkReply::UnknownServerError);
}

} // namespace

HttpRequest::HttpRequest(QUrl url, QObject* parent) : QObject(parent), url_(std::move(url))
{
    idleTimer_.setSingleShot(true);
    // Fires only after a full interval without a restart; the progress signals connected in
    // start() restart it.
    connect(&idleTimer_, &QTimer::timeout, this, [this] { fail(UrlError(UrlError::TimedOut)); });
}

HttpRequest::~HttpRequest()
{
    cancel();
}

// Header names match in any letter case, so setting "accept" after "Accept" replaces the value and
// keeps the first spelling.
void HttpRequest::setHeader(const QByteArray& name, const QByteArray& value)
{
    for (auto& h : headers_) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) {
            h.second = value;
            return;
        }
    }
    headers_.append({name, value});
}

void HttpRequest::setTimeout(double seconds)
{
    // Zero, negative numbers, NaN and infinity all give the default; NaN fails the comparison with
    // 0.
    timeoutSeconds_ = seconds > 0 && std::isfinite(seconds) ? seconds : DefaultTimeoutSeconds;
}

bool HttpRequest::start(Completion completion)
{
    // Nothing clears started_, not even cancel(), so each object serves one load.
    if (started_)
        return false;
    started_ = true;
    running_ = true;
    completion_ = std::move(completion);

    const QString scheme = url_.scheme().toLower();
    // A refused address still returns true and reports through the completion, as a network
    // failure does. False is kept for a repeated start.
    if (!url_.isValid() || url_.isRelative()) {
        finish(UrlError(UrlError::BadUrl));
        return true;
    }
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        finish(UrlError(UrlError::UnsupportedUrl));
        return true;
    }
    if (url_.host().isEmpty()) {
        finish(UrlError(UrlError::BadUrl));
        return true;
    }

    QNetworkRequest request(url_);
    for (const auto& [name, value] : headers_)
        request.setRawHeader(name, value);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // Redirects are followed, but not from https down to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(MaxRedirects);

    QNetworkAccessManager* manager = sharedManager();
    if (method_ == "GET") {
        reply_ = manager->get(request);
    } else {
        // Qt quietly sends a request again when a connection closes before any answer. A call
        // the server may already have carried out (a sign-on, a new user) must not run twice, so
        // the body is one that cannot be rewound: Qt then reports the loss instead.
        request.setHeader(QNetworkRequest::ContentLengthHeader, body_.size());
        // Without buffering, Qt keeps no copy of the body that it could send again. It then needs
        // the content length set beforehand.
        request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
        auto* upload = new OneShotUpload(body_);
        reply_ = manager->sendCustomRequest(request, method_, upload);
        // The reply reads from the upload while sending, so the upload becomes its child and is
        // deleted along with it.
        upload->setParent(reply_);
    }

    connect(reply_, &QNetworkReply::metaDataChanged, this, &HttpRequest::onMetaData);
    connect(reply_, &QNetworkReply::readyRead, this, &HttpRequest::onReadyRead);
    connect(reply_, &QNetworkReply::finished, this, &HttpRequest::onFinished);
    // Any traffic either way proves the server alive.
    connect(reply_, &QNetworkReply::uploadProgress, &idleTimer_, qOverload<>(&QTimer::start));
    connect(reply_, &QNetworkReply::downloadProgress, &idleTimer_, qOverload<>(&QTimer::start));
    // The first interval begins here, before any traffic. Rounding up keeps a tiny time-out from
    // becoming 0 (0.0004 seconds gives 1 ms), and the cap keeps a huge one within an int.
    idleTimer_.start(static_cast<int>(std::min(std::ceil(timeoutSeconds_ * 1000.0), 2.0e9)));
    return true;
}

void HttpRequest::cancel()
{
    // A deliver() that is already queued sees this flag and returns without calling anything.
    running_ = false;
    completion_ = nullptr;
    idleTimer_.stop();
    dropReply();
}

void HttpRequest::dropReply()
{
    QNetworkReply* reply = reply_;
    reply_ = nullptr;
    if (reply == nullptr)
        return;
    // Disconnected before abort(), which emits finished() itself and would otherwise lead back
    // into onFinished().
    disconnect(reply, nullptr, this, nullptr);
    disconnect(reply, nullptr, &idleTimer_, nullptr);
    if (reply->isRunning())
        reply->abort();
    // We may be inside one of the reply's own signals.
    reply->deleteLater();
}

void HttpRequest::takeMetaData()
{
    const QVariant status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Without a status no HTTP answer has begun, as when a connection is refused. responseStarted_
    // then keeps its value, and onFinished() uses it to tell an answer from a transport failure.
    if (!status.isValid())
        return;
    responseStarted_ = true;
    response_.setStatus(status.toInt(),
                        reply_->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString());
    QList<HttpResponse::Header> headers;
    for (const auto& [name, value] : reply_->rawHeaderPairs())
        headers.append({QString::fromLatin1(name), QString::fromUtf8(value)});
    response_.setHeaders(std::move(headers));
    // After redirects this is the final address, which can differ from url_.
    response_.setUrl(reply_->url());
}

void HttpRequest::onMetaData()
{
    takeMetaData();
    bool known = false;
    // An announced length over the cap fails the load early. A missing or unreadable one passes
    // here, and onReadyRead() counts the bytes that really come.
    const qint64 announced = reply_->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    if (known && announced > maxBodySize_)
        fail(UrlError(UrlError::DataLengthExceedsMaximum,
                      QStringLiteral("%1 bytes announced, at most %2 taken")
                          .arg(QString::number(announced), QString::number(maxBodySize_))));
}

void HttpRequest::onReadyRead()
{
    const QByteArray chunk = reply_->readAll();
    // Checked before appending, so the chunk that would pass the cap is left out: with a cap of 10
    // and 8 bytes held, a chunk of 3 fails the load and the 8 remain.
    if (response_.body().size() + chunk.size() > maxBodySize_) {
        fail(UrlError(UrlError::DataLengthExceedsMaximum,
                      QStringLiteral("more than %1 bytes").arg(QString::number(maxBodySize_))));
        return;
    }
    response_.appendBody(chunk);
}

void HttpRequest::onFinished()
{
    const QNetworkReply::NetworkError error = reply_->error();
    takeMetaData();
    // A 404 with its status received is an answer; the same error without a status is a failure.
    if (error == QNetworkReply::NoError || (isHttpStatusError(error) && responseStarted_)) {
        // Collects what is still unread. If that passes the cap, fail() has already dropped the
        // reply and called finish(), and the check that follows prevents a second ending.
        onReadyRead();
        if (!running_ || !reply_)
            return;
        dropReply();
        finish(std::nullopt);
        return;
    }
    // Read now, because fail() lets go of the reply.
    const QString detail = reply_->errorString();
    fail(UrlError(UrlError::codeForReplyError(error, responseStarted_), detail));
}

void HttpRequest::fail(const UrlError& error)
{
    // The first outcome stands: once finish() has run, or after a cancel, a late time-out or
    // signal changes nothing.
    if (!running_ || finished_)
        return;
    platformLog(PlatformLogLevel::Debug, QStringLiteral("http request failed, code=%1: %2")
                                             .arg(QString::number(error.code()), error.description()));
    dropReply();
    finish(error);
}

void HttpRequest::finish(std::optional<UrlError> error)
{
    // running_ stays true until deliver(), so isRunning() still answers true while the completion
    // waits in the queue.
    finished_ = true;
    idleTimer_.stop();
    error_ = std::move(error);
    // Always on a later turn: the caller of start() and the reply's own signal are still on the stack.
    QMetaObject::invokeMethod(this, &HttpRequest::deliver, Qt::QueuedConnection);
}

void HttpRequest::deliver()
{
    if (!running_)
        return;
    // Cleared before the completion runs, which therefore sees a request that is no longer
    // running.
    running_ = false;
    // Locals, so that the completion may destroy this request.
    const Completion completion = std::move(completion_);
    completion_ = nullptr;
    const HttpResponse response = std::move(response_);
    const std::optional<UrlError> error = std::move(error_);
    // The call uses only the locals, and no member is touched after it, as the object may be gone
    // by then.
    if (completion)
        guarded("HttpRequest completion", [&] { completion(response, error); });
}
