#pragma once

#include "platform/ui/IndexPath.h"
#include "platform/ui/TableRowHeights.h"

#include <optional>
#include <vector>

// The vertical layout of a table: a header, then per section a header, its rows and a footer,
// then a footer. Row heights sit in a tree of sums per section, so a row's place, the row at a
// place and a changed height cost a logarithm; inserting or removing rows costs the rows after
// them in their section (appending costs a logarithm), never a question to the delegate about
// rows that did not change.
class TableRowIndex {
public:
    struct Section {
        double header = 0;
        double footer = 0;
        TableRowHeights rows;
    };

    void clear();
    void setTableHeaderHeight(double h);
    void setTableFooterHeight(double h);
    double tableHeaderHeight() const { return tableHeader_; }

    int sectionCount() const { return int(sections_.size()); }
    int rowCount(int section) const;
    void setSections(std::vector<Section> sections);
    Section& section(int s) { return sections_[size_t(s)]; }
    const Section& section(int s) const { return sections_[size_t(s)]; }
    static Section makeSection(double header, std::vector<double> heights, double footer);

    void insertSection(int at, Section section);
    void removeSection(int at);
    void insertRows(int section, int at, const std::vector<double>& heights);
    void removeRows(int section, int at, int count);
    void setRowHeight(int section, int row, double height);
    void setSectionHeights(int section, double header, double footer);
    // The section's rows from `from` on become `tail`.
    void replaceRows(int section, int from, std::vector<double> tail);

    double contentHeight() const;
    double sectionTop(int section) const;
    double sectionBottom(int section) const;
    double rowTop(const IndexPath& path) const;
    double rowHeight(const IndexPath& path) const;
    // The row that covers y, or none (headers, footers, outside).
    std::optional<IndexPath> rowAt(double y) const;
    // The first row ending below y, then every row up to the last starting before y + height.
    std::vector<IndexPath> rowsIn(double y, double height) const;
    std::vector<int> sectionsIn(double y, double height) const;

private:
    void updateTops(int from = 0);
    int sectionAt(double y) const;

    std::vector<Section> sections_;
    // tops_[s]: where section s begins; tops_.back(): where the footer of the table begins.
    std::vector<double> tops_{0.0};
    double tableHeader_ = 0;
    double tableFooter_ = 0;
};
