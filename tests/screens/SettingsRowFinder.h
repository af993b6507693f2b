#pragma once

#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TableViewController.h"
#include "shell/LabelNameValueCell.h"

#include <QString>

namespace stest {

// The row of a table screen titled so (its text, or the name of a name-value row); null when none.
inline TableViewCell* rowTitled(TableViewController& screen, const QString& title)
{
    TableView* table = screen.tableView();
    for (int s = 0; s < table->numberOfSections(); ++s)
        for (int r = 0; r < table->numberOfRowsInSection(s); ++r) {
            TableViewCell* cell = table->cellForRowAtIndexPath(IndexPath::forRow(r, s));
            if (cell == nullptr)
                continue;
            if (cell->textLabel()->text() == title)
                return cell;
            if (auto* named = dynamic_cast<LabelNameValueCell*>(cell); named && named->nameString() == title)
                return cell;
        }
    return nullptr;
}

} // namespace stest
