/*
 * Lets callers create, read, write and delete records by domain name, without knowing the mapper
 * behind each kind. A call looks its mapper up in the Persist registry, so mappers must be
 * registered first; an unknown name is logged and gives an empty or false result. The mapper runs
 * the SQL, while this layer moves the record's status, which decides what the next store writes.
 */
#include "store/DomainPort.h"

#include "foundation/Log.h"
#include "platform/core/Exception.h"
#include "store/Persist.h"

namespace {

std::shared_ptr<Persist> mapperFor(const QString& domain)
{
    std::shared_ptr<Persist> mapper = Persist::persist(domain);
    if (!mapper && Log::isErrorEnabled())
        Log::error(QStringLiteral("no mapper for domain '%1'").arg(domain));
    return mapper;
}

} // namespace

std::shared_ptr<Domain> DomainPort::create(const QString& domain)
{
    const std::shared_ptr<Persist> mapper = mapperFor(domain);
    if (!mapper)
        return nullptr;
    // The mapper hands out the id and leaves the status new, for which Persist::store() writes
    // nothing. The record's own create() call below is what makes a later store insert it.
    std::shared_ptr<Domain> record = mapper->create();
    if (record)
        record->create();
    return record;
}

DomainList DomainPort::select(const QString& domain, const QString& where, const QVariantList& args,
                              const QString& orderBy, int limit)
{
    const std::shared_ptr<Persist> mapper = mapperFor(domain);
    if (!mapper)
        return {};
    DomainList records = mapper->select(where, args, orderBy, limit);
    for (const auto& record : records)
        record->read();
    return records;
}

DomainList DomainPort::selectAll(const QString& domain)
{
    return select(domain, QString());
}

std::shared_ptr<Domain> DomainPort::selectOne(const QString& domain, const QString& where,
                                              const QVariantList& args)
{
    // A limit of 2 is enough to notice a second match: with five matching rows, two are read and
    // the exception is thrown.
    const DomainList records = select(domain, where, args, QString(), 2);
    if (records.size() > 1)
        throw PelluneException(QStringLiteral("TOO MANY ROWS"),
                               QStringLiteral("selectOne query returned multiple rows"));
    return records.isEmpty() ? nullptr : records.first();
}

std::shared_ptr<Domain> DomainPort::select(const QString& domain, int id)
{
    const std::shared_ptr<Persist> mapper = mapperFor(domain);
    if (!mapper)
        return nullptr;
    std::shared_ptr<Domain> record = mapper->selectByID(id);
    if (record)
        record->read();
    return record;
}

bool DomainPort::store(const std::shared_ptr<Domain>& record)
{
    if (!record)
        return false;
    const std::shared_ptr<Persist> mapper = mapperFor(record->domain());
    // Without a mapper nothing could ever store it; it is settled as the store finds it.
    if (mapper && !mapper->store(*record))
        return false;
    // A failed write has already returned above with the status unchanged, so a later store tries
    // it again.
    record->read();
    return mapper != nullptr;
}

bool DomainPort::remove(const std::shared_ptr<Domain>& record)
{
    if (!record)
        return false;
    const std::shared_ptr<Persist> mapper = mapperFor(record->domain());
    const bool removed = mapper && mapper->remove(*record);
    // Marked removed either way, so a failed delete is tried again by the next store.
    record->remove();
    return removed;
}
