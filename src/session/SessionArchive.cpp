/*
 * Ties the ConnectionState class name to its decoder, so the keyed unarchiver can rebuild a saved
 * state.
 */
#include "session/SessionArchive.h"

#include "platform/core/KeyedUnarchiver.h"
#include "session/ConnectionState.h"

void registerSessionArchiveClasses()
{
    KeyedUnarchiver::registerClass(
        QString::fromLatin1(ConnectionState::kClassName),
        [](KeyedUnarchiver& coder) -> ArchivablePtr { return ConnectionState::initWithCoder(coder); });
}
