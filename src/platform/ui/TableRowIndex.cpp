/*
 * Turns the heights of headers, rows and footers into vertical positions, and finds the rows and
 * sections at a position. Row heights live in each section's tree, while tops_ holds running sums
 * over the sections: a lookup finds the section by binary search and then asks its tree. The
 * methods that change a section or the list end in updateTops() from the first section touched, as
 * later sums build on earlier ones. Negative header and footer heights become 0, which keeps tops_
 * ascending for the search.
 */
#include "platform/ui/TableRowIndex.h"

#include <algorithm>

void TableRowIndex::clear()
{
    sections_.clear();
    updateTops();
}

void TableRowIndex::setTableHeaderHeight(double h)
{
    tableHeader_ = std::max(0.0, h);
    updateTops();
}

void TableRowIndex::setTableFooterHeight(double h)
{
    // tops_ stays as it is: nothing lies below this footer, and only contentHeight() adds it.
    tableFooter_ = std::max(0.0, h);
}

int TableRowIndex::rowCount(int s) const
{
    return s >= 0 && s < sectionCount() ? sections_[size_t(s)].rows.count() : 0;
}

TableRowIndex::Section TableRowIndex::makeSection(double header, std::vector<double> heights, double footer)
{
    Section s;
    s.header = std::max(0.0, header);
    s.footer = std::max(0.0, footer);
    s.rows = TableRowHeights(std::move(heights));
    return s;
}

void TableRowIndex::setSections(std::vector<Section> sections)
{
    sections_ = std::move(sections);
    updateTops();
}

void TableRowIndex::insertSection(int at, Section section)
{
    at = std::clamp(at, 0, sectionCount());
    sections_.insert(sections_.begin() + at, std::move(section));
    updateTops(at);
}

void TableRowIndex::removeSection(int at)
{
    if (at < 0 || at >= sectionCount())
        return;
    sections_.erase(sections_.begin() + at);
    updateTops(at);
}

void TableRowIndex::replaceRows(int s, int from, std::vector<double> tail)
{
    if (s < 0 || s >= sectionCount())
        return;
    sections_[size_t(s)].rows.replaceFrom(from, std::move(tail));
    updateTops(s);
}

void TableRowIndex::insertRows(int s, int at, const std::vector<double>& heights)
{
    if (s < 0 || s >= sectionCount())
        return;
    const TableRowHeights& rows = sections_[size_t(s)].rows;
    at = std::clamp(at, 0, rows.count());
    // Copied before the change, since rows refers to the tree that replaceRows() rewrites.
    // Inserting 50 at row 1 of 44, 60, 30 gives the tail 50, 60, 30.
    std::vector<double> tail(heights);
    for (int r = at; r < rows.count(); ++r)
        tail.push_back(rows.height(r));
    replaceRows(s, at, std::move(tail));
}

void TableRowIndex::removeRows(int s, int at, int count)
{
    if (s < 0 || s >= sectionCount())
        return;
    const TableRowHeights& rows = sections_[size_t(s)].rows;
    at = std::clamp(at, 0, rows.count());
    // No more than the rows left: removing 5 from row 3 of 4 removes one.
    count = std::clamp(count, 0, rows.count() - at);
    std::vector<double> tail;
    for (int r = at + count; r < rows.count(); ++r)
        tail.push_back(rows.height(r));
    replaceRows(s, at, std::move(tail));
}

void TableRowIndex::setRowHeight(int s, int row, double height)
{
    if (row < 0 || row >= rowCount(s))
        return;
    sections_[size_t(s)].rows.set(row, height);
    updateTops(s);
}

void TableRowIndex::setSectionHeights(int s, double header, double footer)
{
    if (s < 0 || s >= sectionCount())
        return;
    sections_[size_t(s)].header = std::max(0.0, header);
    sections_[size_t(s)].footer = std::max(0.0, footer);
    updateTops(s);
}

