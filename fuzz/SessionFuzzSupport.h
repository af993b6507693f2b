#pragma once

#include "FuzzSupport.h"

#include "model/HoxaAccount.h"
#include "model/Resource.h"
#include "model/Service.h"
#include "model/User.h"
#include "model/UserAccount.h"
#include "platform/net/Reachability.h"
#include "platform/net/ReachabilityProvider.h"
#include "session/Packet.h"

#include <memory>

// No host can be reached, so nothing an answer names is ever connected to: a socket address or a
// sign-on the answer sets off ends in the session's own out-of-coverage failure.
class NowhereReachable : public ReachabilityProvider {
public:
    std::optional<quint32> flagsForHost(const QString&) override { return 0u; }
};

struct SessionAccounts {
    std::shared_ptr<UserAccount> alice; // aim, online
    std::shared_ptr<UserAccount> carol; // jabber, offline
    std::shared_ptr<HoxaAccount> dana;  // the thread service
};

// A fresh registry for each input, so that no input sees what an earlier one filed.
inline SessionAccounts fuzzSetUpSession()
{
    fuzzSetUpApplication();
    static const bool done = [] {
        Reachability::setProvider(std::make_shared<NowhereReachable>());
        return true;
    }();
    (void)done;
    User::resetForTesting();
    SessionAccounts accounts;
    accounts.alice = std::make_shared<UserAccount>(ServiceAIM, QStringLiteral("alice"));
    accounts.alice->updateStatus(ModeAvailable, QString());
    user().addUserAccount(accounts.alice);
    accounts.carol = std::make_shared<UserAccount>(ServiceJabber, QStringLiteral("carol@pellune.example"));
    user().addUserAccount(accounts.carol);
    accounts.dana = user().hoxaAccountFromUsername(QStringLiteral("dana@pellune.example"), 5001, 6001);
    return accounts;
}

inline int ownAccountCount()
{
    return user().imAccountCount() + user().hoxaAccountCount();
}

// The bytes as the plain body of a successful socket answer.
inline std::shared_ptr<Packet> plainAnswer(const QByteArray& body)
{
    return std::make_shared<Packet>(0,
                                    PacketHeaders{{QStringLiteral("code"), QStringLiteral("200")},
                                                  {QStringLiteral("pl"), QStringLiteral("t")}},
                                    body);
}
