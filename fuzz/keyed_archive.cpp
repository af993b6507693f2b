// Decoding arbitrary bytes as a keyed archive of model objects: archives on disk can be damaged.
// The accounts the seeds' objects name are registered, so that contacts, invitations and
// bookmarks decode as far as they do at start-up.
#include "FuzzSupport.h"

#include "model/HoxaAccount.h"
#include "model/ModelArchive.h"
#include "model/Service.h"
#include "model/User.h"
#include "model/UserAccount.h"
#include "platform/core/KeyedUnarchiver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzSetUp();
    static const bool registered = [] {
        registerModelArchiveClasses();
        user().addUserAccount(std::make_shared<UserAccount>(ServiceAIM, QStringLiteral("alice")));
        user().addUserAccount(
            std::make_shared<UserAccount>(ServiceJabber, QStringLiteral("carol@pellune.example")));
        user().addUserAccount(
            std::make_shared<UserAccount>(ServiceFacebook, QStringLiteral("frank@pellune.example")));
        user().hoxaAccountFromUsername(QStringLiteral("dana@pellune.example"), 5001, 6001);
        return true;
    }();
    (void)registered;
    KeyedUnarchiver unarchiver = KeyedUnarchiver::fromData(fuzzBytes(data, size));
    if (unarchiver.isValid())
        (void)unarchiver.decodeRoot();
    return 0;
}
