#pragma once

#include "session/QueryString.h"

#include <QString>

#include <memory>

class HttpRequest;
class PacketResponseHandler;

// Calls that must work without a session socket (the sign-on of a new session, the thread
// service's registration, the log upload) go to the relay server as HTTP POSTs to "/c2". The
// body is the enciphered query string of the parameters and "call"; no session token is added.
class HttpConnection {
public:
    static constexpr double kRequestTimeout = 60.0;

    // Checks that the base address can be reached (raises OutOfCoverageException otherwise) and
    // starts the request; the handler gets the answer as a packet (any HTTP status) or the
    // transport failure as an "NSError" error in the URL-loading domain. Returns at once.
    static void callHttpUrl(const QString& url, const QString& callName, CallParameters params,
                            std::shared_ptr<PacketResponseHandler> callback);
    // The request, not started: "URL/c2", POST, the form headers, no caching, the time-out.
    static std::unique_ptr<HttpRequest> requestFromUrl(const QString& url, const QString& callName,
                                                       CallParameters params);

    // The longest the server may stay silent before a call fails with a time-out; process-wide.
    // A value not above 0 restores kRequestTimeout.
    static void setRequestTimeout(double seconds);
    static double requestTimeout();
};
