/*
 * Ends a session call by running the caller's actions and reporting success or failure to an
 * optional progress callback. An answer goes to the packet action or, without one, through
 * checkDefault(); a failed check reaches errorOccurred() through failedCheck() if the handler is
 * set to report it. Exceptions thrown by the caller's actions are logged here and not passed on.
 */
#include "session/InvocationBasedPacketHandler.h"

#include "foundation/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Tunable.h"
#include "session/LogCurrentException.h"
#include "session/Packet.h"
#include "session/UnexpectedResponseCodeException.h"
#include "session/ZWError.h"

#include <utility>

namespace {

constexpr const char* kClassName = "InvocationBasedPacketHandler";

double defaultTimeoutSeconds = InvocationBasedPacketHandler::kDefaultTimeout;
[[maybe_unused]] const bool defaultTimeoutSecondsTracked = TunableRegistry::track(defaultTimeoutSeconds);

} // namespace

void InvocationBasedPacketHandler::setDefaultTimeout(double seconds)
{
    // Handlers copy the default when they are made, so a change leaves existing ones at their old
    // time-out.
    defaultTimeoutSeconds = seconds > 0 ? seconds : kDefaultTimeout;
}

double InvocationBasedPacketHandler::defaultTimeout()
{
    return defaultTimeoutSeconds;
}

InvocationBasedPacketHandler::InvocationBasedPacketHandler()
{
    InstanceCount::created(kClassName);
}

InvocationBasedPacketHandler::InvocationBasedPacketHandler(QString name) : name_(std::move(name))
{
    InstanceCount::created(kClassName);
}

InvocationBasedPacketHandler::InvocationBasedPacketHandler(PacketAction onPacket, ErrorAction onError,
                                                           QString name, double timeoutSecs)
    : onPacket_(std::move(onPacket)), onError_(std::move(onError)), timeoutInterval_(timeoutSecs),
      name_(std::move(name))
{
    InstanceCount::created(kClassName);
}

InvocationBasedPacketHandler::~InvocationBasedPacketHandler()
{
    InstanceCount::destroyed(kClassName);
}

void InvocationBasedPacketHandler::setProgressTarget(const Owner& target, ProgressCallback callback)
{
    progressTarget_ = target;
    progressCallback_ = std::move(callback);
}

void InvocationBasedPacketHandler::invokeCallback(bool flag)
{
    if (!progressCallback_)
        return;
    // The closure takes its own copy of the callback, so a later setProgressTarget() does not
    // alter a report already queued.
    RunLoop::performLater(progressTarget_, 0, [callback = progressCallback_, flag] { callback(flag); });
}

void InvocationBasedPacketHandler::packetResponseReceived(const std::shared_ptr<Packet>& packet)
{
    if (!onPacket_) {
        checkDefault(packet);
        return;
    }
    try {
        onPacket_(packet);
        // Reached only if the action returned normally. An action that throws is reported as
        // false, but the error action is not run for it.
        invokeCallback(true);
    } catch (...) {
        invokeCallback(false);
        logCurrentException(QStringLiteral("GOT ERROR in packetResponseReceived, name=%1").arg(name_));
    }
}

void InvocationBasedPacketHandler::checkDefault(const std::shared_ptr<Packet>& packet)
{
    try {
        Log::info([&] {
            return QStringLiteral("got packet response: %1").arg(packet ? packet->description() : QString());
        });
        // No packet is treated as a bad response code, with -1 standing in for the code, and so
        // takes the same path as a wrong status.
        if (!packet)
            throw UnexpectedResponseCodeException(-1);
        // The code is checked before the envelope, so a wrong status is reported as that, whatever
        // the body holds.
        packet->validateResponseCodeOK();
        packet->assertCallResultIsSuccessful();
    } catch (const UnexpectedResponseCodeException& e) {
        Log::error(QStringLiteral("call result error, invalid response code: %1").arg(e.responseCode()));
        failedCheck(ZWError::errorWithException(e));
        // Leaving here keeps the success report at the end from following a failure.
        return;
    } catch (...) {
        logCurrentException(QStringLiteral("call result error (default handler)"));
        failedCheck(ZWError::errorWithException(std::current_exception()));
        return;
    }
    invokeCallback(true);
}

void InvocationBasedPacketHandler::failedCheck(const std::shared_ptr<ZWError>& error)
{
    // errorOccurred() queues the false report itself, so each branch sends exactly one.
    if (reportsFailedCheck_)
        errorOccurred(error);
    else
        invokeCallback(false);
}

void InvocationBasedPacketHandler::errorOccurred(const std::shared_ptr<ZWError>& error)
{
    // Queued before the error action runs, so the report is not lost if that action throws.
    invokeCallback(false);
    if (!onError_) {
        // Without an error action, the log is the only place where the error itself shows.
        Log::error(QStringLiteral("got error error (default handler) "), error.get());
        return;
    }
    try {
        onError_(error);
    } catch (...) {
        logCurrentException(QStringLiteral("GOT ERROR in errorOccurred, name=%1").arg(name_));
    }
}
