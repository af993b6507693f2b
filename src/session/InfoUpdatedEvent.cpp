/*
 * Moves the given name and value into the event unchecked.
 */
#include "session/InfoUpdatedEvent.h"

#include <utility>

InfoUpdatedEvent::InfoUpdatedEvent(QString name, QString value)
    : name_(std::move(name)), value_(std::move(value))
{
}
