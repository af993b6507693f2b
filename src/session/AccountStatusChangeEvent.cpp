/*
 * Builds the event through its own setters, so construction and later changes take the same path.
 */
#include "session/AccountStatusChangeEvent.h"

#include <utility>

AccountStatusChangeEvent::AccountStatusChangeEvent(std::shared_ptr<UserAccount> account, std::int32_t mode,
                                                   QString message)
{
    setAccount(std::move(account));
    setMode(mode);
    setMessage(message);
}
