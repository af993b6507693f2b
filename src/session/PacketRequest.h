#pragma once

#include "session/Packet.h"
#include "session/WriteBuffer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class PacketResponseHandler;

// One outgoing call on a socket: its parameters (with "call"), the frame built once it has its
// request id, how far the frame has been written, whom to tell when the last byte went, and the
// handler that will receive the answer.
class PacketRequest : public WriteBuffer {
public:
    using WriteCompletion = std::function<void(PacketRequest&)>;

    PacketRequest(CallParameters params, std::optional<PacketHeaders> headers = std::nullopt,
                  WriteCompletion onWriteCompleted = {});
    ~PacketRequest() override;
    PacketRequest(const PacketRequest&) = delete;
    PacketRequest& operator=(const PacketRequest&) = delete;

    std::int32_t requestId() const { return requestId_; }
    // Stores the id and builds the frame (raises what Packet::buildRequestBuffer raises).
    void setRequestId(std::int32_t requestId);
    // The "call" parameter.
    QString callName() const;
    const CallParameters& params() const { return params_; }
    const std::optional<PacketHeaders>& headers() const { return headers_; }

    bool isNoEncrypt() const { return noEncrypt_; }
    // A frame already built is built again with the new choice.
    void setNoEncrypt(bool noEncrypt);

    const std::shared_ptr<PacketResponseHandler>& callback() const { return callback_; }
    void setCallback(std::shared_ptr<PacketResponseHandler> callback) { callback_ = std::move(callback); }
    const WriteCompletion& writeCompletion() const { return onWriteCompleted_; }

    QByteArray buffer() const override { return requestBuffer_; }
    qsizetype offset() const override { return offset_; }
    // Kept within 0 and the frame's length.
    void setOffset(qsizetype offset) override;
    // Tells the write-completion target, once: a second report would register a second collector.
    void writeCompleted() override;
    qsizetype remaining() const override;

private:
    std::int32_t requestId_ = 0;
    bool hasRequestId_ = false;
    std::optional<PacketHeaders> headers_;
    CallParameters params_;
    QByteArray requestBuffer_;
    WriteCompletion onWriteCompleted_;
    std::shared_ptr<PacketResponseHandler> callback_;
    bool noEncrypt_ = false;
    bool completed_ = false;
    qsizetype offset_ = 0;
};
