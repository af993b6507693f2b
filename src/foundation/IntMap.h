#pragma once

#include "foundation/IntObj.h"

#include <QString>

#include <map>

// Named integer counters; a name never used reads as a counter of 0.
class IntMap {
public:
    // The counter, created with 0 when missing. The reference stays valid for the map's life.
    IntObj& get(const QString& name);
    int tally(const QString& name);
    int set(const QString& name, int value);
    int increment(const QString& name);
    int increment(const QString& name, int amount);
    int decrement(const QString& name);
    int reset(const QString& name);

private:
    std::map<QString, IntObj> map_;
};
