/*
 * Reduces an owner to a key and a weak watch, so it can be asked whether it still lives without
 * being kept alive.
 */
#include "platform/core/Owner.h"

#include "platform/core/Lifetime.h"

#include <QObject>

Owner::Owner(const Lifetime& lifetime)
    : kind_(Kind::Lifetime), id_(lifetime.id()), lifetime_(lifetime.watch())
{
}

// A null object becomes nobody, which always counts as alive.
Owner::Owner(const QObject* object)
    : kind_(object != nullptr ? Kind::Object : Kind::None), id_(object), object_(const_cast<QObject*>(object))
{
}

bool Owner::isAlive() const
{
    switch (kind_) {
    case Kind::None:
        return true;
    case Kind::Lifetime:
        return !lifetime_.expired();
    case Kind::Object:
        return !object_.isNull();
    }
    return false;
}

void Owner::watchEnd() const
{
    if (kind_ == Kind::Object)
        Lifetime::watchObject(object_.data());
}
