#pragma once

#include <QString>

#include <memory>
#include <vector>

class TableViewCell;

// One section of a settings page: an optional header title and its ready-made rows, which the
// page never recycles.
struct SettingsGroup {
    QString title;
    std::vector<std::shared_ptr<TableViewCell>> rows;
};
