#pragma once

#include <QNetworkReply>
#include <QString>

// A failed URL load, in the URL-loading error domain with its codes: the session tells transport
// failures worth a fail-over from the others by these numbers.
class UrlError {
public:
    enum Code : int {
        Unknown = -1,
        Cancelled = -999,
        BadUrl = -1000,
        TimedOut = -1001,
        UnsupportedUrl = -1002,
        CannotFindHost = -1003,
        CannotConnectToHost = -1004,
        NetworkConnectionLost = -1005,
        DnsLookupFailed = -1006,
        HttpTooManyRedirects = -1007,
        ResourceUnavailable = -1008,
        NotConnectedToInternet = -1009,
        RedirectToNonExistentLocation = -1010,
        BadServerResponse = -1011,
        CannotDecodeContentData = -1016,
        FileDoesNotExist = -1100,
        NoPermissionsToReadFile = -1102,
        DataLengthExceedsMaximum = -1103,
        SecureConnectionFailed = -1200,
    };

    // "NSURLErrorDomain"
    static QString domainName();

    // The error of that code with its standard description, followed by detail when given.
    explicit UrlError(int code, const QString& detail = QString());

    const QString& domain() const { return domain_; }
    int code() const { return code_; }
    const QString& description() const { return description_; }

    // The code of a failed reply. An HTTP answer with an error status is not a failure and never
    // asked here. responseStarted tells whether the answer's headers had arrived.
    static int codeForReplyError(QNetworkReply::NetworkError error, bool responseStarted);
    static QString standardDescription(int code);

private:
    QString domain_;
    int code_;
    QString description_;
};
