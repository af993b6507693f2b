#pragma once

#include <vector>

// Visits the entries of a map that were in it when the visit began and are still in it when their
// turn comes: the visitor may add and remove entries (callbacks ending tasks, observers leaving).
template <typename Map, typename Visitor> void visitStable(Map& map, Visitor visit)
{
    std::vector<typename Map::key_type> keys;
    keys.reserve(map.size());
    for (const auto& entry : map)
        keys.push_back(entry.first);
    for (const auto& key : keys) {
        const auto it = map.find(key);
        if (it != map.end())
            visit(it->first, it->second);
    }
}
