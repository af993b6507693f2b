#pragma once

#include "platform/net/HttpResponse.h"
#include "platform/net/UrlError.h"

#include <QByteArray>

#include <memory>
#include <optional>

class Packet;
class PacketResponseHandler;
class ResponsePacketCollector;

// Collects the answer of one HTTP call and hands it, or the transport failure, to the call's
// handler through a collector with request id 0, no owner and no timer (the request's own
// time-out applies). One per call; the request holds it until it ends.
class HttpConnectionDelegate {
public:
    static std::shared_ptr<HttpConnectionDelegate>
    HttpConnectionDelegateWithPacketHandler(std::shared_ptr<PacketResponseHandler> handler);
    explicit HttpConnectionDelegate(std::shared_ptr<PacketResponseHandler> handler);
    ~HttpConnectionDelegate();
    HttpConnectionDelegate(const HttpConnectionDelegate&) = delete;
    HttpConnectionDelegate& operator=(const HttpConnectionDelegate&) = delete;

    // What the platform request reports, in the order it happens.
    void connectionDidReceiveResponse(const HttpResponse& response);
    void connectionDidReceiveData(const QByteArray& data);
    void connectionDidFinishLoading();
    void connectionDidFailWithError(const UrlError& error);
    // The one completion of an HttpRequest, told as the operations above.
    void requestCompleted(const HttpResponse& response, const std::optional<UrlError>& error);

    // The status as response code, every header under its name in lower case, the bytes as body.
    std::shared_ptr<Packet> buildPacket() const;
    const std::optional<HttpResponse>& response() const { return response_; }
    QByteArray responseData() const { return responseData_; }
    const std::optional<UrlError>& error() const { return error_; }
    const std::shared_ptr<ResponsePacketCollector>& packetCollector() const { return packetCollector_; }

private:
    std::optional<HttpResponse> response_;
    QByteArray responseData_;
    std::optional<UrlError> error_;
    std::shared_ptr<ResponsePacketCollector> packetCollector_;
};
