#pragma once

#include <QString>

#include <memory>

class KeyedArchiver;

// An object that can be stored in a keyed archive. It writes its fields under keys; reading goes
// through the factory registered for its class name (KeyedUnarchiver::registerClass), which
// builds the object from a KeyedUnarchiver. The class name is stored with every object, so a
// list can hold objects of several classes.
class Archivable {
public:
    virtual ~Archivable();

    virtual QString archiveClassName() const = 0;
    virtual void encodeWithCoder(KeyedArchiver& coder) const = 0;
};

using ArchivablePtr = std::shared_ptr<Archivable>;
