/*
 * Keeps named integer counters; the other methods reach a counter through get(), directly or by
 * way of one another, and each change returns the new value.
 */
#include "foundation/IntMap.h"

IntObj& IntMap::get(const QString& name)
{
    return map_[name];
}

int IntMap::tally(const QString& name)
{
    return get(name).value;
}

int IntMap::set(const QString& name, int value)
{
    return get(name).value = value;
}

int IntMap::increment(const QString& name)
{
    return increment(name, 1);
}

int IntMap::increment(const QString& name, int amount)
{
    return get(name).value += amount;
}

int IntMap::decrement(const QString& name)
{
    return increment(name, -1);
}

int IntMap::reset(const QString& name)
{
    return set(name, 0);
}
