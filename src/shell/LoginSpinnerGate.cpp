/*
 * Ties a delayed spinner to the report of a sign-on. Two flags, one for a started spinner and one
 * for a finished task, decide whether a report cancels the pending start or stops a running
 * spinner. The progress callback and the delayed start each share ownership of the gate, so it
 * lives on without its creator while either is held.
 */
#include "shell/LoginSpinnerGate.h"

#include "foundation/Log.h"
#include "foundation/Util.h"
#include "platform/core/RunLoop.h"
#include "shell/PelluneDelegate.h"

namespace {
const QString kStartKey = QStringLiteral("startSpinner");
} // namespace

std::shared_ptr<LoginSpinnerGate> LoginSpinnerGate::create()
{
    // The constructor is private, which std::make_shared could not reach.
    return std::shared_ptr<LoginSpinnerGate>(new LoginSpinnerGate());
}

LoginSpinnerGate::~LoginSpinnerGate()
{
    if (spinnerStarted_ && !taskDone_) {
        Log::error(QStringLiteral("sign-on ended without a report, connecting spinner stopped"));
        if (PelluneDelegate* delegate = pellune())
            delegate->stopGlobalSpinner();
    }
}

std::shared_ptr<LoginSpinnerGate> LoginSpinnerGate::signOn(Server& server, const Server::Accounts& accounts,
                                                           std::int32_t mode, const QString& statusMessage,
                                                           double delaySeconds)
{
    std::shared_ptr<LoginSpinnerGate> gate = create();
    bool sent = false;
    try {
        sent = server.loginAccounts(accounts, mode, statusMessage, Owner(), gate->progressCallback());
    } catch (...) {
        // The gate is marked done before the exception goes on, so a later start has no effect.
        gate->taskFinished();
        throw;
    }
    // Nothing went out: there will be no report to end a spinner.
    if (sent)
        gate->startSpinnerDelayed(delaySeconds);
    else
        gate->taskFinished();
    return gate;
}

Server::ProgressCallback LoginSpinnerGate::progressCallback()
{
    return [gate = shared_from_this()](bool) { gate->taskFinished(); };
}

void LoginSpinnerGate::startSpinnerDelayed(double seconds)
{
    RunLoop::performLater(lifetime_, kStartKey, seconds,
                          [gate = shared_from_this()] { gate->startSpinner(); });
}

void LoginSpinnerGate::startSpinner()
{
    // If the report comes before signOn has scheduled the start, the cancel finds nothing to
    // remove, and this check stops the late start.
    if (taskDone_) {
        Log::info(QStringLiteral("task already done, no need to start"));
        return;
    }
    if (PelluneDelegate* delegate = pellune())
        delegate->startGlobalSpinner(
            Util::localizedString(QStringLiteral("msg.connecting"), QStringLiteral("Connecting...")));
    spinnerStarted_ = true;
}

void LoginSpinnerGate::taskFinished()
{
    // Repeated reports are ignored, so the spinner is stopped at most once from here.
    if (taskDone_)
        return;
    taskDone_ = true;
    if (spinnerStarted_) {
        if (PelluneDelegate* delegate = pellune())
            delegate->stopGlobalSpinner();
    } else {
        RunLoop::cancel(lifetime_, kStartKey);
    }
}
