/*
 * Turns the outcome of one HTTP request into either a packet or a platform error for the call's
 * handler. requestCompleted() drives the single steps: response and data are stored first, then
 * connectionDidFinishLoading() builds the packet from them and gives it to the collector.
 * Exceptions from that delivery are logged here and go no further.
 */
#include "session/HttpConnectionDelegate.h"

#include "foundation/Log.h"
#include "session/LogCurrentException.h"
#include "session/LogMask.h"
#include "session/Packet.h"
#include "session/ResponsePacketCollector.h"

#include <utility>

namespace {

constexpr const char* kClassName = "HttpConnectionDelegate";

void logHandlerFailure()
{
    // Works only inside a catch block, since the logging rethrows the exception in flight.
    logCurrentException(QStringLiteral("GOT ERROR in http call handler"));
}

} // namespace

std::shared_ptr<HttpConnectionDelegate> HttpConnectionDelegate::HttpConnectionDelegateWithPacketHandler(
    std::shared_ptr<PacketResponseHandler> handler)
{
    return std::make_shared<HttpConnectionDelegate>(std::move(handler));
}

HttpConnectionDelegate::HttpConnectionDelegate(std::shared_ptr<PacketResponseHandler> handler)
    : packetCollector_(ResponsePacketCollector::create(0, std::move(handler)))
{
    // Room for a small answer, so that appending its data need not reallocate; longer answers
    // still grow the buffer.
    responseData_.reserve(4096);
    InstanceCount::created(kClassName);
}

HttpConnectionDelegate::~HttpConnectionDelegate()
{
    InstanceCount::destroyed(kClassName);
}

void HttpConnectionDelegate::connectionDidReceiveResponse(const HttpResponse& response)
{
    response_ = response;
}

void HttpConnectionDelegate::connectionDidReceiveData(const QByteArray& data)
{
    // Appends, so a body may also arrive in several pieces.
    responseData_.append(data);
}

void HttpConnectionDelegate::connectionDidFinishLoading()
{
    const std::shared_ptr<Packet> packet = buildPacket();
    try {
        packetCollector_->consumeResponse(packet);
    } catch (...) {
        logHandlerFailure();
    }
}

void HttpConnectionDelegate::connectionDidFailWithError(const UrlError& error)
{
    error_ = error;
    try {
        // A failure out of this call is caught too, so it cannot run on into the request's
        // completion code.
        packetCollector_->errorOccurred(
            ZWError::PlatformError{error.domain(), error.code(), error.description()});
    } catch (...) {
        logHandlerFailure();
    }
}

void HttpConnectionDelegate::requestCompleted(const HttpResponse& response,
                                              const std::optional<UrlError>& error)
{
    if (error) {
        // An error outranks the response: neither status nor body is stored, and no packet is
        // built.
        connectionDidFailWithError(*error);
        return;
    }
    connectionDidReceiveResponse(response);
    connectionDidReceiveData(response.body());
    // Must come last, because the packet is built from what the two calls above have stored.
    connectionDidFinishLoading();
}

std::shared_ptr<Packet> HttpConnectionDelegate::buildPacket() const
{
    PacketHeaders headers;
    // Stays 0 when no response was received.
    int status = 0;
    if (response_) {
        status = response_->statusCode();
        for (const auto& [name, value] : response_->headers()) {
            const QString key = name.toLower();
            // A structured binding is captured by an init-capture: clang 14 takes no other way.
            Log::trace([&key, &value = value] {
                // The key decides the masking: "set-cookie" contains "cookie", so its value is
                // hidden in the log, while the packet gets the real one.
                return QStringLiteral("%1 = %2").arg(key, LogMask::value(key, value));
            });
            headers.insert(key, value);
        }
    }
    return std::make_shared<Packet>(status, std::move(headers), responseData_);
}
