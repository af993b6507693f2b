/*
 * Answers every registration with a failure handed to the run loop; the token callback is dropped,
 * and an empty failure callback is skipped.
 */
#include "platform/desktop/PushRegistration.h"

#include "platform/core/RunLoop.h"

QString PushRegistration::unavailableError()
{
    return QStringLiteral("push notifications are not available on the desktop");
}

void PushRegistration::registerForRemoteNotifications(const Owner& owner, Success, Failure onFailure)
{
    RunLoop::performLater(owner, 0, [onFailure = std::move(onFailure)] {
        if (onFailure)
            onFailure(unavailableError());
    });
}
