/*
 * Stores the four parts of a notice, each moved from its by-value parameter.
 */
#include "platform/core/Notification.h"

#include <utility>

Notification::Notification(QString name, NotificationObject object, UserInfo userInfo, std::any payload)
    : name_(std::move(name)), object_(std::move(object)), userInfo_(std::move(userInfo)),
      payload_(std::move(payload))
{
}
