/*
 * Holds the parts of a roster event and maps the event's text to its type code; the constructor
 * stores the code it is given as it is.
 */
#include "session/ContactEvent.h"

#include "platform/core/Exception.h"

#include <utility>

ContactEvent::ContactEvent(std::int32_t type, std::shared_ptr<UserAccount> account, QString contactUsername,
                           QString message)
    : account_(std::move(account)), type_(type), contactUsername_(std::move(contactUsername)),
      message_(std::move(message))
{
}

std::int32_t ContactEvent::eventTypeFromString(const QString& text)
{
    // The match is exact, case included, so "Removed" ends in the exception.
    if (text == QLatin1String("removed"))
        return kRemoved;
    if (text == QLatin1String("addreq"))
        return kAddRequest;
    if (text == QLatin1String("removereq"))
        return kRemoveRequest;
    // Null is spelled out so that the message tells it from empty text.
    throw PelluneException(QStringLiteral("NSInvalidArgumentException"),
                           QStringLiteral("invalid contact event type: %1")
                               .arg(text.isNull() ? QStringLiteral("(null)") : text));
}
