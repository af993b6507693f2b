/*
 * Ties each archived class name to the function that rebuilds such an object, so the unarchiver
 * can turn a stored name back into a model object.
 */
#include "model/ModelArchive.h"

#include "model/BuddyAccount.h"
#include "model/ChatRoomInvite.h"
#include "model/GroupChatKey.h"
#include "model/HoxaAccount.h"
#include "model/Icon.h"
#include "model/IconHistory.h"
#include "model/Resource.h"
#include "model/UserAccount.h"
#include "platform/core/KeyedUnarchiver.h"

namespace {
// T must offer kClassName and a static initWithCoder(); the name has to equal the one the class
// writes when archived.
template <class T> void registerClass()
{
    KeyedUnarchiver::registerClass(
        QString::fromLatin1(T::kClassName),
        [](KeyedUnarchiver& coder) -> ArchivablePtr { return T::initWithCoder(coder); });
}
} // namespace

void registerModelArchiveClasses()
{
    registerClass<UserAccount>();
    registerClass<HoxaAccount>();
    registerClass<BuddyAccount>();
    registerClass<Resource>();
    registerClass<Icon>();
    registerClass<IconHistory>();
    registerClass<GroupChatKey>();
    registerClass<ChatRoomInvite>();
}
