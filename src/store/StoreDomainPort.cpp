/*
 * Carries the model's record operations to the store. Each record names its domain, the domain
 * picks the registered mapper, and reads and deletes go straight to that mapper while writes pass
 * through RecordBatch, which groups them into transactions. install() has to run first, since
 * without registered mappers lookups answer null or empty and writes answer false.
 */
#include "store/StoreDomainPort.h"

#include "foundation/Log.h"
#include "store/ChatPersist.h"
#include "store/ChatRoomEventPersist.h"
#include "store/GroupChatPersist.h"
#include "store/MessagePersist.h"
#include "store/Persist.h"
#include "store/RecordBatch.h"
#include "store/StoreChatPort.h"
#include "store/ThreadPersist.h"

namespace {

// The one place where a missing mapper is logged, so callers only need to handle the null.
std::shared_ptr<Persist> mapperFor(const QString& domain)
{
    std::shared_ptr<Persist> mapper = Persist::persist(domain);
    if (!mapper)
        Log::error([&] { return QStringLiteral("no mapper for domain '%1'").arg(domain); });
    return mapper;
}

// Shared path of store() and storeInTurn(), which differ only in the RecordBatch function passed
// in. A null record answers false before its domain is asked for.
bool writeWith(const std::shared_ptr<Domain>& record, bool (*write)(const std::shared_ptr<Domain>&, Persist&))
{
    if (!record)
        return false;
    const std::shared_ptr<Persist> mapper = mapperFor(record->domain());
    // Without a mapper nothing could ever store it; it is settled as the store finds it.
    if (!mapper) {
        record->read();
        return false;
    }
    return write(record, *mapper);
}

} // namespace

void StoreDomainPort::registerMappers()
{
    Persist::registerPersist(std::make_shared<ChatPersist>());
    Persist::registerPersist(std::make_shared<GroupChatPersist>());
    Persist::registerPersist(std::make_shared<ThreadPersist>());
    Persist::registerPersist(std::make_shared<MessagePersist>());
    Persist::registerPersist(std::make_shared<ChatRoomEventPersist>());
}

void StoreDomainPort::install()
{
    // Mappers come before the ports, so whoever reaches the store through a port already finds
    // them.
    registerMappers();
    DomainPort::setStore(std::make_shared<StoreDomainPort>());
    ChatStorePort::install(std::make_shared<StoreChatPort>());
}

std::shared_ptr<Domain> StoreDomainPort::create(const QString& domain)
{
    const std::shared_ptr<Persist> mapper = mapperFor(domain);
    if (!mapper)
        return nullptr;
    std::shared_ptr<Domain> record = mapper->create();
    if (record)
        record->create();
    return record;
}

DomainList StoreDomainPort::select(const QString& domain, const QString& where, const QVariantList& args,
                                   const QString& orderBy, int limit)
{
    const std::shared_ptr<Persist> mapper = mapperFor(domain);
    if (!mapper)
        return {};
    // Each record is passed through read() before it is handed out, as selectByID() does for its
    // single one, so callers get loaded records in the same state from both.
    DomainList records = mapper->select(where, args, orderBy, limit);
    for (const auto& record : records)
        record->read();
    return records;
}

std::shared_ptr<Domain> StoreDomainPort::selectByID(const QString& domain, int id)
{
    const std::shared_ptr<Persist> mapper = mapperFor(domain);
    if (!mapper)
        return nullptr;
    std::shared_ptr<Domain> record = mapper->selectByID(id);
    if (record)
        record->read();
    return record;
}

// Commits at once, so true means the record is on disk. It also ends the transaction that the
// turn's other writes share.
bool StoreDomainPort::store(const std::shared_ptr<Domain>& record)
{
    return writeWith(record, &RecordBatch::writeNow);
}

// True here does not yet mean on disk: the write sits in the turn's transaction until that is
// committed. isOnDisk() tells when it is.
bool StoreDomainPort::storeInTurn(const std::shared_ptr<Domain>& record)
{
    return writeWith(record, &RecordBatch::write);
}

// No mapper is looked up and nothing is answered here, as the write happens only when the turn's
// transaction is committed.
void StoreDomainPort::storeLater(const std::shared_ptr<Domain>& record)
{
    if (record)
        RecordBatch::writeLater(record);
}

bool StoreDomainPort::flush()
{
    return RecordBatch::flush();
}

bool StoreDomainPort::isOnDisk(const Domain& record)
{
    // An edited record has its row; a created one, or one the open transaction holds, may not.
    return record.status() != Domain::StatusCreated && RecordBatch::isOnDisk(&record);
}

int StoreDomainPort::unsavedCount()
{
    return RecordBatch::unsavedCount();
}

bool StoreDomainPort::remove(const std::shared_ptr<Domain>& record)
{
    if (!record)
        return false;
    const std::shared_ptr<Persist> mapper = mapperFor(record->domain());
    // A missing mapper counts as a failed delete. The mapper runs before the record is marked, so
    // it still sees the record in its former state.
    const bool removed = mapper && mapper->remove(*record);
    // Marked removed either way, so a failed delete is tried again by the next store.
    record->remove();
    return removed;
}

// Answers 0 when the domain has no mapper, so a caller should not take 0 for an id it may use.
int StoreDomainPort::nextID(const QString& domain)
{
    const std::shared_ptr<Persist> mapper = mapperFor(domain);
    return mapper ? mapper->getID() : 0;
}
