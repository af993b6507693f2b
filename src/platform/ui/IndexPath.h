#pragma once

#include <QDebug>
#include <QHashFunctions>

#include <compare>

// A row of a table: its section and its row in that section. Paths order by section, then row.
struct IndexPath {
    int section = 0;
    int row = 0;

    static IndexPath forRow(int row, int section) { return IndexPath{section, row}; }

    friend bool operator==(const IndexPath&, const IndexPath&) = default;
    friend std::strong_ordering operator<=>(const IndexPath& a, const IndexPath& b)
    {
        if (auto c = a.section <=> b.section; c != 0)
            return c;
        return a.row <=> b.row;
    }
    friend size_t qHash(const IndexPath& p, size_t seed = 0) { return qHashMulti(seed, p.section, p.row); }
};

inline QDebug operator<<(QDebug d, const IndexPath& p)
{
    QDebugStateSaver saver(d);
    d.nospace() << "[" << p.section << ", " << p.row << "]";
    return d;
}
