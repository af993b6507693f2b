/*
 * Carries one outgoing call from its parameters to its last written byte. The request id has to be
 * set first, because the frame is built then and the buffer is empty before; the writer moves the
 * offset along and finally reports completion, which invokes the stored callback.
 */
#include "session/PacketRequest.h"

#include "foundation/Log.h"
#include "session/PacketResponseHandler.h"

#include <algorithm>
#include <utility>

namespace {
constexpr const char* kClassName = "PacketRequest";
}

PacketRequest::PacketRequest(CallParameters params, std::optional<PacketHeaders> headers,
                             WriteCompletion onWriteCompleted)
    : headers_(std::move(headers)), params_(std::move(params)), onWriteCompleted_(std::move(onWriteCompleted))
{
    InstanceCount::created(kClassName);
}

PacketRequest::~PacketRequest()
{
    InstanceCount::destroyed(kClassName);
}

void PacketRequest::setRequestId(std::int32_t requestId)
{
    // Built before the other members change, so if this raises, the old id, frame and offset still
    // match.
    requestBuffer_ =
        Packet::buildRequestBuffer(static_cast<std::uint32_t>(requestId), headers_, params_, noEncrypt_);
    requestId_ = requestId;
    hasRequestId_ = true;
    offset_ = 0;
}

QString PacketRequest::callName() const
{
    return params_.value(QStringLiteral("call"));
}

void PacketRequest::setNoEncrypt(bool noEncrypt)
{
    if (noEncrypt_ == noEncrypt)
        return;
    noEncrypt_ = noEncrypt;
    // The rebuild also puts the offset back to 0, since progress in the old frame means nothing in
    // the new one.
    if (hasRequestId_)
        setRequestId(requestId_);
}

void PacketRequest::setOffset(qsizetype offset)
{
    offset_ = std::clamp<qsizetype>(offset, 0, requestBuffer_.size());
}

qsizetype PacketRequest::remaining() const
{
    return std::max<qsizetype>(requestBuffer_.size() - offset_, 0);
}

void PacketRequest::writeCompleted()
{
    if (completed_) {
        Log::error([&] {
            return QStringLiteral("write of request reported complete twice, callName=%1, requestId=%2")
                .arg(callName())
                .arg(requestId_);
        });
        return;
    }
    // Set before the callback runs, so a nested report ends at the check above.
    completed_ = true;
    offset_ = requestBuffer_.size();
    Log::debug([&] {
        return QStringLiteral("WRITE REQUEST COMPLETE, callName=%1, requestId=%2")
            .arg(callName())
            .arg(requestId_);
    });
    if (onWriteCompleted_)
        onWriteCompleted_(*this);
}
