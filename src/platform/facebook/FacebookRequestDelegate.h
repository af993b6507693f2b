#pragma once

#include <QString>
#include <QVariant>

class FacebookRequest;

// Hears the answer of a Graph or API request. Every call has a default.
class FacebookRequestDelegate {
public:
    virtual ~FacebookRequestDelegate() = default;
    // The parsed reply: a map for a Graph object, a list of rows for a query.
    virtual void requestDidLoad(FacebookRequest* request, const QVariant& result) {}
    virtual void requestDidFailWithError(FacebookRequest* request, int code, const QString& description) {}
};
