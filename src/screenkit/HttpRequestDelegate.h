#pragma once

#include "platform/net/UrlError.h"

#include <optional>

namespace media {

class HttpRequest;

// What a picture request tells its delegate; every call has a default that does nothing.
class HttpRequestDelegate {
public:
    virtual ~HttpRequestDelegate() = default;
    // Told while the request is being made, before requestWithUrlPath returns.
    virtual void httpRequestDidStartRequest(HttpRequest* request) {}
    // The server answered, with any status: the delegate looks at the status itself.
    virtual void httpRequestDidFinishLoading(HttpRequest* request) {}
    // The load failed: no connection, 30 s of silence, or a body past the byte cap.
    virtual void httpRequestDidFailWithError(HttpRequest* request, const std::optional<UrlError>& error) {}
};

} // namespace media
