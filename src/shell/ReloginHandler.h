#pragma once

#include "platform/core/Lifetime.h"

#include <QList>

#include <memory>

class UserAccount;

// Moves the session to the relay server address the user just set: asks first, signs the online
// accounts off, waits until they are offline, then stops the session and signs them on again at
// the new address. The settings screen makes one after the address changed and asks it to prompt
// on the next run-loop turn; the handler keeps itself alive while it waits.
class ReloginHandler : public std::enable_shared_from_this<ReloginHandler> {
public:
    using Accounts = QList<std::shared_ptr<UserAccount>>;

    // How long a sign-off that had nothing to wait for waits anyway before signing on (5 s);
    // process-wide, so that tests can shorten it. A value not above 0 restores the default.
    static constexpr double kLoginDelay = 5.0;
    static void setLoginDelay(double seconds);

    static std::shared_ptr<ReloginHandler> create();
    ReloginHandler(const ReloginHandler&) = delete;
    ReloginHandler& operator=(const ReloginHandler&) = delete;

    // "Server change will not take effect until after reconnect..." with No and Yes.
    void promptForRelogin();
    void startRelogin();
    void onAccountDisconnect();
    void doLogin(const Accounts& accounts);

    // The accounts waiting to sign on again; empty while none wait.
    const Accounts& reloginAccounts() const { return reloginAccounts_; }

private:
    ReloginHandler() = default;
    void loginLater(const Accounts& accounts, double seconds);

    Accounts reloginAccounts_;
    std::shared_ptr<ReloginHandler> self_;
    Lifetime lifetime_;
};
