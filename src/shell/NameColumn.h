#pragma once

#include <QtGlobal>

#include <memory>
#include <vector>

class TableViewCell;

// The rows of one form share a name column: as wide as the widest of their names on one line,
// and at least the form's own width, so that their values start at one edge. Rows that are no
// name/value rows, and absent ones, are passed over.
class NameColumn {
public:
    // Gives each name/value row among the cells that width as its name width, and answers it.
    static qreal align(const std::vector<TableViewCell*>& cells, qreal least);
    static qreal align(const std::vector<std::shared_ptr<TableViewCell>>& cells, qreal least);
};
