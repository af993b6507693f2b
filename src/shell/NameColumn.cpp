/*
 * Gives the name/value rows of a form one common name width. Each row is matched to its concrete
 * cell class, which yields its name label and a function that sets its width; the widest name is
 * found first and then applied to them all.
 */
#include "shell/NameColumn.h"

#include "shell/EditNameValueCell.h"
#include "shell/EditNameValueSwitchCell.h"
#include "shell/LabelImageCell.h"
#include "shell/LabelNameValueCell.h"
#include "shell/NameValueParts.h"

#include <algorithm>
#include <functional>

namespace {

// The row's name and how to set its column; no name for other rows.
Label* nameOf(TableViewCell* cell, std::function<void(qreal)>* setWidth)
{
    // The setter holds a plain pointer to the cell, so it must not be kept longer than the cell
    // lives; align uses it only within its own call.
    if (auto* edit = dynamic_cast<EditNameValueCell*>(cell)) {
        *setWidth = [edit](qreal w) { edit->setNameWidth(w); };
        return edit->name();
    }
    if (auto* label = dynamic_cast<LabelNameValueCell*>(cell)) {
        *setWidth = [label](qreal w) { label->setNameWidth(w); };
        return label->name();
    }
    if (auto* toggle = dynamic_cast<EditNameValueSwitchCell*>(cell)) {
        *setWidth = [toggle](qreal w) { toggle->setNameWidth(w); };
        return toggle->name();
    }
    if (auto* image = dynamic_cast<LabelImageCell*>(cell)) {
        *setWidth = [image](qreal w) { image->setNameWidth(w); };
        return image->name();
    }
    return nullptr;
}

} // namespace

qreal NameColumn::align(const std::vector<TableViewCell*>& cells, qreal least)
{
    // Two passes are needed, as the widest name is known only after the last row. With a least
    // width of 100 and names of 80 and 130, both rows are set to 130; names of 80 and 90 leave it
    // at 100.
    qreal width = least;
    std::vector<std::function<void(qreal)>> setters;
    for (TableViewCell* cell : cells) {
        std::function<void(qreal)> set;
        if (const Label* name = cell != nullptr ? nameOf(cell, &set) : nullptr) {
            width = std::max(width, NameValueParts::oneLineWidth(*name));
            setters.push_back(std::move(set));
        }
    }
    for (const auto& set : setters)
        set(width);
    return width;
}

qreal NameColumn::align(const std::vector<std::shared_ptr<TableViewCell>>& cells, qreal least)
{
    std::vector<TableViewCell*> raw;
    raw.reserve(cells.size());
    for (const auto& cell : cells)
        raw.push_back(cell.get());
    // The plain pointers are only borrowed; the caller's vector keeps the cells alive during the
    // call.
    return align(raw, least);
}
