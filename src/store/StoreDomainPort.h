#pragma once

#include "model/DomainPort.h"

// The record store behind DomainPort: each kind's mapper from the Persist registry.
class StoreDomainPort : public DomainStore {
public:
    // Registers the chat, room, thread, message and room-event mappers and installs the store as
    // the model's DomainPort and ChatStorePort (once at start-up; tests call it too).
    static void install();
    // Registers those mappers (replacing any registered under their names).
    static void registerMappers();

    std::shared_ptr<Domain> create(const QString& domain) override;
    DomainList select(const QString& domain, const QString& where, const QVariantList& args,
                      const QString& orderBy, int limit) override;
    std::shared_ptr<Domain> selectByID(const QString& domain, int id) override;
    bool store(const std::shared_ptr<Domain>& record) override;
    bool storeInTurn(const std::shared_ptr<Domain>& record) override;
    void storeLater(const std::shared_ptr<Domain>& record) override;
    bool flush() override;
    int unsavedCount() override;
    bool isOnDisk(const Domain& record) override;
    bool remove(const std::shared_ptr<Domain>& record) override;
    int nextID(const QString& domain) override;
};
