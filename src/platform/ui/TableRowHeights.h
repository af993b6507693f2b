#pragma once

#include <vector>

// The heights of one section's rows in a Fenwick tree: the top of a row, the row at a height
// and a change of one height cost a logarithm of the row count, and replacing the rows from one
// place on costs the rows replaced, so appending a row to a long list costs what it costs in a
// short one. Sums are always added up in the same order, so a row's top and the search for the
// row at that top agree to the last bit.
class TableRowHeights {
public:
    TableRowHeights() = default;
    // Heights below 0 count as 0.
    explicit TableRowHeights(std::vector<double> heights);

    int count() const { return int(heights_.size()); }
    // 0 outside the rows.
    double height(int row) const;
    // The heights of the rows before `row` (clamped to 0..count).
    double top(int row) const;
    double total() const { return top(count()); }
    // The last row whose top is at or above y, skipping rows of no height: the row that covers
    // y when 0 <= y < total(); 0 for an empty list.
    int rowAt(double y) const;

    void set(int row, double height);
    // The rows from `from` (clamped to 0..count) on become `tail`.
    void replaceFrom(int from, std::vector<double> tail);

private:
    // Node n (1-based) holds the rows n - lowbit(n) + 1 .. n: its own row plus its children.
    double node(int n) const;
    int highestStep() const;

    std::vector<double> heights_;
    std::vector<double> tree_; // tree_[n - 1] is node n
};
