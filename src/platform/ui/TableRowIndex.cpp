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
    tableFooter_ = std::max(0.0, h);
}

int TableRowIndex::rowCount(int s) const
{
    return s >= 0 && s < sectionCount() ? int(sections_[size_t(s)].heights.size()) : 0;
}

TableRowIndex::Section TableRowIndex::makeSection(double header, std::vector<double> heights, double footer)
{
    Section s;
    s.header = std::max(0.0, header);
    s.footer = std::max(0.0, footer);
    s.heights = std::move(heights);
    s.sums.assign(s.heights.size() + 1, 0.0);
    for (size_t i = 0; i < s.heights.size(); ++i) {
        s.heights[i] = std::max(0.0, s.heights[i]);
        s.sums[i + 1] = s.sums[i] + s.heights[i];
    }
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

void TableRowIndex::sectionChanged(int s, int fromRow)
{
    Section& sec = sections_[size_t(s)];
    sec.sums.resize(sec.heights.size() + 1);
    fromRow = std::clamp(fromRow, 0, int(sec.heights.size()));
    for (size_t i = size_t(fromRow); i < sec.heights.size(); ++i)
        sec.sums[i + 1] = sec.sums[i] + sec.heights[i];
    updateTops(s);
}

void TableRowIndex::insertRows(int s, int at, const std::vector<double>& heights)
{
    if (s < 0 || s >= sectionCount())
        return;
    Section& sec = sections_[size_t(s)];
    at = std::clamp(at, 0, int(sec.heights.size()));
    std::vector<double> clean(heights);
    for (double& h : clean)
        h = std::max(0.0, h);
    sec.heights.insert(sec.heights.begin() + at, clean.begin(), clean.end());
    sectionChanged(s, at);
}

void TableRowIndex::removeRows(int s, int at, int count)
{
    if (s < 0 || s >= sectionCount())
        return;
    Section& sec = sections_[size_t(s)];
    at = std::clamp(at, 0, int(sec.heights.size()));
    count = std::clamp(count, 0, int(sec.heights.size()) - at);
    sec.heights.erase(sec.heights.begin() + at, sec.heights.begin() + at + count);
    sectionChanged(s, at);
}

void TableRowIndex::setRowHeight(int s, int row, double height)
{
    if (row < 0 || row >= rowCount(s))
        return;
    sections_[size_t(s)].heights[size_t(row)] = std::max(0.0, height);
    sectionChanged(s, row);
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
    if (from == 0)
        tops_[0] = tableHeader_;
    for (size_t s = size_t(from); s < sections_.size(); ++s) {
        const Section& sec = sections_[s];
        tops_[s + 1] = tops_[s] + sec.header + sec.sums.back() + sec.footer;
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
    const size_t row = size_t(std::clamp(p.row, 0, int(sec.heights.size())));
    return tops_[size_t(p.section)] + sec.header + sec.sums[row];
}

double TableRowIndex::rowHeight(const IndexPath& p) const
{
    if (p.row < 0 || p.row >= rowCount(p.section))
        return 0;
    return sections_[size_t(p.section)].heights[size_t(p.row)];
}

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
    const double local = y - tops_[size_t(s)] - sec.header;
    if (local < 0 || local >= sec.sums.back())
        return std::nullopt;
    const auto it = std::upper_bound(sec.sums.begin(), sec.sums.end(), local);
    const int row = int(it - sec.sums.begin()) - 1;
    if (row < 0 || row >= int(sec.heights.size()))
        return std::nullopt;
    return IndexPath{s, row};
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
        if (sec.heights.empty())
            continue;
        // First row whose bottom lies below y.
        const double local = y - rowsTop;
        int row = 0;
        if (local > 0)
            row = int(std::upper_bound(sec.sums.begin() + 1, sec.sums.end(), local) - (sec.sums.begin() + 1));
        for (; row < int(sec.heights.size()) && rowsTop + sec.sums[size_t(row)] < end; ++row) {
            if (sec.heights[size_t(row)] <= 0 && rowsTop + sec.sums[size_t(row)] < y)
                continue;
            out.push_back(IndexPath{s, row});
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
    for (int s = sectionAt(y); s < sectionCount() && tops_[size_t(s)] < end; ++s)
        if (tops_[size_t(s) + 1] > y)
            out.push_back(s);
    return out;
}
