/*
 * Passes record calls on to the one installed store. Without a store, lookups give null or an
 * empty list, nextID() gives 0 and writes give false, with an error logged; flush(),
 * unsavedCount() and isOnDisk() answer without logging.
 */
#include "model/DomainPort.h"

#include "foundation/Log.h"
#include "platform/core/Exception.h"
#include "platform/core/Tunable.h"

namespace {

std::shared_ptr<DomainStore>& storeSlot()
{
    // The slot is allocated once and never freed, so it can still be used while static objects are
    // destroyed at exit.
    static auto* slot = new std::shared_ptr<DomainStore>();
    [[maybe_unused]] static const bool tracked = TunableRegistry::track(*slot);
    return *slot;
}

DomainStore* installed()
{
    DomainStore* store = storeSlot().get();
    if (store == nullptr)
        Log::error(QStringLiteral("no record store installed"));
    return store;
}

} // namespace

void DomainPort::setStore(std::shared_ptr<DomainStore> store)
{
    storeSlot() = std::move(store);
}

DomainStore* DomainPort::currentStore()
{
    return storeSlot().get();
}

std::shared_ptr<Domain> DomainPort::create(const QString& domain)
{
    DomainStore* store = installed();
    return store != nullptr ? store->create(domain) : nullptr;
}

int DomainPort::nextID(const QString& domain)
{
    DomainStore* store = installed();
    return store != nullptr ? store->nextID(domain) : 0;
}

DomainList DomainPort::select(const QString& domain, const QString& where, const QVariantList& args,
                              const QString& orderBy, int limit)
{
    DomainStore* store = installed();
    return store != nullptr ? store->select(domain, where, args, orderBy, limit) : DomainList();
}

DomainList DomainPort::selectAll(const QString& domain)
{
    return select(domain, QString());
}

std::shared_ptr<Domain> DomainPort::selectOne(const QString& domain, const QString& where, const QVariantList& args)
{
    // Two rows are enough to tell a single match from several: none gives null, one is returned
    // and two throw, without asking for the rest.
    const DomainList records = select(domain, where, args, QString(), 2);
    if (records.size() > 1)
        throw PelluneException(QStringLiteral("TOO MANY ROWS"),
                               QStringLiteral("selectOne query returned multiple rows"));
    return records.isEmpty() ? nullptr : records.first();
}

std::shared_ptr<Domain> DomainPort::select(const QString& domain, int id)
{
    DomainStore* store = installed();
    return store != nullptr ? store->selectByID(domain, id) : nullptr;
}

bool DomainPort::store(const std::shared_ptr<Domain>& record)
{
    DomainStore* store = installed();
    // The store is checked before the record, so a missing store is logged even when the record is
    // null.
    return store != nullptr && record && store->store(record);
}

bool DomainPort::storeInTurn(const std::shared_ptr<Domain>& record)
{
    DomainStore* store = installed();
    return store != nullptr && record && store->storeInTurn(record);
}

void DomainPort::storeLater(const std::shared_ptr<Domain>& record)
{
    if (DomainStore* store = installed(); store != nullptr && record)
        store->storeLater(record);
}

bool DomainPort::flush()
{
    DomainStore* store = currentStore();
    // Without a store there is nothing to write out, which counts as success.
    return store == nullptr || store->flush();
}

int DomainPort::unsavedCount()
{
    DomainStore* store = currentStore();
    return store != nullptr ? store->unsavedCount() : 0;
}

bool DomainPort::isOnDisk(const Domain& record)
{
    DomainStore* store = currentStore();
    // Without a store the record's own status decides: StatusCreated gives false, StatusRead gives
    // true.
    return store != nullptr ? store->isOnDisk(record) : record.status() != Domain::StatusCreated;
}

bool DomainPort::remove(const std::shared_ptr<Domain>& record)
{
    DomainStore* store = installed();
    return store != nullptr && record && store->remove(record);
}
