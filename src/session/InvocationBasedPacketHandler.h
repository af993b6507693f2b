#pragma once

#include "platform/core/Owner.h"
#include "session/PacketResponseHandler.h"

#include <QString>

#include <functional>
#include <memory>

// The response handler of the session's calls: an action for the answer and one for a failure
// (each captures whatever else it needs), a time-out, a name for the log, and an optional
// progress callback told true or false on a later run-loop turn when the call has ended.
//
// Without an answer action the default check runs: code 200 and a plain "success" envelope. A
// failed check tells the progress callback false; whether it then also goes to the failure
// action (and so, in most calls, to the user) is the call's choice: setReportsFailedCheck().
class InvocationBasedPacketHandler : public PacketResponseHandler {
public:
    using PacketAction = std::function<void(const std::shared_ptr<Packet>&)>;
    using ErrorAction = std::function<void(const std::shared_ptr<ZWError>&)>;
    using ProgressCallback = std::function<void(bool)>;

    static constexpr double kDefaultTimeout = 20.0;
    // The time-out of handlers made without one; process-wide, so that tests can shorten it.
    // A value not above 0 restores kDefaultTimeout.
    static void setDefaultTimeout(double seconds);
    static double defaultTimeout();

    // No actions, no name.
    InvocationBasedPacketHandler();
    // No actions: the default check and the default failure log.
    explicit InvocationBasedPacketHandler(QString name);
    InvocationBasedPacketHandler(PacketAction onPacket, ErrorAction onError, QString name,
                                 double timeoutSecs = defaultTimeout());
    ~InvocationBasedPacketHandler() override;
    InvocationBasedPacketHandler(const InvocationBasedPacketHandler&) = delete;
    InvocationBasedPacketHandler& operator=(const InvocationBasedPacketHandler&) = delete;

    // The callback runs on the main run loop, never within the answer's own handling; it is
    // dropped when the target has ended.
    void setProgressTarget(const Owner& target, ProgressCallback callback);
    // Whether a failed default check continues as errorOccurred() (the default) or is only logged.
    void setReportsFailedCheck(bool reports) { reportsFailedCheck_ = reports; }
    bool reportsFailedCheck() const { return reportsFailedCheck_; }

    const QString& name() const { return name_; }
    double timeoutSecs() const override { return timeoutInterval_; }
    void packetResponseReceived(const std::shared_ptr<Packet>& packet) override;
    void errorOccurred(const std::shared_ptr<ZWError>& error) override;
    // Queues the progress callback with the flag, when there is one.
    void invokeCallback(bool flag);

private:
    void checkDefault(const std::shared_ptr<Packet>& packet);
    void failedCheck(const std::shared_ptr<ZWError>& error);

    PacketAction onPacket_;
    ErrorAction onError_;
    double timeoutInterval_ = defaultTimeout();
    QString name_;
    Owner progressTarget_;
    ProgressCallback progressCallback_;
    bool reportsFailedCheck_ = true;
};
