#pragma once

#include <QString>

// Small helpers the whole program leans on.
class Util {
public:
    // The documents folder (cached for the life of the process).
    static QString docPath();
};
