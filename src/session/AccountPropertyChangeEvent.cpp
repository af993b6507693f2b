/*
 * Fills the event by moving its arguments in unchecked, so a null account or empty name is kept.
 */
#include "session/AccountPropertyChangeEvent.h"

#include <utility>

AccountPropertyChangeEvent::AccountPropertyChangeEvent(std::shared_ptr<UserAccount> account, QString name,
                                                       QString value)
    : account_(std::move(account)), name_(std::move(name)), value_(std::move(value))
{
}
