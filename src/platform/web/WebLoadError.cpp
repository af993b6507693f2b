/*
 * Turns a failed page load into one sentence for the user and one line for the log. The sentence
 * is chosen from the most specific fact to the least: an HTTP status, then a certificate problem,
 * then a known network code, then the error's domain alone, and last a general sentence.
 */
#include "platform/web/WebLoadError.h"

namespace {

// The engine's network codes (Chromium's net errors) the client tells apart.
enum NetError : int {
    Aborted = -3,
    FileNotFound = -6,
    TimedOut = -7,
    AccessDenied = -10,
    BlockedByClient = -20,
    ConnectionClosed = -100,
    ConnectionReset = -101,
    ConnectionRefused = -102,
    ConnectionFailed = -104,
    NameNotResolved = -105,
    InternetDisconnected = -106,
    SslProtocolError = -107,
    AddressUnreachable = -109,
    ConnectionTimedOut = -118,
    NameResolutionFailed = -137,
    InvalidUrl = -300,
    DisallowedUrlScheme = -301,
    TooManyRedirects = -310,
    UnsafePort = -312,
    EmptyResponse = -324,
};

// The refusals and missing pages are picked out first, then all codes from 500 up; the rest, such
// as 400 or 429, get the general sentence.
QString httpStatusText(int status)
{
    if (status == 401 || status == 403)
        return QStringLiteral("The server refused to show this page.");
    if (status == 404 || status == 410)
        return QStringLiteral("The server has no page at this address.");
    if (status >= 500)
        return QStringLiteral("The server had a problem and could not show the page.");
    return QStringLiteral("The server could not show the page.");
}

QString domainName(WebEngineLoading::ErrorDomain domain)
{
    using Domain = WebEngineLoading::ErrorDomain;
    switch (domain) {
    case Domain::None:
        return QStringLiteral("none");
    case Domain::Internal:
        return QStringLiteral("internal");
    case Domain::Connection:
        return QStringLiteral("connection");
    case Domain::Certificate:
        return QStringLiteral("certificate");
    case Domain::Http:
        return QStringLiteral("http");
    case Domain::Ftp:
        return QStringLiteral("ftp");
    case Domain::Dns:
        return QStringLiteral("dns");
    case Domain::HttpStatus:
        return QStringLiteral("http status");
    }
    // The switch has no default, so a compiler can warn when a new domain is left out; only a
    // value outside the enumeration gets here.
    return QStringLiteral("unknown");
}

} // namespace

QString WebLoadError::describe(const WebEngineLoading& loading)
{
    using Domain = WebEngineLoading::ErrorDomain;
    // Statuses are positive numbers and the codes below are negative, so a 404 must be handled
    // here or it would match no case.
    if (loading.errorDomain == Domain::HttpStatus)
        return httpStatusText(loading.errorCode);
    // Codes from -299 to -200 are Chromium's certificate errors and count as such whatever the
    // domain says: -201 is caught here, while -300 goes on to the switch as InvalidUrl.
    if (loading.errorDomain == Domain::Certificate || (loading.errorCode <= -200 && loading.errorCode > -300))
        return QStringLiteral("The server's identity could not be checked, so the page was not opened.");
    switch (loading.errorCode) {
    case NameNotResolved:
    case NameResolutionFailed:
        return QStringLiteral("No server with that name could be found.");
    case ConnectionRefused:
        return QStringLiteral("The server refused the connection.");
    case InternetDisconnected:
        return QStringLiteral("The network appears to be offline.");
    case TimedOut:
    case ConnectionTimedOut:
        return QStringLiteral("The server did not answer in time.");
    case ConnectionFailed:
    case AddressUnreachable:
        return QStringLiteral("The server could not be reached.");
    case ConnectionClosed:
    case ConnectionReset:
    case EmptyResponse:
        return QStringLiteral("The connection to the server was lost.");
    case SslProtocolError:
        return QStringLiteral("A secure connection to the server could not be made.");
    case TooManyRedirects:
        return QStringLiteral("The server redirected too many times.");
    case BlockedByClient:
    case InvalidUrl:
    case DisallowedUrlScheme:
    case UnsafePort:
        return QStringLiteral("This address may not be opened here.");
    case FileNotFound:
        return QStringLiteral("The file does not exist.");
    case AccessDenied:
        return QStringLiteral("The file could not be read.");
    case Aborted:
        return QStringLiteral("The page stopped loading.");
    default:
        break;
    }
    // Codes without a case of their own fall back on the domain: -103 from Connection reads as a
    // server that could not be reached.
    if (loading.errorDomain == Domain::Dns)
        return QStringLiteral("No server with that name could be found.");
    if (loading.errorDomain == Domain::Connection)
        return QStringLiteral("The server could not be reached.");
    return QStringLiteral("The page could not be loaded.");
}

QString WebLoadError::forLog(const WebEngineLoading& loading)
{
    // All three values go into one arg call, so a "%2" inside the engine's error text is not
    // filled in by mistake. A text of "timed out" with Connection and -7 gives "timed out
    // (connection -7)".
    return QStringLiteral("%1 (%2 %3)")
        .arg(loading.errorString, domainName(loading.errorDomain), QString::number(loading.errorCode));
}
