// The upkeep of the session: reconnecting, the heartbeat check, relogin, re-attach, detach,
// sign-off and stop.
#include "session/Server.h"

#include "session/ConnectionState.h"

namespace {

Server::UpkeepTimings timings;

double orDefault(double value, double fallback)
{
    return value > 0 ? value : fallback;
}

} // namespace

void Server::setUpkeepTimings(const UpkeepTimings& given)
{
    const UpkeepTimings defaults;
    timings.reconnectDelay = orDefault(given.reconnectDelay, defaults.reconnectDelay);
    timings.failedOpeningDelay = orDefault(given.failedOpeningDelay, defaults.failedOpeningDelay);
    timings.heartbeatAge = orDefault(given.heartbeatAge, defaults.heartbeatAge);
    timings.reloginDelay = orDefault(given.reloginDelay, defaults.reloginDelay);
    timings.reloginSpread = orDefault(given.reloginSpread, defaults.reloginSpread);
}

const Server::UpkeepTimings& Server::upkeepTimings()
{
    return timings;
}

void Server::setInErrorState() {}

void Server::checkConnection() {}

bool Server::reattachSession(const Accounts& accounts, const ConnectionState& state)
{
    (void)accounts;
    (void)state;
    return false;
}

void Server::deattachNetwork() {}

void Server::logoutAllAccounts() {}

void Server::logoutSingleAccount(const std::shared_ptr<UserAccount>& account)
{
    (void)account;
}

void Server::relayAddressChanged() {}
