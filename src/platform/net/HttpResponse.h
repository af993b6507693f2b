#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <utility>

// What a server answered to an HttpRequest: the status line, the header fields (names in lower
// case, in the order received) and the body.
class HttpResponse {
public:
    using Header = std::pair<QString, QString>;

    int statusCode() const { return statusCode_; }
    const QString& statusText() const { return statusText_; }
    const QList<Header>& headers() const { return headers_; }
    // The value of a header field, its name in any case; empty when absent.
    QString header(const QString& name) const;
    bool hasHeader(const QString& name) const;
    const QByteArray& body() const { return body_; }
    // The address that answered, after redirects.
    const QUrl& url() const { return url_; }

    void setStatus(int code, const QString& text);
    void setHeaders(QList<Header> headers);
    void setBody(QByteArray body) { body_ = std::move(body); }
    void appendBody(const QByteArray& bytes) { body_ += bytes; }
    void setUrl(const QUrl& url) { url_ = url; }

private:
    const Header* find(const QString& name) const;

    int statusCode_ = 0;
    QString statusText_;
    QList<Header> headers_;
    QByteArray body_;
    QUrl url_;
};
