#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <optional>
#include <memory>

class FacebookRequestDelegate;
class HttpRequest;
class HttpResponse;
class UrlError;

// One request to the Graph or API host: a GET (or another verb) whose JSON reply goes to the
// delegate. The access token travels in the Authorization header, never in the address, so no
// log of an address can hold it.
class FacebookRequest {
public:
    // Replies are small; a longer one is refused.
    static constexpr qint64 kMaxReplyBytes = 256 * 1024;
    static constexpr double kTimeout = 30;
    // Codes of failures that are no HTTP status.
    static constexpr int kErrorNotJson = -1;
    static constexpr int kErrorServerError = -2;

    FacebookRequest(const QUrl& url, const QByteArray& httpMethod, const QString& accessToken,
                    FacebookRequestDelegate* delegate);
    ~FacebookRequest();
    FacebookRequest(const FacebookRequest&) = delete;
    FacebookRequest& operator=(const FacebookRequest&) = delete;

    const QUrl& url() const { return url_; }
    const QByteArray& httpMethod() const { return httpMethod_; }
    FacebookRequestDelegate* delegate() const { return delegate_; }
    void setDelegate(FacebookRequestDelegate* delegate) { delegate_ = delegate; }
    bool isLoading() const;

    // Runs once the delegate has heard the answer (the owner lets the request go then).
    void start(std::function<void(FacebookRequest*)> finished);
    void cancel();

    // What a reply means: the value, or an error's code and text.
    struct Outcome {
        QVariant result;
        int errorCode = 0;
        QString errorText;
        bool ok() const { return errorCode == 0; }
    };
    static Outcome outcomeOf(int status, const QByteArray& body);

private:
    void answered(const HttpResponse& response, const std::optional<UrlError>& error);

    QUrl url_;
    QByteArray httpMethod_;
    QString accessToken_;
    FacebookRequestDelegate* delegate_;
    std::unique_ptr<HttpRequest> http_;
    std::function<void(FacebookRequest*)> finished_;
    // Cleared when the request goes, so that a delegate may let it go while hearing it.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
