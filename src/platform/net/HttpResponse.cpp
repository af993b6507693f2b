/*
 * Field names are lowered both when stored and when looked up, so a plain comparison ignores case.
 */
#include "platform/net/HttpResponse.h"

const HttpResponse::Header* HttpResponse::find(const QString& name) const
{
    const QString key = name.toLower();
    for (const Header& h : headers_) {
        // The first match wins: of a field received twice, only the earlier value is found here.
        if (h.first == key)
            return &h;
    }
    return nullptr;
}

QString HttpResponse::header(const QString& name) const
{
    const Header* h = find(name);
    return h != nullptr ? h->second : QString();
}

bool HttpResponse::hasHeader(const QString& name) const
{
    return find(name) != nullptr;
}

void HttpResponse::setStatus(int code, const QString& text)
{
    statusCode_ = code;
    statusText_ = text;
}

void HttpResponse::setHeaders(QList<Header> headers)
{
    for (Header& h : headers)
        h.first = h.first.toLower();
    headers_ = std::move(headers);
}
