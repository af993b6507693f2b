#pragma once

#include "platform/core/Lifetime.h"
#include "session/Server.h"

#include <QString>

#include <cstdint>
#include <memory>

// Shows the "Connecting..." overlay for a sign-on started from a screen only when it takes longer
// than a given delay, and takes it down when the sign-on reports back. A gate that goes away
// while its spinner turns (the sign-on's report was dropped with its call) takes the spinner down
// with it, so the overlay never outlives the sign-on.
class LoginSpinnerGate : public std::enable_shared_from_this<LoginSpinnerGate> {
public:
    static std::shared_ptr<LoginSpinnerGate> create();
    ~LoginSpinnerGate();
    LoginSpinnerGate(const LoginSpinnerGate&) = delete;
    LoginSpinnerGate& operator=(const LoginSpinnerGate&) = delete;

    // Signs the accounts on with a gate as the progress target and starts its spinner after the
    // delay, but only when a sign-on was really sent; otherwise the gate is done at once. What
    // the sign-on raises is raised on, after the gate was told.
    static std::shared_ptr<LoginSpinnerGate> signOn(Server& server, const Server::Accounts& accounts,
                                                    std::int32_t mode, const QString& statusMessage,
                                                    double delaySeconds = 1.0);

    // The progress callback of a sign-on; it keeps the gate until the report comes.
    Server::ProgressCallback progressCallback();
    void startSpinnerDelayed(double seconds);
    void startSpinner();
    void taskFinished();
    bool isTaskDone() const { return taskDone_; }
    bool isSpinnerStarted() const { return spinnerStarted_; }

private:
    LoginSpinnerGate() = default;

    bool spinnerStarted_ = false;
    bool taskDone_ = false;
    Lifetime lifetime_;
};
