#include "platform/ui/TableRowHeights.h"

#include <algorithm>

namespace {

int lowbit(int n)
{
    return n & -n;
}

double clean(double height)
{
    return height > 0 ? height : 0.0; // NaN too
}

} // namespace

TableRowHeights::TableRowHeights(std::vector<double> heights)
{
    replaceFrom(0, std::move(heights));
}

double TableRowHeights::height(int row) const
{
    return row >= 0 && row < count() ? heights_[size_t(row)] : 0.0;
}

double TableRowHeights::node(int n) const
{
    // Built from the children rather than by adding differences, so a changed height leaves no
    // rounding behind.
    double sum = heights_[size_t(n - 1)];
    for (int child = 1; child < lowbit(n); child <<= 1)
        sum += tree_[size_t(n - child - 1)];
    return sum;
}

int TableRowHeights::highestStep() const
{
    int step = 1;
    while (step <= count() / 2)
        step <<= 1;
    return step;
}

double TableRowHeights::top(int row) const
{
    row = std::clamp(row, 0, count());
    // Largest node first, as rowAt() adds them.
    double sum = 0;
    int at = 0;
    for (int step = highestStep(); step > 0; step >>= 1) {
        if ((row & step) != 0) {
            at += step;
            sum += tree_[size_t(at - 1)];
        }
    }
    return sum;
}

int TableRowHeights::rowAt(double y) const
{
    if (count() == 0)
        return 0;
    int at = 0;
    double sum = 0;
    for (int step = highestStep(); step > 0; step >>= 1) {
        const int next = at + step;
        if (next <= count() && sum + tree_[size_t(next - 1)] <= y) {
            at = next;
            sum += tree_[size_t(next - 1)];
        }
    }
    return std::min(at, count() - 1);
}

void TableRowHeights::set(int row, double height)
{
    if (row < 0 || row >= count())
        return;
    heights_[size_t(row)] = clean(height);
    for (int n = row + 1; n <= count(); n += lowbit(n))
        tree_[size_t(n - 1)] = node(n);
}

void TableRowHeights::replaceFrom(int from, std::vector<double> tail)
{
    from = std::clamp(from, 0, count());
    heights_.resize(size_t(from));
    heights_.reserve(size_t(from) + tail.size());
    for (double h : tail)
        heights_.push_back(clean(h));
    // Nodes up to `from` hold earlier rows only; the later ones are built again, children first.
    tree_.resize(heights_.size());
    for (int n = from + 1; n <= count(); ++n)
        tree_[size_t(n - 1)] = node(n);
}
