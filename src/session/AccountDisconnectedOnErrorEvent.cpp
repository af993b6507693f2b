/*
 * Builds the event by moving the account list and the error into it; neither is checked, so a null
 * error stays null.
 */
#include "session/AccountDisconnectedOnErrorEvent.h"

#include "model/UserAccount.h"
#include "session/ZWError.h"

#include <utility>

AccountDisconnectedOnErrorEvent::AccountDisconnectedOnErrorEvent(QList<std::shared_ptr<UserAccount>> accounts,
                                                                 std::shared_ptr<ZWError> error)
    : accounts_(std::move(accounts)), error_(std::move(error))
{
}
