// Arbitrary bytes as the body of a listen answer, through the session's own walk of a batch of
// callbacks. Whatever the batch holds, the walk ends without a failure escaping, makes no own
// account, and leaves only registered accounts signed on.
#include "SessionFuzzSupport.h"

#include "session/Server.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const SessionAccounts accounts = fuzzSetUpSession();
    const int ownAccounts = ownAccountCount();
    {
        Server server(nullptr);
        // Signed on, so that session ends and disconnections have someone to end.
        server.addLoggedInAccount(accounts.alice);
        server.addLoggedInAccount(accounts.dana);
        server.parseCallback(plainAnswer(fuzzBytes(data, size)));
        for (const auto& account : server.loggedInAccounts())
            fuzzCheck(account && user().existingUserAccountFromKey(account->key()) == account);
    }
    fuzzCheck(ownAccountCount() == ownAccounts);
    return 0;
}