void TableRowIndex::updateTops(int from)
{
    tops_.resize(sections_.size() + 1);
    from = std::clamp(from, 0, int(sections_.size()));
    // tops_[from] depends on earlier sections only and is right already; the first entry has none
    // before it and comes from the table's header. A header of 20 and sections of 100 and 50 give
    // 20, 120, 170.
    if (from == 0)
        tops_[0] = tableHeader_;
    for (size_t s = size_t(from); s < sections_.size(); ++s) {
        const Section& sec = sections_[s];
        tops_[s + 1] = tops_[s] + sec.header + sec.rows.total() + sec.footer;
    }
}

double TableRowIndex::contentHeight() const
{
    return tops_.back() + tableFooter_;
}

double TableRowIndex::sectionTop(int s) const
{
    return tops_[size_t(std::clamp(s, 0, sectionCount()))];
}

double TableRowIndex::sectionBottom(int s) const
{
    return tops_[size_t(std::clamp(s + 1, 0, sectionCount()))];
}

double TableRowIndex::rowTop(const IndexPath& p) const
{
    if (p.section < 0 || p.section >= sectionCount())
        return 0;
    const Section& sec = sections_[size_t(p.section)];
    return tops_[size_t(p.section)] + sec.header + sec.rows.top(p.row);
}

double TableRowIndex::rowHeight(const IndexPath& p) const
{
    if (p.section < 0 || p.section >= sectionCount())
        return 0;
    return sections_[size_t(p.section)].rows.height(p.row);
}

// The end entry is left out of the search, so a y below all sections still gives the last one; a y
// in the table's header gives 0. With tops 20, 120, 170, y = 130 gives section 1. Where sections
// of no height share a top, the last of them is found.
int TableRowIndex::sectionAt(double y) const
{
    // The last section starting at or above y.
    const auto it = std::upper_bound(tops_.begin(), tops_.end() - 1, y);
    return std::max(0, int(it - tops_.begin()) - 1);
}

std::optional<IndexPath> TableRowIndex::rowAt(double y) const
{
    if (sections_.empty() || y < tops_[0] || y >= tops_.back())
        return std::nullopt;
    const int s = sectionAt(y);
    const Section& sec = sections_[size_t(s)];
    // Negative in the section's header, and at least the rows' total in its footer; neither is a
    // row.
    const double local = y - tops_[size_t(s)] - sec.header;
    if (local < 0 || local >= sec.rows.total())
        return std::nullopt;
    return IndexPath{s, sec.rows.rowAt(local)};
}

std::vector<IndexPath> TableRowIndex::rowsIn(double y, double height) const
{
    std::vector<IndexPath> out;
    if (sections_.empty() || height <= 0)
        return out;
    const double end = y + height;
    for (int s = sectionAt(y); s < sectionCount() && tops_[size_t(s)] < end; ++s) {
        const Section& sec = sections_[size_t(s)];
        const double rowsTop = tops_[size_t(s)] + sec.header;
        const int count = sec.rows.count();
        if (count == 0)
            continue;
        // First row whose bottom lies below y.
        const double local = y - rowsTop;
        if (local >= sec.rows.total())
            continue;
        // Negative when y lies in the header or above the section: its rows are then listed from
        // the first.
        int row = local > 0 ? sec.rows.rowAt(local) : 0;
        for (double top = rowsTop + sec.rows.top(row); row < count && top < end; ++row) {
            const double h = sec.rows.height(row);
            // A row of no height is left out above y but listed from y on.
            if (!(h <= 0 && top < y))
                out.push_back(IndexPath{s, row});
            top += h;
        }
    }
    return out;
}

std::vector<int> TableRowIndex::sectionsIn(double y, double height) const
{
    std::vector<int> out;
    if (sections_.empty() || height <= 0)
        return out;
    const double end = y + height;
    // The test on the end drops the last section when y lies below it.
    for (int s = sectionAt(y); s < sectionCount() && tops_[size_t(s)] < end; ++s)
        if (tops_[size_t(s) + 1] > y)
            out.push_back(s);
    return out;
}
