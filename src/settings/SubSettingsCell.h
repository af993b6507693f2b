#pragma once

#include "platform/ui/TableViewCell.h"
#include "settings/SettingsGroup.h"

#include <QString>

#include <vector>

// A root row that opens a sub-page: its title and the sections of the page.
class SubSettingsCell : public TableViewCell {
public:
    explicit SubSettingsCell(const QString& reuseIdentifier);

    const QString& title() const { return title_; }
    // Also the row's text.
    void setTitle(const QString& title);
    const std::vector<SettingsGroup>& elements() const { return elements_; }
    void setElements(std::vector<SettingsGroup> elements) { elements_ = std::move(elements); }

private:
    QString title_;
    std::vector<SettingsGroup> elements_;
};
