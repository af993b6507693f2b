#pragma once

#include "platform/core/Owner.h"

#include <QByteArray>
#include <QString>

#include <functional>

// Registration for pushed notifications. A desktop has no push service, so registration always
// fails: the failure runs on a later turn of the run loop, as a platform answer would, and a
// device token never arrives.
class PushRegistration {
public:
    using Success = std::function<void(const QByteArray& deviceToken)>;
    using Failure = std::function<void(const QString& error)>;

    static QString unavailableError();

    // The callbacks die with their owner.
    static void registerForRemoteNotifications(const Owner& owner, Success onToken, Failure onFailure);
};
