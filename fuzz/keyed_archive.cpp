// Decoding arbitrary bytes as a keyed archive of model objects: archives on disk can be damaged.
#include "FuzzSupport.h"

#include "model/ModelArchive.h"
#include "platform/core/KeyedUnarchiver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzSetUp();
    static const bool registered = [] {
        registerModelArchiveClasses();
        return true;
    }();
    (void)registered;
    KeyedUnarchiver unarchiver = KeyedUnarchiver::fromData(fuzzBytes(data, size));
    if (unarchiver.isValid())
        (void)unarchiver.decodeRoot();
    return 0;
}
