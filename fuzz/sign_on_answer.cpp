// Arbitrary bytes as the body of the sign-on answer for two accounts, through the session's own
// reading of it, first as a new sign-on and then as a retry. Only the call's accounts end up
// signed on, no own account is made, and no socket is opened to an unreachable host.
#include "SessionFuzzSupport.h"

#include "session/Server.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const SessionAccounts accounts = fuzzSetUpSession();
    const int ownAccounts = ownAccountCount();
    const Server::Accounts call{accounts.alice, accounts.carol};
    for (const bool isRetry : {false, true}) {
        Server server(nullptr);
        server.handleLoginPacket(plainAnswer(fuzzBytes(data, size)), call, isRetry);
        for (const auto& account : server.loggedInAccounts())
            fuzzCheck(call.contains(account));
        fuzzCheck(!server.socketConnection());
    }
    fuzzCheck(ownAccountCount() == ownAccounts);
    return 0;
}
