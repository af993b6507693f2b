#pragma once

#include "model/Domain.h"

#include <QString>
#include <QVariantList>

#include <memory>

// What the model needs of the record store; the store layer implements it and installs it at
// start-up (StoreDomainPort::install).
class DomainStore {
public:
    virtual ~DomainStore() = default;
    virtual std::shared_ptr<Domain> create(const QString& domain) = 0;
    virtual DomainList select(const QString& domain, const QString& where, const QVariantList& args,
                              const QString& orderBy, int limit) = 0;
    virtual std::shared_ptr<Domain> selectByID(const QString& domain, int id) = 0;
    virtual bool store(const std::shared_ptr<Domain>& record) = 0;
    virtual bool storeInTurn(const std::shared_ptr<Domain>& record) { return store(record); }
    virtual void storeLater(const std::shared_ptr<Domain>& record) { store(record); }
    // Whether every record is on disk after trying once more.
    virtual bool flush() { return true; }
    virtual int unsavedCount() { return 0; }
    virtual bool isOnDisk(const Domain& record) { return record.status() != Domain::StatusCreated; }
    virtual bool remove(const std::shared_ptr<Domain>& record) = 0;
    // The next id of the kind's sequence, for records that make themselves (messages, file
    // transfers, room events); 0 when the kind has none.
    virtual int nextID(const QString& domain)
    {
        (void)domain;
        return 0;
    }
};

// The model's entry to the store, by domain name. Filters are SQL conditions with `?`
// placeholders bound to `args`. An unknown domain has no mapper, and with no store installed
// there is none at all: create answers null, selections answer nothing, and store writes nothing.
class DomainPort {
public:
    static void setStore(std::shared_ptr<DomainStore> store);
    static DomainStore* currentStore();

    // A new record of the kind with the next id of its sequence, marked created.
    static std::shared_ptr<Domain> create(const QString& domain);
    // The next id of the kind's sequence; 0 (no id) without a store or mapper.
    static int nextID(const QString& domain);

    // The matching records, marked read.
    static DomainList select(const QString& domain, const QString& where, const QVariantList& args = {},
                             const QString& orderBy = {}, int limit = 0);
    static DomainList selectAll(const QString& domain);
    // Null for no row, the record for one; more rows raise "TOO MANY ROWS".
    static std::shared_ptr<Domain> selectOne(const QString& domain, const QString& where,
                                             const QVariantList& args = {});
    static std::shared_ptr<Domain> select(const QString& domain, int id);

    // Writes the record by its status, then marks it read. A record whose statement failed keeps
    // its status, so its next store tries again; answers whether the write succeeded.
    static bool store(const std::shared_ptr<Domain>& record);
    // Writes the record now inside the run-loop turn's one transaction, committed on the next
    // turn (incoming messages: one sync of the disk per turn, not per message). A write the disk
    // refuses keeps the record dirty in memory and is tried again later.
    static bool storeInTurn(const std::shared_ptr<Domain>& record);
    // Writes the record on the next turn, with the turn's other writes in one transaction; one
    // write carries every change the record had by then.
    static void storeLater(const std::shared_ptr<Domain>& record);
    // Commits the turn's writes and tries the records kept in memory once more; answers whether
    // everything is on disk.
    static bool flush();
    // Records kept in memory because the disk refused them.
    static int unsavedCount();
    // Whether the record's last write is committed (a record that could not come back from the
    // store otherwise stays in memory).
    static bool isOnDisk(const Domain& record);
    // Deletes the record's row now and marks it removed.
    static bool remove(const std::shared_ptr<Domain>& record);
};
