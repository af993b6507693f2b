/*
 * Gives failed loads a numeric code and a readable description. codeForReplyError() reduces Qt's
 * many reply errors to the few codes callers compare, and the constructor pairs a code with its
 * standard sentence and optional detail. The two switches are independent: a code may have a
 * description without any reply error leading to it, as DnsLookupFailed does.
 */
#include "platform/net/UrlError.h"

QString UrlError::domainName()
{
    return QStringLiteral("NSURLErrorDomain");
}

UrlError::UrlError(int code, const QString& detail) : domain_(domainName()), code_(code)
{
    // TimedOut with the detail "10 s" reads "The request timed out. (10 s)"; an empty detail adds
    // no brackets.
    description_ = standardDescription(code);
    if (!detail.isEmpty())
        description_ += QStringLiteral(" (%1)").arg(detail);
}

QString UrlError::standardDescription(int code)
{
    // Unknown is the one listed code without its own sentence; it shares the general one with any
    // number outside the enum.
    switch (code) {
    case Cancelled:
        return QStringLiteral("The request was cancelled.");
    case BadUrl:
        return QStringLiteral("The address is not valid.");
    case TimedOut:
        return QStringLiteral("The request timed out.");
    case UnsupportedUrl:
        return QStringLiteral("The address uses an unsupported scheme.");
    case CannotFindHost:
        return QStringLiteral("No server with that host name could be found.");
    case CannotConnectToHost:
        return QStringLiteral("Could not connect to the server.");
    case NetworkConnectionLost:
        return QStringLiteral("The network connection was lost.");
    case DnsLookupFailed:
        return QStringLiteral("The host name lookup failed.");
    case HttpTooManyRedirects:
        return QStringLiteral("The server redirected too many times.");
    case ResourceUnavailable:
        return QStringLiteral("The resource is not available.");
    case NotConnectedToInternet:
        return QStringLiteral("The network appears to be offline.");
    case RedirectToNonExistentLocation:
        return QStringLiteral("The server redirected to an address that does not exist.");
    case BadServerResponse:
        return QStringLiteral("The server sent a response that could not be understood.");
    case DataLengthExceedsMaximum:
        return QStringLiteral("The response is larger than allowed.");
    case CannotDecodeContentData:
        return QStringLiteral("The content could not be decoded.");
    case FileDoesNotExist:
        return QStringLiteral("The file does not exist.");
    case NoPermissionsToReadFile:
        return QStringLiteral("The file could not be read.");
    case SecureConnectionFailed:
        return QStringLiteral("A secure connection to the server could not be made.");
    default:
        return QStringLiteral("The request failed.");
    }
}

// Proxy failures map to the same codes as those of the server itself, so callers cannot tell the
// two apart by number. responseStarted matters only for UnknownNetworkError.
int UrlError::codeForReplyError(QNetworkReply::NetworkError error, bool responseStarted)
{
    switch (error) {
    // There is no failure to translate, so the answer is the neutral Unknown rather than a
    // transport code.
    case QNetworkReply::NoError:
        return Unknown;
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::ProxyConnectionRefusedError:
        return CannotConnectToHost;
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::ProxyConnectionClosedError:
    // Qt reports this when a request had to be sent again but its body could not be read a second
    // time, as with a body that cannot rewind. The connection it was first sent on is gone, hence
    // the same code as a closed one.
    case QNetworkReply::ContentReSendError:
        return NetworkConnectionLost;
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::ProxyNotFoundError:
        return CannotFindHost;
    case QNetworkReply::TimeoutError:
    case QNetworkReply::ProxyTimeoutError:
        return TimedOut;
    case QNetworkReply::OperationCanceledError:
        return Cancelled;
    case QNetworkReply::SslHandshakeFailedError:
        return SecureConnectionFailed;
    // These three concern the machine's own network access rather than the server, so they count
    // as being offline.
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
        return NotConnectedToInternet;
    case QNetworkReply::TooManyRedirectsError:
        return HttpTooManyRedirects;
    case QNetworkReply::ProtocolUnknownError:
        return UnsupportedUrl;
    // Qt's errors for HTTP 404 and 410 both become ResourceUnavailable.
    case QNetworkReply::ContentNotFoundError:
    case QNetworkReply::ContentGoneError:
        return ResourceUnavailable;
    case QNetworkReply::UnknownNetworkError:
        // Unreachable networks and hosts land here: before an answer it is a failed connect.
        return responseStarted ? NetworkConnectionLost : CannotConnectToHost;
    default:
        // Malformed answers, refused redirects and content or server errors without an HTTP status.
        return BadServerResponse;
    }
}
