#pragma once

#include <cstdint>

// One named counter of an IntMap.
class IntObj {
public:
    std::int32_t value = 0;
};
